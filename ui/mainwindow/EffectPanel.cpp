/*
 * Keeps one process-wide map from effect code to panel maker, which registration fills and lookup
 * reads, and defines the panel base's constructor and destructor.
 */
#include "ui/mainwindow/EffectPanel.h"

#include <QList>

#include <map>

namespace didora {

namespace {

std::map<int32_t, EffectPanelFactory>& Catalogue()
{
    // Built on first use, so a registration made during another file's static initialisation still
    // finds a constructed map.
    static std::map<int32_t, EffectPanelFactory> catalogue;
    return catalogue;
}

} // namespace

EffectPanel::EffectPanel(DidoraUI* owner) : QObject(nullptr), window(owner)
{
}

EffectPanel::~EffectPanel() = default;

void RegisterEffectPanel(int32_t effectCode, EffectPanelFactory make)
{
    // A null maker is ignored and leaves an earlier entry in place.
    if (make)
        Catalogue()[effectCode] = make;
}

EffectPanelFactory EffectPanelFor(int32_t effectCode)
{
    const auto it = Catalogue().find(effectCode);
    return it == Catalogue().end() ? nullptr : it->second;
}

QList<int32_t> RegisteredEffectPanels()
{
    QList<int32_t> codes;
    for (const auto& entry : Catalogue())
        codes.append(entry.first);
    return codes;
}

void ResetEffectPanels()
{
    Catalogue().clear();
}

} // namespace didora
