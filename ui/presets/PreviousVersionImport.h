#pragma once
// The import of the previous major version's user presets: for one effect,
// every "*.f1s" file of that version's per-effect folders is read in its
// older format, upgraded, and written as a user preset of this version under
// a category ending in "Upgraded". Existing user presets are never
// overwritten, so running the import again adds only what is new, and the old
// files are only read.
//
// UI thread (the process's GeneralFilter); the caller shows a wait cursor.

#include <QString>

namespace didora {

/// Imports the previous version's presets of the effect whose preset folder
/// is `effectFolderName` (one of the composite's internal names; anything
/// else imports nothing) and appends an HTML section to `report`: the files
/// that failed and the files imported, by base name (HTML-escaped), or - once
/// a first import is done ("FilterDialog"/"User Settings Imported") - "No new
/// settings were found.". True when at least one preset was written.
bool ImportPreviousVersionPresets(const QString& effectFolderName, QString& report);

} // namespace didora
