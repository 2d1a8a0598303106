#pragma once
// The application object of the program and the product's identity, standard
// folders and language tag.
//
// The static operations need no application object: all may run on any
// thread, none keeps state beyond the optional language override used by
// tests and command lines. An instance (one per process, made by `main` on
// its stack) is the QApplication: it gives the program its identity towards
// Qt, registers the folder search paths "AppData" (shared data) and
// "UserData" (the user folder, then the per-user application-data folder),
// loads the style sheet and the translations. Instance operations run on the
// UI thread.
//
// Folders on this platform follow the XDG base directories:
//   common application data  first absolute entry of $XDG_DATA_DIRS
//                            (default /usr/local/share), never created here;
//   per-user application data $XDG_DATA_HOME (default ~/.local/share),
//                            created when missing.
// The product's data lie below either in "Dodedida/Didora 7".

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <boost/shared_ptr.hpp>

class QWidget;

namespace didora {

class FilterWindow;

class BaseGraphicsApplication : public QApplication {
    Q_OBJECT
public:
    /// Builds the QApplication from the arguments (`argc` must outlive the
    /// object), sets the organisation name, domain and application name (which
    /// also name the settings store), registers the "AppData" and "UserData"
    /// search paths, loads the style sheet and installs the product's and Qt's
    /// translations for the system's UI languages when files for them exist
    /// in "AppData:/" (otherwise the texts stay English).
    BaseGraphicsApplication(int& argc, char** argv);
    /// Removes the translators, then the QApplication goes.
    ~BaseGraphicsApplication() override;

    /// Title bar with maximise and close buttons, no minimise button
    /// (0xA009000).
    virtual Qt::WindowFlags MainWindowFlags();
    /// A new main window with `parent` as its parent: the effect dialog, or a
    /// plain window when `plain` is set. An empty pointer when this program
    /// has no main window to offer; the standalone application overrides it.
    virtual boost::shared_ptr<FilterWindow> CreateMainWindow(QWidget* parent, bool plain);
    /// The file suffixes the program opens, lower case without the dot:
    /// "jpg", "jpeg", "tif", "tiff". Callers lower-case a file's suffix first.
    virtual QStringList SupportedSuffixes();

    /// The search path "AppData": the common application-data folder followed
    /// by "/<maker>/<product folder>".
    static QString AppDataSearchPath();
    /// The search paths "UserData", in lookup order: the user folder, then the
    /// per-user application-data folder, each followed by
    /// "/<maker>/<product folder>".
    static QStringList UserDataSearchPaths();

    /// The about box's legal notice and trademark paragraph (translated).
    static QString CopyrightText();
    /// The address of the product's online documentation (translated).
    static QString HelpUrl();
    /// The program's icon from the compiled icon images (128, 48, 24 and 16
    /// pixels); an icon without images when they are not compiled in.
    static QIcon WindowIcon();
    /// The maker's internet domain.
    static QString OrganizationDomain();
    /// The photo-sharing application key and secret, and the maker's group id.
    /// Credentials are not built into the program: they are read from the
    /// system-scope settings ("Flickr/ApiKey": 32 lower-case hexadecimal
    /// characters, "Flickr/SharedSecret": 16, "Flickr/GroupId") and are empty
    /// text when missing or malformed.
    static QString FlickrApiKey();
    static QString FlickrSharedSecret();
    static QString FlickrGroupId();

public slots:
    /// (Re)loads the style sheet: "AppData:styles/gray.txt" when it opens,
    /// else ":styles/gray.txt" from the compiled resources (UTF-8); when
    /// neither opens the style sheet stays as it is.
    void initApplicationStyle();
    /// Shows a failed assertion reported by a worker thread (invoked on the
    /// UI thread with a blocking queued call); `result` is an int* or null.
    void KWAssertFailed(const QString& fileName, unsigned int lineNumber, const QString& function, void* result);

public:
    /// "Didora 7": product folder, settings application name, preset `set`.
    static QString ProductFolderName();
    /// "Dodedida": maker's folder, settings organisation name.
    static QString MakerName();
    /// The translated product name shown to the user ("Didora").
    static QString ProductDisplayName();
    /// The translated "Factory Default": default of 'SEna'.
    static QString DefaultSettingName();
    /// Empty text: default of 'SEca'.
    static QString DefaultSettingCategory();

    /// The common application-data folder with "/" separators: the first
    /// absolute entry of $XDG_DATA_DIRS (default "/usr/local/share:/usr/share")
    /// that holds "Dodedida/Didora 7", else the first absolute entry. Never
    /// created here.
    static QString CommonAppDataFolder();
    /// The user folder: the "User Folder" preference, by default the per-user
    /// application-data folder.
    static QString UserFolder();

    /// Lower case, every "_" turned into "-" ("en_US" gives "en-us").
    static QString ToLanguageTag(const QString& localeName);
    /// The tag of the user-interface language: the first of the system's UI
    /// languages, "en-us" when there is none (and for the C/POSIX locale).
    /// An override set with SetUiLanguageOverride wins.
    static QString UiLanguageTag();
    /// The tag UiLanguageTag derives from a list of UI languages, most
    /// preferred first.
    static QString UiLanguageTagFrom(const QStringList& uiLanguages);
    /// Makes UiLanguageTag answer `tag` (empty text removes the override).
    static void SetUiLanguageOverride(const QString& tag);

    /// Creates the folder with every missing parent; true when it exists
    /// afterwards (also when it existed before).
    static bool MakePath(const QString& path);
    /// The same with a relative path taken relative to `dir`.
    static bool MakePathIn(QDir dir, const QString& path);

private:
    QTranslator m_productTranslator;
    QTranslator m_qtTranslator;
};

/// The per-user application-data folder, created when missing; empty text when
/// no home folder is known.
QString UserAppDataFolder();

/// The product version built into the program, or "?.?.?" when none was.
QString ProductVersionString();

} // namespace didora
