#pragma once
// Preset documents (".f1s"): one parameter map with its name, category and
// description in one or more languages, as UTF-8 XML:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <setting set="Didora 7" filter="<filter name>" kwxml_version="1">
//       <languages>
//           <lang locale="en_us" name="..." category="..." desc="..."/>
//       </languages>
//       <parameters>
//           <!--<display name>-->
//           <param keyid="<code in decimal>">value</param>
//       </parameters>
//   </setting>
//
// Four-blank indent, line feeds (readers also take CR LF), `lang` in ascending
// tag order, `param` in ascending signed code order; values typed by the
// parameter registry. Preset documents are outside input: the readers bound
// what they read and never fail other than by their result.
//
// Nothing here keeps state; every operation may run on any thread as long as
// the parameter registry is not being filled meanwhile.

#include "effects/framework/parameters/ParameterMap.h"

#include <QString>

#include <cstdint>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace didora {

/// The largest preset document the readers accept (bytes of a file, characters
/// of a text). Real presets are a few kilobytes.
constexpr int64_t kMaxPresetDocumentSize = 8 * 1024 * 1024;
/// The longest name and category of a language entry, the longest description
/// (characters) and the most language entries a document may hold; a document
/// beyond them is refused as a whole. The writer cuts texts to these lengths,
/// so what it writes always reads back. Presets hold names of a few dozen
/// characters in one language or a few.
constexpr int kMaxPresetNameLength = 1024;
constexpr int kMaxPresetDescriptionLength = 16384;
constexpr int kMaxPresetLanguages = 256;

/// Writes the document for `map` with `filterName` as the `filter` attribute.
/// The folder is created when missing; the file is replaced only once the new
/// document is completely on disk (temporary file and rename), so a failed
/// write leaves an existing preset intact. False when any step fails.
bool WritePresetFile(const QString& path, const ParameterMap& map, const QString& filterName);

/// The document as text, for the settings store and the plug-in; keeps 'SEmo'
/// and 'SEus'. The filter attribute is the composite effect's internal name
/// "Didora" (the filter the bridge always holds). Always true.
bool WritePresetString(QString& out, const ParameterMap& map);
/// The same with an explicit filter name.
bool WritePresetString(QString& out, const ParameterMap& map, const QString& filterName);
/// The text form returned directly (filter "Didora").
QString WritePresetString(const ParameterMap& map);

/// The common body of the writers. `forFile` drops 'SEmo' and 'SEus'. False
/// when the writer reports an error (its device failed).
bool WritePresetXml(QXmlStreamWriter& writer, const ParameterMap& map, const QString& filterName, bool forFile);

/// Reads a preset file into `map`. False when the file cannot be read (not a
/// regular file, too large; the map is unchanged), for a version other than 1
/// (the map keeps what it held), for malformed XML, a `keyid` that is no
/// number, a 'FiMO' that is no number in the 32-bit range or language entries
/// beyond the bounds above (the map is emptied), and when no language entry
/// with a name was read (the values read stay). `beyondBounds`, when given,
/// tells whether the file was refused for being no regular file, larger than
/// kMaxPresetDocumentSize or holding entries beyond the bounds; the readers
/// that list files name such a file to the user (SkippedFiles.h).
bool ReadPresetFile(const QString& path, ParameterMap& map, bool* beyondBounds = nullptr);
/// The same for a document held as text.
bool ReadPresetString(const QString& text, ParameterMap& map);
/// The common body of both readers.
bool ReadPresetXml(QXmlStreamReader& reader, ParameterMap& map);

/// Reads only what a preset list shows: name, category and description in the
/// UI language, and with `effectCode` given the file's 'FiMO' (written as soon
/// as it is read). The version must be 1, `set` "Didora 7" and, when
/// `filterName` is not empty, `filter` equal to it. On false the name and
/// category are empty and the other outputs carry no meaning. Files beyond the
/// bounds are refused and told by `beyondBounds` as ReadPresetFile does.
bool ReadPresetHeader(const QString& path, const QString& filterName, QString& name, QString& category,
                      QString& description, int32_t* effectCode = nullptr, bool* beyondBounds = nullptr);

/// Fills 'SEna', 'SEca' and 'SEde' from the language maps for the UI language,
/// else "en-us", else the smallest tag; false (with 'SEna' and 'SEca' emptied,
/// 'SEde' untouched) when 'SEls' holds no entry.
bool SelectSettingLanguage(ParameterMap& map);
/// The same for a given language tag.
bool SelectSettingLanguage(ParameterMap& map, const QString& uiLanguageTag);

/// Reads a setting of the previous version's XML form into a map the caller
/// has seeded with every code it accepts: only codes present are filled, typed
/// by the value each holds. The base body of Filter::ReadSettingsXml. Appends a
/// line to `log` for every code missing from the map (and goes on) and for the
/// failure that ends the read (then false); values stored before stay.
bool ReadLegacySettingsXml(const QString& xml, ParameterMap& map, QString& log);

} // namespace didora
