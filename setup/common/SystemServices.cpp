/*
 * Answers where the setup folders are, which programs run and who the desktop user is, and starts
 * programs as that user. Folders, environment values, account lookups and process starts go
 * through the current SetupLayer, so another layer redirects them. Opening an address passes
 * through AddressToOpen(), RunAsDesktopUser() and DesktopUser(); a failure at any of these stages
 * ends in a message box with the address.
 */
#include "setup/common/SystemServices.h"

#include "setup/common/SetupLayer.h"
#include "setup/common/SetupText.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace didora::setup {

const char* const kUrlOpener = "/usr/bin/xdg-open";

namespace {

const SetupLayer& Layer()
{
    return SetupLayer::Current();
}

QString FileNamePart(const QString& path)
{
    // Either kind of slash separates. Without one the larger index is -1, so the whole text is the
    // name; a path that ends in a slash gives an empty name.
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QByteArray ReadCommandLine(const QByteArray& path)
{
    char buffer[4096];
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    // One read is enough, as the caller uses just the first argument; one longer than the buffer
    // is cut.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
}

QString ProcessName(const QByteArray& processFolder)
{
    char target[PATH_MAX];
    // readlink() writes no closing NUL, so the name is built from the returned length. A target
    // "/opt/x/app (deleted)" ends up as "app".
    const ssize_t n = readlink((processFolder + "/exe").constData(), target, sizeof target - 1);
    if (n > 0) {
        QByteArray exe(target, int(n));
        // The executable was replaced or removed while it runs.
        if (exe.endsWith(" (deleted)"))
            exe.chop(10);
        const QString name = FileNamePart(QString::fromUtf8(exe));
        if (!name.isEmpty())
            return name;
    }
    // The exe link cannot be read for kernel threads, or for other users' processes without the
    // rights to them. Arguments in cmdline are separated by NUL, so the text up to the first one
    // is the program as it was called. Kernel threads have an empty cmdline and so get an empty
    // name.
    const QByteArray commandLine = ReadCommandLine(processFolder + "/cmdline");
    const int end = commandLine.indexOf('\0');
    return FileNamePart(QString::fromUtf8(end < 0 ? commandLine : commandLine.left(end)));
}

// Variables a desktop program needs to reach the user's session; they are
// the user's own, so passing them on grants nothing.
const char* const kDesktopVariables[] = {"DISPLAY",          "WAYLAND_DISPLAY",
                                         "XAUTHORITY",       "DBUS_SESSION_BUS_ADDRESS",
                                         "XDG_RUNTIME_DIR",  "XDG_CURRENT_DESKTOP",
                                         "XDG_SESSION_TYPE", "LANG",
                                         "LANGUAGE",         "LC_ALL"};

QStringList DesktopEnvironment(const UserAccount& user)
{
    const SetupPlatform& platform = *Layer().platform;
    // The list starts from the account's own values rather than from this program's environment,
    // so root's HOME and PATH are not carried over. Beyond these, just the variables named above
    // are added, and empty ones are left out.
    QStringList environment{QStringLiteral("HOME=") + user.home, QStringLiteral("USER=") + user.name,
                            QStringLiteral("LOGNAME=") + user.name,
                            QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin")};
    bool runtimeDir = false;
    for (const char* name : kDesktopVariables) {
        const QString value = platform.EnvironmentValue(name);
        if (value.isEmpty())
            continue;
        environment.append(QLatin1String(name) + QLatin1Char('=') + value);
        runtimeDir = runtimeDir || qstrcmp(name, "XDG_RUNTIME_DIR") == 0;
    }
    // Without a value to pass on, the usual systemd location is used, for example /run/user/1000
    // for uid 1000.
    if (!runtimeDir)
        environment.append(QStringLiteral("XDG_RUNTIME_DIR=/run/user/") + QString::number(user.uid));
    return environment;
}

void ShowAddress(const QString& address)
{
    SetupMessage message;
    message.title = QStringLiteral("Dodedida Didora 7");
    message.text = QStringLiteral("Please open this address in your web browser:\n") + address;
    message.icon = SetupIcon::Information;
    ShowSetupMessage(message);
}

// The address in its encoded form when it is one to open, else empty.
QString AddressToOpen(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Requiring a host turns away texts such as "http:page", which have a scheme but name no
    // server.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QString();
    // The fully encoded form is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

} // namespace

bool IsWow64()
{
    return Layer().platform->IsWow64();
}

QString GetProgramFilesFolder()
{
    return Layer().roots.programFiles;
}

QString GetProgramFilesDir()
{
    return IsWow64() ? Layer().roots.programFiles : QString();
}

QString GetCommonAppDataFolder()
{
    return Layer().roots.commonData;
}

QString GetTempFolder()
{
    QString folder = Layer().roots.temporary;
    // Added only when absent, so callers can append a file name directly without doubling the
    // slash.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QStringList ListProcessNames()
{
    const QByteArray root = Layer().roots.processes.toUtf8();
    QList<qulonglong> ids;
    const QStringList entries = QDir(QString::fromUtf8(root)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool number = false;
        // Process folders are the ones with a numeric name; entries such as "sys" fail the
        // conversion and are passed over.
        const qulonglong id = e.toULongLong(&number);
        if (number)
            ids.append(id);
    }
    // Sorted as numbers, 9 comes before 10; as text it would come after.
    std::sort(ids.begin(), ids.end());
    QStringList names;
    for (const qulonglong id : ids) {
        // A process may end between the listing and this call. Its name then comes back empty and
        // it is left out.
        const QString name = ProcessName(root + '/' + QByteArray::number(id));
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool IsProcessRunning(const QString& path)
{
    const QString name = FileNamePart(path);
    if (name.isEmpty())
        return false;
    const QStringList running = ListProcessNames();
    return std::any_of(running.begin(), running.end(), [&](const QString& image) {
        // The comparison covers just the beginning, so a path ending in "app" also matches a
        // running "App-helper", while "ap" does not match.
        return image.size() >= name.size() && image.left(name.size()).compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<UserAccount> DesktopUser()
{
    const SetupPlatform& platform = *Layer().platform;
    const uid_t self = platform.EffectiveUid();
    if (self != 0)
        return platform.LookupUser(self);
    // The first variable that is set decides. If SUDO_UID holds something unusable, the result is
    // no user, without a try of PKEXEC_UID.
    for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
        const QString text = platform.EnvironmentValue(variable);
        if (text.isEmpty())
            continue;
        bool number = false;
        const uint uid = text.toUInt(&number);
        // A text that is no number, is negative or exceeds a uint fails the conversion. Zero is
        // refused here, and the account found is tested for it once more below, so root is not
        // returned on this path.
        if (!number || uid == 0)
            return std::nullopt;
        const auto user = platform.LookupUser(uid_t(uid));
        if (!user || user->uid == 0)
            return std::nullopt;
        return user;
    }
    return std::nullopt;
}

bool RunAsDesktopUser(const QString& program, const QStringList& arguments, QString* errorText)
{
    const auto user = DesktopUser();
    if (!user) {
        if (errorText)
            *errorText += QStringLiteral("No desktop user is known (the program was not started through sudo or "
                                         "pkexec, or started by root itself)");
        return false;
    }
    SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.user = *user;
    request.environment = DesktopEnvironment(*user);
    // Zero means started; any other value is worded as an errno.
    const int error = Layer().platform->SpawnAsUser(request);
    if (error != 0) {
        // Both placeholders are filled in one arg() call, so a "%2" inside the program path is not
        // replaced. The reason is appended afterwards for the same effect.
        if (errorText)
            *errorText += QStringLiteral("Can't start %1 as %2:  ").arg(program, user->name) + Win32ErrorText(error);
        return false;
    }
    return true;
}

void OpenUrlInDefaultBrowser(const QString& url)
{
    const QString text = TrimText(url);
    const QString address = AddressToOpen(text);
    // An empty address skips the start altogether. The box shows the trimmed text as it was given,
    // not the encoded form.
    if (address.isEmpty() || !RunAsDesktopUser(QLatin1String(kUrlOpener), {address}))
        ShowAddress(text);
}

} // namespace didora::setup
