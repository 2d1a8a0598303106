#pragma once
// The payload archives compiled into the program that links
// didora_setup_payload (the installer): resources of type "TYPE_ZIP_FILE"
// named as in setup/payload/CMakeLists.txt. A program puts them in use with
//
//   SetupLayer layer;
//   layer.resources = std::shared_ptr<const IResourceSource>(&EmbeddedPayload(), [](const IResourceSource*) {});
//   SetupLayer::Install(layer);

#include "setup/common/SetupResources.h"

namespace didora::setup {

const IResourceSource& EmbeddedPayload();

} // namespace didora::setup
