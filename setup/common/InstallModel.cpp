/*
 * Holds the user's install choices and passes changes on to observers, which are called before the
 * setter returns and so read the new value. The constructor fills the host list, and the selection
 * holds pointers to hosts that the callers pass in. The running-program check joins those selected
 * hosts with the products of the list, whose program names come from the path and text helpers at
 * the end. Its result mixes borrowed and newly allocated records, so it has to be released through
 * DeleteRunningStandalones.
 */
#include "setup/common/InstallModel.h"

#include "setup/common/PathComponents.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SetupText.h"
#include "setup/common/SystemServices.h"

namespace didora::setup {

const char* const kProductList = "";

namespace {

const QString kShowSupportUrl = QStringLiteral("show_support_url");

} // namespace

InstallModel::InstallModel(const QString& productList) : m_productList(productList)
{
    AddRegisteredHosts(m_hosts, true, false, ProductNames().photoshopRoot);
}

InstallModel::~InstallModel()
{
    // The model owns the discovered hosts, so pointers obtained from Hosts() or SelectedHosts()
    // must not be used after this. Observers are not owned.
    qDeleteAll(m_hosts);
}

void InstallModel::AddObserver(IInstallModelChangedNotify* observer)
{
    // Registering twice still gives one call per change. Do not register from inside a callback:
    // the notifying loop is walking this same list.
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void InstallModel::SelectHost(IDodedidaHost* host)
{
    if (m_selectedHosts.contains(host))
        return;
    m_selectedHosts.append(host);
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnSelectionChanged();
}

void InstallModel::DeselectHost(IDodedidaHost* host)
{
    // removeAll returns how many entries went; for a host that was not selected that is 0, and the
    // observers stay undisturbed.
    if (m_selectedHosts.removeAll(host) == 0)
        return;
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnSelectionChanged();
}

void InstallModel::ClearSelection()
{
    // Unlike selecting or deselecting, this notifies even if nothing was selected.
    m_selectedHosts.clear();
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnSelectionChanged();
}

void InstallModel::SetLicenseAccepted(bool value)
{
    // Setting the present value again ends here, so an observer that repeats the call from its
    // callback causes no endless recursion.
    if (m_licenseAccepted == value)
        return;
    m_licenseAccepted = value;
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnLicenseAcceptedChanged();
}

void InstallModel::SetInstallFinished(bool value)
{
    if (m_installFinished == value)
        return;
    m_installFinished = value;
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnInstallFinishedChanged();
}

void InstallModel::SetCustomInstall(bool value)
{
    if (m_customInstall == value)
        return;
    m_customInstall = value;
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnCustomInstallChanged();
}

void InstallModel::AnnounceEvent(int kind)
{
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnModelEvent(kind);
}

void InstallModel::AnnounceCustomPathsChanged()
{
    for (IInstallModelChangedNotify* o : m_observers)
        o->OnCustomPathsChanged();
}

QStringList InstallModel::Products() const
{
    return SplitNarrow(m_productList.toUtf8(), ';');
}

QList<InfoByKey*> InstallModel::RunningPrograms() const
{
    QList<InfoByKey*> running;
    for (IDodedidaHost* host : m_selectedHosts) {
        if (IsProcessRunning(host->GetPath(Executable)))
            running.append(host);
    }
    // Both sides are put in lower case before comparing, as the product's program name is derived
    // in lower case.
    QStringList images = ListProcessNames();
    for (QString& image : images)
        ToLowerCase(image);
    for (const QString& product : Products()) {
        QString program = PathComponents(ProductProgramPath(product)).Leaf();
        ToLowerCase(program);
        if (!program.isEmpty() && images.contains(program))
            running.append(new RunningStandalone(product));
    }
    return running;
}

bool InstallModel::AnyProgramRunning() const
{
    // The answer must be taken before the release, which also empties the list.
    QList<InfoByKey*> running = RunningPrograms();
    const bool any = !running.isEmpty();
    DeleteRunningStandalones(running);
    return any;
}

QString InstallModel::GetInfo(int key) const
{
    switch (key) {
    case kDesktopShortcut:
        return BoolText(m_desktopShortcut);
    case kQuickLaunchShortcut:
        return BoolText(m_quickLaunchShortcut);
    case kStartMenuShortcut:
        return BoolText(m_startMenuShortcut);
    default:
        return QString();
    }
}

void InstallModel::SetInfo(int key, const QString& value)
{
    bool* flag = key == kDesktopShortcut       ? &m_desktopShortcut
                 : key == kQuickLaunchShortcut ? &m_quickLaunchShortcut
                 : key == kStartMenuShortcut   ? &m_startMenuShortcut
                                               : nullptr;
    if (!flag)
        return;
    // Other texts leave the flag as it was, and no observer is told of a change made here.
    if (value == QLatin1String("1"))
        *flag = true;
    else if (value == QLatin1String("0"))
        *flag = false;
}

void DeleteRunningStandalones(QList<InfoByKey*>& list)
{
    for (InfoByKey* record : list) {
        // The cast picks out the records allocated by RunningPrograms; hosts in the list belong to
        // the model and must survive.
        if (auto* standalone = dynamic_cast<RunningStandalone*>(record))
            delete standalone;
    }
    list.clear();
}

QString ProductProgramPath(const QString& product)
{
    QString folder = StripWhitespace(product);
    ToLowerCase(folder);
    // Empty sections are skipped, so leading spaces do no harm: " Foo Bar 2" gives folder
    // "foobar2" and program "foo".
    QString program = product.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    ToLowerCase(program);
    if (folder.isEmpty() || program.isEmpty())
        return QString();
    return GetProgramFilesFolder() + QStringLiteral("/dodedida/") + folder + QLatin1Char('/') + program;
}

bool IsWindowsVistaOrLater()
{
    return true;
}

bool IsAdministratorOrVista()
{
    // Elevation is never assumed: the program must run as root.
    return SetupLayer::Current().platform->IsAdministrator();
}

bool HasStandaloneProducts(const QString& productList)
{
    return !SplitNarrow(productList.toUtf8(), ';').isEmpty();
}

bool ReadShowOnlineHelp()
{
    // The comparison is exact: "no" in lower case still counts as yes.
    return RegReadCurrentUser(ProductNames().installationKey, kShowSupportUrl) != QLatin1String("NO");
}

void WriteShowOnlineHelp(bool value)
{
    RegWriteString(RegRoot::CurrentUser, ProductNames().installationKey, kShowSupportUrl,
                   value ? QStringLiteral("YES") : QStringLiteral("NO"), -1);
}

QStringList SplitNarrow(const QByteArray& text, char separator)
{
    QStringList pieces;
    // Splitting an empty array would yield one empty piece, and HasStandaloneProducts would then
    // report a product. Empty pieces inside a text are kept: "a;;b" gives three.
    if (text.isEmpty())
        return pieces;
    for (const QByteArray& piece : text.split(separator))
        pieces.append(QString::fromUtf8(piece));
    return pieces;
}

QStringList SplitWide(const QString& text, const QString& separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return text.isEmpty() ? QStringList() : QStringList{text};
    return text.split(separator);
}

QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement)
{
    QString result = text;
    // An empty pattern matches at every position, so the loop below would not end.
    if (pattern.isEmpty())
        return result;
    int at = result.indexOf(pattern);
    while (at >= 0) {
        result.replace(at, pattern.size(), replacement);
        // Searching on behind the inserted text keeps a replacement that contains the pattern from
        // being replaced again: "a" to "aa" turns "aba" into "aabaa".
        at = result.indexOf(pattern, at + replacement.size());
    }
    return result;
}

QString StripWhitespace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r')
            continue;
        result.append(c);
    }
    return result;
}

void ToLowerCase(QString& text)
{
    for (QChar& c : text) {
        // Works on ASCII alone, independent of the locale: 'D' (68) becomes 'd' (100), while 'Ä'
        // stays.
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
}

} // namespace didora::setup
