#include "effects/framework/parameters/AdaptiveScaleFactor.h"

#include "image/core/FourCC.h"

namespace didora {

namespace {

struct Entry {
    const char code[5];
    float factor;
};

// Grouped by the effect that owns the parameter. Each factor is the float
// nearest the decimal written (0.1f, not the double 0.1).
constexpr Entry kFactors[] = {
    // Animal Fur
    {"FUhl", 0.1f}, {"FUps", 0.3f}, {"FUws", 0.3f},
    // Backlight (and Extrude's distance of the previous version)
    {"BLbl", 0.01f}, {"BLds", 0.05f}, {"EXdk", 1.0f},
    // Bevel, Chrome, Glass
    {"Wdth", 0.1f}, {"Spcn", 0.1f},
    // Brick Wall
    {"BKys", 0.1f}, {"BKox", 0.2f}, {"BKoy", 0.2f},
    // Brushed Metal
    {"BMsm", 0.1f}, {"BMbs", 0.3f},
    // Chrome, Glass
    {"CHrb", 0.05f},
    // Corona
    {"COgr", 0.5f}, {"COls", 0.02f}, {"COho", 0.4f}, {"COvo", 0.4f},
    // Diamond Plate
    {"MEds", 0.2f}, {"MErb", 0.05f},
    // Drip
    {"DRdl", 0.4f}, {"DRdw", 0.1f}, {"DRml", 0.3f}, {"DRmw", 0.15f},
    // Electrify
    {"ELas", 0.3f}, {"ELal", 0.8f},
    // Extrude
    {"EXsm", 0.003f},
    // Fire (and Smoke's settings of the previous version)
    {"FIsl", 0.7f}, {"SMps", 0.05f},
    // Glass
    {"GSsf", 0.1f},
    // Glow
    {"GLgr", 0.4f},
    // Icicles
    {"ICil", 0.8f}, {"ICiw", 0.1f}, {"ICri", 0.3f},
    // Lightning
    {"LIip", 1.0f},
    // Marble
    {"MAfs", 0.15f},
    // Motion Trail
    {"MTds", 1.0f},
    // Shadow
    {"PSob", 0.1f}, {"PSpb", 0.1f},
    {"SHpa", 1.0f}, {"SHpb", 1.0f}, {"SHpc", 1.0f}, {"SHpd", 1.0f},
    {"SHpe", 1.0f}, {"SHpf", 1.0f}, {"SHpg", 1.0f}, {"SHph", 1.0f},
    {"Sppa", 1.0f}, {"Sppb", 1.0f}, {"Sppc", 1.0f}, {"Sppd", 1.0f},
    {"Sppe", 1.0f}, {"Sppf", 1.0f}, {"Sppg", 1.0f}, {"Spph", 1.0f},
    // Reptile Skin
    {"RScs", 0.05f},
    // Ripples
    {"RIfs", 0.07f}, {"RIrb", 0.05f},
    // Rust
    {"RUss", 0.2f}, {"RUsl", 0.2f},
    // Smoke
    {"SMsl", 0.8f}, {"SMpu", 0.05f},
    // Snow Drift
    {"SDsh", 0.1f},
    // Squint
    {"SQbr", 0.05f}, {"SQsl", 0.2f},
    // Star
    {"STds", 1.0f}, {"STrk", 1.0f},
    // Stone Wall
    {"SWsi", 0.1f},
    // Swirl
    {"SWws", 0.2f}, {"SWsl", 0.05f},
    // Texture Noise
    {"TNlw", 0.1f}, {"TNlh", 0.1f},
    // Water Drops
    {"WDsi", 0.2f},
    // Weave
    {"WErw", 0.05f}, {"WEtl", 0.04f},
    // Wood
    {"WOrt", 0.05f}, {"WOks", 0.1f}, {"WObl", 0.4f}, {"WObw", 0.2f},
};

std::map<int32_t, float> BuildTable()
{
    std::map<int32_t, float> table;
    for (const Entry& e : kFactors)
        table.emplace(FourCC(e.code), e.factor); // the first value for a code wins
    return table;
}

} // namespace

const std::map<int32_t, float>& AdaptiveScaleFactorTable()
{
    static const std::map<int32_t, float> table = BuildTable();
    return table;
}

float AdaptiveScaleFactor(int32_t code)
{
    const std::map<int32_t, float>& table = AdaptiveScaleFactorTable();
    const auto it = table.find(code);
    return it == table.end() ? 1.0f : it->second;
}

} // namespace didora
