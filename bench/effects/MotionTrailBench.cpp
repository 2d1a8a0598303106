// Motion Trail beyond its default row of the catalogue benchmark (a trail 20
// percent of the diagonal long, tapering, behind the whole picture): a
// straight trail 50 pixels long at 30 degrees on a 6000 x 4000 RGBA picture
// at 8 bits, without taper (a plain directional smear of the picture, the
// work of a 50-pixel line kernel) and with the default taper. Its peer row,
// OpenCV's filter2D with a 50-pixel line kernel at 30 degrees on the same
// picture, is in peers/OpenCvLineFilterBench.cpp when OpenCV is installed.

#include "bench/effects/EffectBenchSupport.h"
#include "effects/MotionTrail/MotionTrailFilter.h"

namespace {

using namespace didora;
using namespace didora::motiontrail;

void BM_MotionTrail50PxAt30Degrees(benchmark::State& state)
{
    InstallCopyingColorConversion();
    ParameterMap map;
    const auto filter = effectbench::DeclaredFilterWithDefaults<MotionTrailFilter>(map);
    map[kGeometry] = QStringLiteral("30|50 1179870840|0.5|0");
    map[kTaper] = static_cast<int32_t>(state.range(0));
    effectbench::MeasureRender(state, filter, map, 6000, 4000);
}

BENCHMARK(BM_MotionTrail50PxAt30Degrees)
    ->ArgName("taper")
    ->Arg(0)
    ->Arg(61)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
