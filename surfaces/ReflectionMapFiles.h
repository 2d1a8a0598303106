#pragma once
// Where reflection-map images live and how a map name becomes a file.
//
// A map name comes from presets, the settings store and the plug-in: it is a
// name, never a path to follow. A name resolves only to a regular file whose
// canonical path (symbolic links and ".." resolved) lies inside the factory or
// user "ReflectionMaps" folder; anything else is "not found".
//
// Folders on this platform:
//   factory  <first $XDG_DATA_DIRS entry>/Dodedida/Didora 7/ReflectionMaps
//            (only when the product's folder exists);
//   user     <User Folder preference, by default $XDG_DATA_HOME>/Dodedida/Didora 7/ReflectionMaps.
// Nothing here creates a folder. The environment and preference are read on
// every call, so every function may run on any thread.

#include "surfaces/ReflectionMapSpec.h"

#include <QString>

namespace didora {

/// The product's data folder under the common application-data folder, or
/// an empty text when that folder does not exist.
QString FactoryProductFolder();
/// The product's data folder under the user folder (not created here); empty
/// when no user folder is known.
QString UserProductFolder();

/// The factory or user "ReflectionMaps" folder, without a closing "/"; empty
/// when its product folder is unknown.
QString ReflectionMapFolderPath(bool factory);

/// The canonical path of the map file `spec` names, or an empty text when it
/// is not found: an empty name or one holding a NUL character; no product
/// folder of `spec`'s kind; a relative name that does not resolve to a
/// regular file inside `spec`'s folder; an absolute name that does not
/// resolve to a regular file inside either folder.
QString ResolveReflectionMapFile(const ReflectionMapSpec& spec);

} // namespace didora
