#pragma once
// The install model: the hosts found on the machine, the hosts chosen for
// the install, the shortcut choices and the flags of the page flow, with
// change notifications; beside it the product's fixed names, the checks of
// the environment, the running-program check and small text helpers that
// the installer and the uninstaller share.

#include "setup/common/Hosts.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace didora::setup {

/// The product's fixed names and record paths.
struct ProductNames {
    QString maker = QStringLiteral("Dodedida");
    QString product = QStringLiteral("Didora 7");
    QString productBaseName = product;
    QString programFile32 = QStringLiteral("didora");
    QString programFile64 = QStringLiteral("didora");
    QString pluginFile32 = QStringLiteral("didora7-filter.so");
    QString pluginFile64 = QStringLiteral("didora7-filter.so");
    QString productKey = QStringLiteral("Software\\") + maker + QLatin1Char('\\') + product;
    QString installationKey = productKey + QStringLiteral("\\installation");
    QString hostsKey = installationKey + QStringLiteral("\\hosts");
    QString photoshopRoot = QStringLiteral("SOFTWARE\\Adobe\\Photoshop");
    QString photoshopElementsRoot = QStringLiteral("SOFTWARE\\Adobe\\Photoshop Elements");
    QString resolverFileName = QStringLiteral("entityresolver.guid");
    QString serverPathValueName = QStringLiteral("ServerPath");
};

/// The maker's products whose programs the installer looks for and makes
/// shortcuts for, separated by ";". None for this product.
extern const char* const kProductList;

/// The observer of the model, called synchronously from inside the setters.
class IInstallModelChangedNotify {
public:
    virtual ~IInstallModelChangedNotify() = default;
    virtual void OnSelectionChanged() {}
    virtual void OnLicenseAcceptedChanged() {}
    virtual void OnInstallFinishedChanged() {}
    virtual void OnCustomInstallChanged() {}
    virtual void OnCustomPathsChanged() {}
    virtual void OnModelEvent(int) {}
};

/// A running program of the maker's product list; key 6 gives its name.
class RunningStandalone : public InfoByKey {
public:
    explicit RunningStandalone(const QString& name) : m_name(name) {}
    QString GetInfo(int key) const override { return key == kHostInfoName ? m_name : QString(); }
    void SetInfo(int, const QString&) override {}

private:
    QString m_name;
};

/// Keys of the model as a record.
enum InstallModelKey : int { kDesktopShortcut = 1, kQuickLaunchShortcut = 2, kStartMenuShortcut = 3 };

class InstallModel : public InfoByKey {
public:
    /// Discovers the registered hosts once (64-bit view, not Elements).
    /// `productList` is the maker's products as in kProductList.
    explicit InstallModel(const QString& productList = QLatin1String(kProductList));
    ~InstallModel() override;
    InstallModel(const InstallModel&) = delete;
    InstallModel& operator=(const InstallModel&) = delete;

    void AddObserver(IInstallModelChangedNotify* observer);

    HostList Hosts() const { return m_hosts; }
    QList<IDodedidaHost*> SelectedHosts() const { return m_selectedHosts; }
    void SelectHost(IDodedidaHost* host);
    void DeselectHost(IDodedidaHost* host);
    void ClearSelection();

    bool LicenseAccepted() const { return m_licenseAccepted; }
    bool InstallFinished() const { return m_installFinished; }
    bool InstallError() const { return m_installError; }
    bool CustomInstall() const { return m_customInstall; }
    void SetLicenseAccepted(bool value);
    void SetInstallFinished(bool value);
    void SetCustomInstall(bool value);
    void SetInstallError(bool value) { m_installError = value; }
    void AnnounceEvent(int kind);
    /// Tells the observers that a custom plug-in folder was chosen.
    void AnnounceCustomPathsChanged();

    bool noHostPreselected = false;
    bool configureExternalEditors = false;

    /// The selected hosts whose program runs, then the running programs of
    /// the product list. The caller owns the list's RunningStandalone
    /// records (and only those).
    QList<InfoByKey*> RunningPrograms() const;
    bool AnyProgramRunning() const;

    /// The maker's products of the product list.
    QStringList Products() const;

    QString GetInfo(int key) const override;
    void SetInfo(int key, const QString& value) override;

private:
    HostList m_hosts;
    bool m_licenseAccepted = false;
    bool m_installFinished = false;
    bool m_installError = false;
    bool m_customInstall = false;
    QList<IDodedidaHost*> m_selectedHosts;
    QList<IInstallModelChangedNotify*> m_observers;
    bool m_startMenuShortcut = true;
    bool m_quickLaunchShortcut = true;
    bool m_desktopShortcut = true;
    QString m_productList;
};

/// Frees the RunningStandalone records of a RunningPrograms list.
void DeleteRunningStandalones(QList<InfoByKey*>& list);

/// The path of a product's program: <programFiles>/dodedida/<name in lower
/// case without blanks>/<its first word in lower case>; "Didora 7" gives
/// /opt/dodedida/didora7/didora.
QString ProductProgramPath(const QString& product);

/// Linux systems start programs that need rights through sudo or pkexec.
bool IsWindowsVistaOrLater();
/// Whether the program runs with the rights to install: as root.
bool IsAdministratorOrVista();
bool HasStandaloneProducts(const QString& productList = QLatin1String(kProductList));

/// The remembered choice whether to show the online help (yes unless "NO").
bool ReadShowOnlineHelp();
void WriteShowOnlineHelp(bool value);

/// The pieces of a text between separators; an empty text gives none.
QStringList SplitNarrow(const QByteArray& text, char separator);
QStringList SplitWide(const QString& text, const QString& separator);
/// Every occurrence of `pattern` replaced, searching on after each inserted
/// replacement; the pattern is never empty.
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);
/// The text without the C library's white space characters.
QString StripWhitespace(const QString& text);
/// A to Z in lower case; every other character stays.
void ToLowerCase(QString& text);

} // namespace didora::setup
