#pragma once
// The effect settings the host keeps for the plug-in: the parameters handle
// (the blob of the last run's map) and the scripting descriptor (recorded
// and replayed actions), read at Start and written at Finish.

#include "plugin/PluginParameters.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace didora::plugin {

/// Keys of the plug-in's own new-layer description, never sent to the server.
extern const int32_t kNewLayerDescriptionKeys[9];

/// Replaces the map by the decoded parameters handle when the record has a
/// non-empty one; otherwise (and when decoding fails) the map is unchanged.
void ReadParametersHandle(PluginParameterMap& map);

/// Reads the host's descriptor: the progress range ('Ssps' with 'Sspe'), a
/// call from the automation plug-in ('NLap': the apply flag, 'NLsl', no
/// values copied), or else 'KWsf' and every text, integer, double and
/// boolean value into the map (which is emptied first), without the
/// new-layer description keys. Sets the FilterGlobals flags and the module's
/// layrixRun and descriptorHadValues.
void ReadActionDescriptor(PluginParameterMap& map);

/// What the server says about a result on a new layer.
struct NewLayerParameters {
    bool flagA = false, flagB = false, flagC = false;
    std::string textA, textB;
    std::array<uint8_t, 130> layerName{}; ///< UTF-16, zero-filled
};

/// Replaces the host's descriptor by one holding the map (ascending keys)
/// and, with new-layer output, the new-layer keys made from `newLayer`
/// (asked only then, after the descriptor was made).
void WriteActionDescriptor(const PluginParameterMap& map, const std::function<NewLayerParameters()>& newLayer);

/// Stores the map's blob as the record's parameters handle (the old handle
/// is disposed of; an empty blob leaves no handle).
void WriteParametersHandle(const PluginParameterMap& map);

} // namespace didora::plugin
