#pragma once
// The host applications that receive the filter plug-in: the records through
// which the setup programs ask a host for its folders, its program and its
// name, and the discovery of registered hosts in the machine store.
//
// Hosts are registered under "SOFTWARE\Adobe\Photoshop\<version>" of the
// machine store's 64-bit view (values "PluginPath" and "ApplicationPath").
// A machine without such records has no discovered host: the plug-in then
// goes into a folder the user chooses (CustomHost).

#include <QList>
#include <QString>

namespace didora::setup {

/// Records that answer questions by a small integer key.
class InfoByKey {
public:
    virtual ~InfoByKey() = default;
    /// The text for `key`; empty for a key the record does not know.
    virtual QString GetInfo(int key) const = 0;
    /// Stores a text under `key`; records that store nothing ignore it.
    virtual void SetInfo(int key, const QString& value) = 0;
};

/// Information keys hosts answer.
enum HostInfoKey : int {
    kHostInfoNoEditor = 4, ///< yes: not offered as an external editor
    kHostInfoCustom = 5,   ///< "1" for a folder the user chose
    kHostInfoName = 6,     ///< the name shown while the host runs
    kHostInfoVersion = 7,  ///< the registered version as a number
};

enum HostPathKind : int {
    PluginFolder = 0,
    PanelsFolder = 1,
    ScriptsFolder = 2,
    LightroomFolder = 3,
    ApplicationFolder = 6,
    Executable = 7,
};

class IDodedidaHost : public InfoByKey {
public:
    /// Whether the host may receive the plug-in.
    virtual bool IsUsable() const = 0;
    /// Whether the host has a scripts folder and takes the application payload.
    virtual bool SupportsScripts() const = 0;
    virtual bool SupportsPanels() const = 0;
    virtual bool Is64Bit() const = 0;
    virtual QString DisplayName() const = 0;
    /// A folder or file of the host; empty for a kind it does not have.
    virtual QString GetPath(HostPathKind kind) const = 0;
    /// Ignored by hosts whose folders are fixed.
    virtual void SetPath(HostPathKind kind, const QString& value) = 0;
};

/// What registered and user-chosen hosts share.
struct HostRecord {
    QString name;
    QString pluginFolder;
    QString scriptsFolder;
    QString panelsFolder;
    QString applicationFolder;
    bool is64 = false;
    bool folderExists = false;
    float version = 0;
};

/// A host registered in the machine store, read when it is made.
class PhotoshopHost : public IDodedidaHost {
public:
    /// `registryKey` is the version key, such as
    /// "SOFTWARE\Adobe\Photoshop\120.0"; is64 chooses the store's view.
    PhotoshopHost(bool is64, bool isElements, const QString& registryKey);

    QString GetInfo(int key) const override;
    void SetInfo(int, const QString&) override {}
    bool IsUsable() const override { return m_record.folderExists; }
    bool SupportsScripts() const override { return !m_isElements && m_record.version >= 9.0f; }
    bool SupportsPanels() const override { return !m_isElements && m_record.version >= 11.0f; }
    bool Is64Bit() const override { return m_record.is64; }
    QString DisplayName() const override { return m_record.name; }
    QString GetPath(HostPathKind kind) const override;
    void SetPath(HostPathKind, const QString&) override {}

    const HostRecord& Record() const { return m_record; }
    bool IsElements() const { return m_isElements; }

private:
    HostRecord m_record;
    bool m_isElements;
};

/// A plug-in folder the user chose.
class CustomHost : public IDodedidaHost {
public:
    CustomHost(const QString& name, bool is64);

    QString GetInfo(int key) const override;
    void SetInfo(int, const QString&) override {}
    bool IsUsable() const override { return true; }
    bool SupportsScripts() const override { return false; }
    bool SupportsPanels() const override { return false; }
    bool Is64Bit() const override { return m_record.is64; }
    /// The name with " 64" or " 32".
    QString DisplayName() const override;
    QString GetPath(HostPathKind kind) const override;
    /// Stores the plug-in, panels and scripts folders; other kinds are ignored.
    void SetPath(HostPathKind kind, const QString& value) override;

private:
    HostRecord m_record;
};

/// A program offered to the maker's photo editor as an external editor.
class ExternalEditorInfo : public IDodedidaHost {
public:
    ExternalEditorInfo(const QString& executable, const QString& name) : m_executable(executable), m_name(name) {}

    QString GetInfo(int key) const override { return key == kHostInfoName ? m_name : QString(); }
    void SetInfo(int key, const QString& value) override;
    bool IsUsable() const override { return true; }
    bool SupportsScripts() const override { return false; }
    bool SupportsPanels() const override { return false; }
    bool Is64Bit() const override { return false; }
    QString DisplayName() const override { return m_name; }
    QString GetPath(HostPathKind kind) const override { return kind == Executable ? m_executable : QString(); }
    void SetPath(HostPathKind kind, const QString& value) override;

private:
    QString m_executable;
    QString m_name;
};

/// A list of hosts that owns them.
using HostList = QList<IDodedidaHost*>;

/// The decimal number at the start of `text` (0 when there is none).
float LeadingNumber(const QString& text);

/// Whether the application payload ("ZIP_FILE_PHOTOSHOP") has entries.
bool PhotoshopPayloadHasEntries();
/// Whether `host` repeats a listed host: the first listed host with the same
/// plug-in folder (exact comparison) decides; with an application payload it
/// must also have the same application folder.
bool IsDuplicateHost(const HostList& list, const IDodedidaHost* host);
/// Appends a PhotoshopHost for each accepted version subkey of `parentKey`
/// (machine store, 64-bit view when is64, else 32-bit), in ascending name
/// order, unless it repeats a listed host or its plug-in folder is missing.
/// The list owns what is appended.
void AddRegisteredHosts(HostList& list, bool is64, bool isElements, const QString& parentKey);

} // namespace didora::setup
