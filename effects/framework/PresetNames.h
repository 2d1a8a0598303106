#pragma once
// How a preset's category and name become a file name, and where the two
// data folders are.
//
// Below a data folder, presets lie in the sub-folder named by the filter's
// internal name ("Didora") and below that in the effect's internal name
// ("Didora/Backlight/White__Bat Signal.f1s"); reflection maps lie in
// "ReflectionMaps". The factory data folder is the common application-data
// folder's "Dodedida/Didora 7" (written by the installer, only read here);
// the user data folder is the same path below the user folder.
//
// Category and preset names, and anything else that reaches a path from a
// preset, the settings store or the plug-in, are names, never paths: paths
// are built from them only through ResolvePathInside, which refuses whatever
// would leave its folder.
//
// Threads: the folder operations run on the UI thread (the user folder's
// once-per-process warning flag is not guarded); the name
// operations are pure.

#include <QString>

namespace didora {

/// The text with the file-name escapes applied, in this order, each to every
/// occurrence: backslash "-1-", ":" "-2-", "<" "-3-", ">" "-4-", "/" "-5-",
/// "|" "-6-", double quote "-7-", "*" "-8-", "?" "-9-", apostrophe "-10-",
/// and two blanks in a row "_" (non-overlapping pairs, left to right).
/// Nothing maps an escaped name back.
QString EscapeFileNameCharacters(const QString& text);

/// "<category>__<name>.f1s", or "<name>.f1s" for an empty category, with
/// white space trimmed from both ends of the name (not of the category) and
/// the escapes applied to the whole file name.
QString PresetFileName(const QString& category, const QString& name);

/// "Dodedida/Didora 7": the product's folder below a data folder.
QString VendorProductPath();

/// The factory data folder as an absolute path, or empty text when it does
/// not exist. Creates nothing.
QString FactoryDataFolder();

/// The user data folder of the process: UserDataFolderIn(the user folder)
/// warning on the first call only.
QString UserDataFolder();

/// The product folder below `base`, created with its parents when missing;
/// `base`'s own absolute path when the product folder cannot be entered.
/// With `warnWhenUnusable`, a user warning (UserWarning.h: "Didora", which
/// the application shows as a box with OK and no default button) tells the
/// user when the folder cannot be created. Empty text for an empty
/// `base`.
QString UserDataFolderIn(const QString& base, bool warnWhenUnusable);

/// UserDataFolderIn(base) without the warning.
QString ProductFolderIn(const QString& base);

/// The canonical path of `folder`/`relativePath` when that file or folder
/// exists and lies strictly inside `folder` after both are canonicalised
/// (symbolic links resolved); empty text otherwise, also for an empty folder
/// or a path holding a NUL character.
QString ResolvePathInside(const QString& folder, const QString& relativePath);

} // namespace didora
