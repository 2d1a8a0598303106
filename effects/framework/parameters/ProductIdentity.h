#pragma once
// The product's identity, standard folders and language tag: what every layer
// of the program may ask without an application object (QtCore only).
//
// All operations may run on any thread; none keeps state beyond the optional
// language override used by tests and command lines. The application object
// (BaseGraphicsApplication) answers the same names, being one of these.
//
// Folders on this platform follow the XDG base directories:
//   common application data  the first entry of $XDG_DATA_DIRS
//                            (default /usr/local/share:/usr/share) that holds
//                            the product's folder, never created here;
//   per-user application data $XDG_DATA_HOME (default ~/.local/share),
//                            created when missing.
// The product's data lie below either in "Dodedida/Didora 7".

#include <QDir>
#include <QString>
#include <QStringList>

namespace didora {

class ProductIdentity {
public:
    /// The search path "AppData": the common application-data folder followed
    /// by "/<maker>/<product folder>".
    static QString AppDataSearchPath();
    /// The search paths "UserData", in lookup order: the user folder, then the
    /// per-user application-data folder, each followed by
    /// "/<maker>/<product folder>".
    static QStringList UserDataSearchPaths();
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
    /// entry of $XDG_DATA_DIRS (default "/usr/local/share:/usr/share") that
    /// holds "Dodedida/Didora 7", else the first entry; relative entries are
    /// taken from the working directory. Never created here.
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
};

/// The per-user application-data folder, created when missing; empty text when
/// no home folder is known.
QString UserAppDataFolder();

/// The stored "User Folder" text unchanged, by default the per-user
/// application-data folder.
QString UserFolderSetting();

/// The product version built into the program, or "?.?.?" when none was.
QString ProductVersionString();

} // namespace didora
