// What the module shows a host: its one exported function and its two
// resources. Everything else in the module is hidden by the export map.

#include "plugin/PluginModule.h"
#include "plugin/PluginResources.h"

extern "C" __attribute__((visibility("default"))) void DidoraEntryPoint(int16_t selector,
                                                                         FilterRecord* filterRecord,
                                                                         intptr_t* data, int16_t* result)
{
    didora::plugin::DispatchFilterSelector(selector, filterRecord, data, result);
}

namespace {
using didora::plugin::resources::kAeteBytes;
using didora::plugin::resources::kPiplBytes;

[[gnu::used, gnu::section(".pipl")]] const auto kPiplResource = kPiplBytes;
[[gnu::used, gnu::section(".aete")]] const auto kAeteResource = kAeteBytes;
} // namespace
