#pragma once
// Finds and applies the preset that a command line names as kind, category
// and name.
//
// The filter bridge reads "<category>__<name>.f1s" directly inside the
// product's preset folder ("Didora"); the presets themselves lie one level
// deeper, in a folder per effect ("Didora/BrushedMetal/..."). When the
// bridge finds nothing, the effect folders are searched: the preset must be
// found in exactly one of them. A category may name the effect in front of a
// "/" ("BrushedMetal/Brushed", or "Brushed Metal/" for a preset without a
// category) to choose among effects whose presets share a name.
//
// Category and name are names, never paths: every file is resolved inside its
// folder and anything that would leave it is refused.
//
// Threads: UI thread.

#include "app/CommandLine.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWResult.h"

#include <QString>
#include <QStringList>

namespace didora {

class GeneralFilter;

class PresetLookup {
public:
    /// Applies the preset as the bridge's current setting (entries the preset
    /// lacks keep their current values). 0 when it was read, with
    /// `presetRead` (when given) set to the parameters as the file holds
    /// them; -1 with `error` set (not found, found for several effects,
    /// unreadable) and the current setting unchanged otherwise.
    static KWResult Load(GeneralFilter& bridge, const PresetSpec& spec, QString& error,
                         ParameterMap* presetRead = nullptr);

    /// The preset files `category`/`name` names below `presetFolder` (the
    /// product's preset folder) in the listed effect folders, in their order;
    /// a category of the form "<effect>/<category>" keeps the effect folders
    /// whose name matches <effect> (letter case and blanks ignored).
    static QStringList CandidateFiles(const QString& presetFolder, const QStringList& effectFolders,
                                      const QString& category, const QString& name);
};

} // namespace didora
