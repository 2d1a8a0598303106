/*
 * Turns the effect classes into a list of catalog entries through the EffectCatalogEntryFor
 * template, and hands that list to the framework, which makes composites from it. The order of the
 * entries is part of the result and is kept by hand. CatalogTest.cpp holds the same list twice,
 * once in this order and once in code order, together with the count of 33, so a new effect needs
 * an include and an entry here and matching rows there.
 */
#include "effects/catalog/DidoraEffects.h"

#include "effects/AnimalFur/AnimalFurFilter.h"
#include "effects/Backlight/BacklightFilter.h"
#include "effects/Bevel/BevelFilter.h"
#include "effects/BrickWall/BrickWallFilter.h"
#include "effects/BrushedMetal/BrushedMetalFilter.h"
#include "effects/Chrome/ChromeFilter.h"
#include "effects/Clouds/CloudsFilter.h"
#include "effects/Corona/CoronaFilter.h"
#include "effects/DiamondPlate/DiamondPlateFilter.h"
#include "effects/Drip/DripFilter.h"
#include "effects/Electrify/ElectrifyFilter.h"
#include "effects/Extrude/ExtrudeFilter.h"
#include "effects/Fire/FireFilter.h"
#include "effects/Glass/GlassFilter.h"
#include "effects/Glow/GlowFilter.h"
#include "effects/Icicles/IciclesFilter.h"
#include "effects/Lightning/LightningFilter.h"
#include "effects/Marble/MarbleFilter.h"
#include "effects/MotionTrail/MotionTrailFilter.h"
#include "effects/ReptileSkin/ReptileSkinFilter.h"
#include "effects/Ripples/RipplesFilter.h"
#include "effects/Rust/RustFilter.h"
#include "effects/Shadow/ShadowFilter.h"
#include "effects/Smoke/SmokeFilter.h"
#include "effects/SnowDrift/SnowDriftFilter.h"
#include "effects/Squint/SquintFilter.h"
#include "effects/Star/StarFilter.h"
#include "effects/StoneWall/StoneWallFilter.h"
#include "effects/Swirl/SwirlFilter.h"
#include "effects/TextureNoise/TextureNoiseFilter.h"
#include "effects/WaterDrops/WaterDropsFilter.h"
#include "effects/Weave/WeaveFilter.h"
#include "effects/Wood/WoodFilter.h"

namespace didora {

// Builds a new vector on each call, so a caller may extend its own copy before installing it, as
// the test that appends a probe effect does.
std::vector<EffectCatalogEntry> DidoraEffectCatalog()
{
    // The order is neither by name nor by code. A first run of 16 goes from Backlight to
    // SnowDrift, and a second of 17 starts again at AnimalFur and puts StoneWall before Star.
    // Sorting the lines would change the construction order.
    return {
        EffectCatalogEntryFor<backlight::BacklightFilter>(),
        EffectCatalogEntryFor<bevel::BevelFilter>(),
        EffectCatalogEntryFor<chrome::ChromeFilter>(),
        EffectCatalogEntryFor<corona::CoronaFilter>(),
        EffectCatalogEntryFor<drip::DripFilter>(),
        EffectCatalogEntryFor<electrify::ElectrifyFilter>(),
        EffectCatalogEntryFor<extrude::ExtrudeFilter>(),
        EffectCatalogEntryFor<fire::FireFilter>(),
        EffectCatalogEntryFor<glass::GlassFilter>(),
        EffectCatalogEntryFor<glow::GlowFilter>(),
        EffectCatalogEntryFor<icicles::IciclesFilter>(),
        EffectCatalogEntryFor<motiontrail::MotionTrailFilter>(),
        EffectCatalogEntryFor<rust::RustFilter>(),
        EffectCatalogEntryFor<shadow::ShadowFilter>(),
        EffectCatalogEntryFor<smoke::SmokeFilter>(),
        EffectCatalogEntryFor<snowdrift::SnowDriftFilter>(),
        EffectCatalogEntryFor<animalfur::AnimalFurFilter>(),
        EffectCatalogEntryFor<brickwall::BrickWallFilter>(),
        EffectCatalogEntryFor<brushedmetal::BrushedMetalFilter>(),
        EffectCatalogEntryFor<clouds::CloudsFilter>(),
        EffectCatalogEntryFor<diamondplate::DiamondPlateFilter>(),
        EffectCatalogEntryFor<lightning::LightningFilter>(),
        EffectCatalogEntryFor<marble::MarbleFilter>(),
        EffectCatalogEntryFor<reptileskin::ReptileSkinFilter>(),
        EffectCatalogEntryFor<ripples::RipplesFilter>(),
        EffectCatalogEntryFor<squint::SquintFilter>(),
        EffectCatalogEntryFor<stonewall::StoneWallFilter>(),
        EffectCatalogEntryFor<star::StarFilter>(),
        EffectCatalogEntryFor<swirl::SwirlFilter>(),
        EffectCatalogEntryFor<texturenoise::TextureNoiseFilter>(),
        EffectCatalogEntryFor<waterdrops::WaterDropsFilter>(),
        EffectCatalogEntryFor<weave::WeaveFilter>(),
        EffectCatalogEntryFor<wood::WoodFilter>(),
    };
}

// Must run before a composite that should hold these effects is made. A list installed later takes
// the place of this one for the composites made after it.
void InstallDidoraEffects()
{
    InstallEffectCatalog(DidoraEffectCatalog());
}

} // namespace didora
