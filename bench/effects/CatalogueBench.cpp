// Every effect of the catalogue that renders: its default setting through
// the real tile drivers on a 6000 x 4000 RGBA picture at 8 bits, first on one
// thread, then with the global pool's ideal thread count (EffectBenchSupport.h).
// One row per effect, named "Default/<internal name>"; an effect joins when
// its pipeline builds stages.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/Filter.h"
#include "effects/framework/RenderPipeline.h"

#include <string>

namespace {

using namespace didora;

bool RegisterEffectDefaults()
{
    InstallDidoraEffects();
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        const boost::shared_ptr<Filter> probe = entry.make();
        probe->DeclareParameters();
        ParameterMap map = NewParameterMap();
        probe->FillDefaults(map);
        probe->RenderPipelineUint8().BuildStages(map);
        if (probe->RenderPipelineUint8().Stages().empty())
            continue;
        const std::string name = "Default/" + probe->InternalName().toStdString();
        const auto make = entry.make;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [make](benchmark::State& state) {
                                         InstallCopyingColorConversion();
                                         const boost::shared_ptr<Filter> filter = make();
                                         filter->DeclareParameters();
                                         ParameterMap defaults = NewParameterMap();
                                         filter->FillDefaults(defaults);
                                         effectbench::MeasureRender(state, filter, defaults, 6000, 4000);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
    }
    return true;
}

const bool registered = RegisterEffectDefaults();

} // namespace
