/*
 * Finds the host programs registered on the machine and answers questions about their folders,
 * names and versions. AddRegisteredHosts lists the version keys, filters them by number and builds
 * a host from each accepted key; the constructor reads the registry once, and later queries use
 * the stored record. A host joins the list if its plug-in folder exists and no listed host already
 * covers it. Hosts for a folder the user chose and for external editors answer the same interface
 * from values given to them.
 */
#include "setup/common/Hosts.h"

#include "setup/common/PathComponents.h"
#include "setup/common/PayloadUnpack.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SetupResources.h"
#include "setup/common/SystemServices.h"
#include "setup/common/ZipArchive.h"

#include <QRegularExpression>

#include <algorithm>
#include <sys/stat.h>

namespace didora::setup {

namespace {

const QString kCcMarker = QStringLiteral("Adobe Photoshop CC ");

// Six significant digits hide the rounding of a float: 120.0 gives "120", and 1.3f gives "1.3"
// although its exact value is slightly less.
QString NumberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The folders both kinds of host keep in their record.
QString RecordFolder(const HostRecord& record, HostPathKind kind)
{
    switch (kind) {
    case PluginFolder:
        return record.pluginFolder;
    case PanelsFolder:
        return record.panelsFolder;
    case ScriptsFolder:
        return record.scriptsFolder;
    default:
        return QString();
    }
}

bool PathExists(const QString& path)
{
    struct stat st;
    return stat(path.toUtf8().constData(), &st) == 0;
}

} // namespace

float LeadingNumber(const QString& text)
{
    // The number is cut out first because toFloat fails on text that goes on after it. "2015.5 (64
    // Bit)" gives 2015.5, and text without a leading number gives 0.
    static const QRegularExpression number(QStringLiteral("^[ \\t]*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toFloat() : 0.0f;
}

PhotoshopHost::PhotoshopHost(bool is64, bool isElements, const QString& registryKey) : m_isElements(isElements)
{
    m_record.is64 = is64;
    const int view = is64 ? 2 : 1;
    // The version comes from the last part of the key and must be set before SupportsPanels and
    // SupportsScripts are asked further down, since both compare it.
    const PathComponents key(registryKey);
    if (!(m_record.version > 0))
        m_record.version = LeadingNumber(key.Leaf());

    if (!isElements) {
        m_record.pluginFolder = RegReadString(registryKey, QStringLiteral("PluginPath"), view);
        m_record.applicationFolder = RegReadString(registryKey, QStringLiteral("ApplicationPath"), view);
        const int at = m_record.applicationFolder.indexOf(kCcMarker);
        // The number right after the marker decides. A folder ending in 2015 keeps the plug-in
        // path from the registry, while 2015.5 or 2017 switches to the shared folder. Without a
        // known programs folder the path becomes empty, which leaves the host unusable.
        if (at >= 0 && LeadingNumber(m_record.applicationFolder.mid(at + kCcMarker.size())) >= 2015.5f) {
            // Hosts from this release on share one plug-in folder among
            // programs.
            const QString programs = GetProgramFilesDir();
            m_record.pluginFolder =
                programs.isEmpty()
                    ? QString()
                    : PathComponents(programs).Append(QStringLiteral("Common Files/Adobe/Plug-Ins/CC")).ToString();
        }
    } else {
        m_record.pluginFolder = RegReadString(registryKey + QStringLiteral("\\PluginPath"), QString(), view);
        m_record.applicationFolder = RegReadString(registryKey + QStringLiteral("\\ApplicationPath"), QString(), view);
    }

    m_record.name = PathComponents(m_record.applicationFolder).Leaf();
    // A missing or very short application folder gives no usable name, so one is built from the
    // key above the version. For hosts that are not Elements, 120.0 is divided by ten and gives
    // "CS12", while 12.0 has 7 subtracted and gives "CS5".
    if (m_record.name.size() < 6) {
        PathComponents parent = key;
        parent.RemoveLast();
        QString name = QStringLiteral("Adobe ") + parent.Leaf();
        const float v = m_record.version;
        if (isElements)
            name += QLatin1Char(' ') + QString::number(double(v), 'f', 1);
        else if (v > 12.0f)
            name += QStringLiteral(" CS") + NumberText(double(v / 10.0f));
        else
            name += QStringLiteral(" CS") + QString::number(double(v - 7.0f), 'f', 0);
        if (is64)
            name += QStringLiteral(" (64 bit)");
        m_record.name = name;
    }

    // This is the whole test behind IsUsable. It is made once, so a folder created later does not
    // make this object usable.
    m_record.folderExists = m_record.pluginFolder.size() > 3 && PathExists(m_record.pluginFolder);

    const PathComponents plugins(m_record.pluginFolder);
    if (SupportsPanels())
        m_record.panelsFolder = PathComponents(plugins).Append(QStringLiteral("Panels")).ToString();
    if (SupportsScripts()) {
        // Scripts live beside the plug-in folder, not in it: the last part is removed first, so
        // "/h/Plug-ins" leads to "/h/Presets/Scripts".
        PathComponents scripts = plugins;
        scripts.RemoveLast();
        m_record.scriptsFolder = scripts.Append(QStringLiteral("Presets/Scripts")).ToString();
    }
}

QString PhotoshopHost::GetInfo(int key) const
{
    switch (key) {
    case kHostInfoName:
        return m_isElements ? QStringLiteral("Elements") : QStringLiteral("Photoshop");
    case kHostInfoVersion:
        return NumberText(double(m_record.version));
    default:
        return QString();
    }
}

QString PhotoshopHost::GetPath(HostPathKind kind) const
{
    switch (kind) {
    case ApplicationFolder:
        return m_record.applicationFolder;
    case Executable:
        return PathComponents(m_record.applicationFolder)
            .Append(m_isElements ? QStringLiteral("PhotoshopElementsEditor.exe") : QStringLiteral("PhotoShop.exe"))
            .ToString();
    default:
        return RecordFolder(m_record, kind);
    }
}

CustomHost::CustomHost(const QString& name, bool is64)
{
    m_record.name = name;
    m_record.is64 = is64;
}

QString CustomHost::GetInfo(int key) const
{
    switch (key) {
    case kHostInfoCustom:
        return QStringLiteral("1");
    case kHostInfoName:
        return QStringLiteral("Photoshop");
    default:
        return QString();
    }
}

QString CustomHost::DisplayName() const
{
    return m_record.name + (m_record.is64 ? QStringLiteral(" 64") : QStringLiteral(" 32"));
}

QString CustomHost::GetPath(HostPathKind kind) const
{
    // No application folder is kept for a chosen folder, so the program is a bare file name here,
    // not a full path.
    return kind == Executable ? QStringLiteral("Photoshop.exe") : RecordFolder(m_record, kind);
}

void CustomHost::SetPath(HostPathKind kind, const QString& value)
{
    switch (kind) {
    case PluginFolder:
        m_record.pluginFolder = value;
        break;
    case PanelsFolder:
        m_record.panelsFolder = value;
        break;
    case ScriptsFolder:
        m_record.scriptsFolder = value;
        break;
    default:
        break;
    }
}

void ExternalEditorInfo::SetInfo(int key, const QString& value)
{
    if (key == kHostInfoName)
        m_name = value;
}

void ExternalEditorInfo::SetPath(HostPathKind kind, const QString& value)
{
    if (kind == Executable)
        m_executable = value;
}

bool PhotoshopPayloadHasEntries()
{
    return CountArchiveEntries(QStringLiteral("ZIP_FILE_PHOTOSHOP")) != 0;
}

bool IsDuplicateHost(const HostList& list, const IDodedidaHost* host)
{
    const QString plugins = host->GetPath(PluginFolder);
    for (const IDodedidaHost* listed : list) {
        if (listed->GetPath(PluginFolder) != plugins)
            continue;
        // Hosts that share a plug-in folder need the plug-in just once. With an application
        // payload, a second host with its own application folder still has something to receive
        // and is kept.
        if (!PhotoshopPayloadHasEntries())
            return true;
        return listed->GetPath(ApplicationFolder) == host->GetPath(ApplicationFolder);
    }
    return false;
}

void AddRegisteredHosts(HostList& list, bool is64, bool isElements, const QString& parentKey)
{
    QStringList names = RegListSubkeys(parentKey, is64 ? 2 : 1);
    // The order matters when hosts share a plug-in folder: the first one listed stays, so 100.0 is
    // kept ahead of 60.0.
    std::sort(names.begin(), names.end()); // by character code: 100.0, 120.0, 60.0, 90.0
    for (const QString& name : names) {
        const float x = LeadingNumber(name);
        // The excluded range is open at both ends: 50.0 and 60.0 pass, 55.0 does not. A key
        // without a leading number reads as 0 and is refused.
        const bool accepted = isElements ? x >= 9.0f : (x >= 13.0f && !(x > 50.0f && x < 60.0f));
        if (!accepted)
            continue;
        auto* host = new PhotoshopHost(is64, isElements, parentKey + QLatin1Char('\\') + name);
        // The list takes ownership on append; a refused host has no other owner and is deleted
        // here.
        if (!IsDuplicateHost(list, host) && host->IsUsable())
            list.append(host);
        else
            delete host;
    }
}

} // namespace didora::setup
