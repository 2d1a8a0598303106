/*
 * Keeps one process-wide layer in a function-local static, built from System() on first use.
 * Install and ScopedSetupLayer both pass a new layer through Completed, which fills its gaps from
 * the layer in use before that one is overwritten.
 */
#include "setup/common/SetupLayer.h"

namespace didora::setup {

namespace {

SetupLayer& CurrentLayer()
{
    static SetupLayer layer = SetupLayer::System();
    return layer;
}

SetupLayer Completed(SetupLayer layer, const SetupLayer& current)
{
    // Roots are kept or replaced as a whole, judged by programFiles alone; other roots set without
    // it are discarded.
    if (layer.roots.programFiles.isEmpty())
        layer.roots = current.roots;
    if (!layer.platform)
        layer.platform = current.platform;
    if (!layer.messages)
        layer.messages = current.messages;
    if (!layer.resources)
        layer.resources = current.resources;
    return layer;
}

} // namespace

SetupLayer SetupLayer::System()
{
    SetupLayer layer;
    layer.roots = SetupRoots::System();
    layer.platform = std::make_shared<SetupPlatform>();
    layer.messages = std::make_shared<StderrMessageBoxes>();
    layer.resources = std::make_shared<MemoryResources>();
    return layer;
}

const SetupLayer& SetupLayer::Current()
{
    return CurrentLayer();
}

void SetupLayer::Install(SetupLayer layer)
{
    CurrentLayer() = Completed(std::move(layer), CurrentLayer());
}

// m_previous is copied before the body overwrites the layer, so nested objects must end in reverse
// order.
ScopedSetupLayer::ScopedSetupLayer(SetupLayer layer) : m_previous(CurrentLayer())
{
    CurrentLayer() = Completed(std::move(layer), m_previous);
}

ScopedSetupLayer::~ScopedSetupLayer()
{
    CurrentLayer() = m_previous;
}

} // namespace didora::setup
