// The drop shadow of DropShadowBench.h done by libvips with its own
// operations, in the same run as Shadow's row: blur the layer's alpha
// (vips_gaussblur, the same sigma), move it (vips_embed), give it the black
// colour (vips_bandjoin), composite the layer over it (vips_composite2, OVER)
// and bring the result back to 8 bits in memory. libvips runs on as many
// threads as it likes (its default: one per processor).

// libvips (through glib) first: Qt's keyword macros would break its headers.
#include <vips/vips.h>

#include "bench/effects/DropShadowBench.h"
#include "bench/effects/EffectBenchSupport.h"

#include <cstdlib>

namespace {

using namespace didora;
using namespace didora::dropshadowbench;

void BM_VipsDropShadow(benchmark::State& state)
{
    static const bool started = VIPS_INIT("bench_effects") == 0;
    if (!started) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const boost::shared_ptr<KWImageBuffer> layer = ShapeLayer();
    // A tightly packed copy: libvips reads rows without padding.
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * 4;
    VipsImage* in = vips_image_new_from_memory_copy(layer->data, bytes, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
    if (layer->rowBytes != kWidth * 4 || !in) {
        state.SkipWithError("the layer could not be handed to libvips");
        if (in)
            g_object_unref(in);
        return;
    }
    in->Type = VIPS_INTERPRETATION_sRGB;
    double cpu = 0.0;
    int64_t renders = 0;
    for (auto _ : state) {
        const double before = effectbench::ProcessCpuSeconds();
        VipsImage* t[7] = {};
        size_t size = 0;
        void* out = nullptr;
        if (vips_extract_band(in, &t[0], 3, nullptr) || vips_gaussblur(t[0], &t[1], kSigma, nullptr) ||
            vips_embed(t[1], &t[2], kOffsetX, kOffsetY, kWidth, kHeight, nullptr) ||
            vips_black(&t[3], kWidth, kHeight, "bands", 3, nullptr) || vips_bandjoin2(t[3], t[2], &t[4], nullptr) ||
            vips_copy(t[4], &t[5], "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) ||
            vips_composite2(t[5], in, &t[6], VIPS_BLEND_MODE_OVER, nullptr)) {
            state.SkipWithError(vips_error_buffer());
        } else {
            VipsImage* eight = nullptr;
            if (vips_cast_uchar(t[6], &eight, nullptr) == 0) {
                out = vips_image_write_to_memory(eight, &size);
                g_object_unref(eight);
            }
            if (!out)
                state.SkipWithError(vips_error_buffer());
            benchmark::DoNotOptimize(out);
            g_free(out);
        }
        for (VipsImage* image : t)
            if (image)
                g_object_unref(image);
        cpu += effectbench::ProcessCpuSeconds() - before;
        ++renders;
    }
    g_object_unref(in);
    state.counters["threads"] = vips_concurrency_get();
    state.counters["cpu_ms"] = renders > 0 ? cpu / renders * 1000.0 : 0.0;
    state.counters["MP/s"] =
        benchmark::Counter(kWidth * static_cast<double>(kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_VipsDropShadow)->Name("DropShadow/libvips")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
