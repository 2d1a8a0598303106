#include "effects/Bevel/BevelRenderStageTask.h"

#include "effects/Bevel/BevelFilter.h"
#include "effects/Bevel/BevelShading.h"
#include "effects/framework/EffectTaskHelpers.h"
#include "effects/framework/KeptMask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/AdaptiveScaleFactor.h"
#include "effects/framework/parameters/SizeUnits.h"
#include "engines/LightingModel.h"
#include "engines/MultirateGaussianBlur.h"
#include "engines/SelectionMaskForRect.h"
#include "image/core/KWColor.h"
#include "image/core/Numeric.h"
#include "image/core/ParallelFor.h"
#include "image/core/Pixel.h"
#include "image/core/SampleTraits.h"
#include "surfaces/BevelProfile.h"
#include "surfaces/BevelSettings.h"
#include "surfaces/LightSourceFloat.h"
#include "surfaces/LightingModelFloat.h"
#include "surfaces/MeasureSelection.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>

namespace didora::bevel {

namespace {

/// Distance over which the bevel's edge fades in and its plateau begins, in
/// render pixels: strength and alpha ramp over it at the selection edge (D)
/// and before the bevel's width (w - D).
constexpr float kEdgeRamp = 1.5f;
/// Narrowest bevel, render pixels: widths that compute below it are raised to it.
constexpr float kMinimumWidth = 1.5f;

/// Whether the lighting shares its work between pixels of equal inputs
/// (UseSampleTablesForTests).
std::atomic<bool> g_sampleTables{true};

float Clamp01F(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/// The double kept within the float range, so that converting it is defined.
float ToFloat(double v)
{
    return static_cast<float>(ClampDouble(v, -FLT_MAX, FLT_MAX));
}

/// Frees the profile's points and runs on every way out of the task.
struct ProfileRelease {
    BevelSettingsCommon& settings;
    ~ProfileRelease() { settings.DestroyProfileCurve(); }
};

/// What the lighting pass of one cell reads.
struct LightingPass {
    const LightSource<float>& light;
    Pixel<float>& highlight;
    Pixel<float>& shadow;
    const SingleChannelImage<float>& distance; ///< covers the cell
    const SingleChannelImage<float>& height;   ///< covers the cell and one pixel around it
    float width;
    float heightScale;
    float interior; ///< 1 when the plateau is shaded, else 0
    float darken;   ///< 'Drkn', percent
    ProgressUpdateSink* sink;
    double progressFrom;
};

/// A sample as the lighting reads it (0..1) and its result as the cell stores it.
template <typename T>
inline float SampleToFloat(T v)
{
    return static_cast<float>(v) / static_cast<float>(SampleTraits<T>::kMax);
}
template <typename T>
inline T FloatToSample(float v)
{
    return static_cast<T>(Clamp01F(v) * static_cast<float>(SampleTraits<T>::kMax));
}

/// Whether the `n` floats at `a` and `b` have the same bits (NaN equals a
/// NaN of the same bits, 0 is not -0): the same inputs to any function.
template <int N>
inline bool SameBits(const float* a, const float* b)
{
    uint32_t x[N], y[N];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    uint32_t differ = 0;
    for (int k = 0; k < N; ++k)
        differ |= x[k] ^ y[k];
    return differ == 0;
}

/// The inputs of ShadeAndHighlightSamples at one pixel.
struct PixelInputs {
    float gx, gy, q, ambient, strength;

    bool operator==(const PixelInputs& o) const { return SameBits<5>(&gx, &o.gx); }
};

/// The inputs of four lanes as ShadingLanes::SetInputs reads them.
struct LaneInputs {
    alignas(16) float gx[4], gy[4], q[4], ambient[4], strength[4];
    alignas(16) int32_t active[4];

    /// Lane j lights with `at` when its strength is above 0.
    void Set(int j, const PixelInputs& at)
    {
        gx[j] = at.gx;
        gy[j] = at.gy;
        q[j] = at.q;
        ambient[j] = at.ambient;
        strength[j] = at.strength;
        active[j] = at.strength > 0.0f ? -1 : 0;
    }
    /// Lane j lights nothing.
    void Clear(int j)
    {
        gx[j] = gy[j] = q[j] = ambient[j] = strength[j] = 0.0f;
        active[j] = 0;
    }
    void To(ShadingLanes& p) const { p.SetInputs(gx, gy, q, ambient, strength, active); }
    /// The same bits in every lane's every input.
    bool operator==(const LaneInputs& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

/// Row y of the height field (with the rows above and below) and of the
/// distance, each from the cell's left edge.
struct FieldRows {
    const float* h;
    const float* hUp;
    const float* hDown;
    const float* d;

    FieldRows(const LightingPass& pass, int32_t left, int32_t y)
        : h(pass.height.SampleAddress(left, y)), hUp(pass.height.SampleAddress(left, y - 1)),
          hDown(pass.height.SampleAddress(left, y + 1)), d(pass.distance.SampleAddress(left, y))
    {
    }
};

/// Reports the progress of a cell `r` once its row y is lit.
void ReportRow(const LightingPass& pass, const Rect& r, int32_t y)
{
    if (pass.sink)
        pass.sink->SetProgress(pass.progressFrom + static_cast<double>(y - r.top + 1) * r.Width() /
                                                       static_cast<double>(r.Area()) * (1.0 - pass.progressFrom));
}

/// The lighting's inputs at pixel `i` of `rows`, whose distance is `D`; `O` gets the fade before the
/// plateau, 1 at the bevel's width - kEdgeRamp down to 0 at its width. With
/// `KeepAlpha` (inside placement keeping the layer's alpha) the strength does
/// not fade in at the selection edge, since the alpha does.
template <bool KeepAlpha>
inline PixelInputs InputsAt(const LightingPass& pass, float plateauStart, const FieldRows& rows, float D, int32_t i,
                            float& O)
{
    const float* h = rows.h;
    PixelInputs at;
    at.gx = (h[i + 1] - h[i - 1]) * 0.5f;
    at.gy = (rows.hDown[i] - rows.hUp[i]) * 0.5f;
    at.q = at.gx * at.gx + at.gy * at.gy;
    O = Clamp01F((pass.width - D) / kEdgeRamp);
    float strength = 1.0f;
    if (D < kEdgeRamp && !KeepAlpha)
        strength = D / kEdgeRamp;
    if (D > plateauStart)
        strength = O * (1.0f - pass.interior) + pass.interior;
    // At strength 0 every composite has opacity 0 and changes nothing;
    // skipping them keeps such pixels exactly as they were (a float composite
    // of opacity 0 can still move a sample by one level).
    at.strength = Clamp01F(strength);
    const float level = Clamp01F(h[i] / pass.heightScale);
    at.ambient = (level - 1.0f) * (0.01f * pass.darken) + 1.0f;
    return at;
}

/// Lights every pixel of the rows `part` of the cell (its whole width) from
/// the same pixel of `from` (the cell itself, or a source of the cell's
/// format that covers it); the pass's height field covers the part and one
/// pixel around it. With `Transparency` (the layer's
/// transparency is the shape and the cell has alpha) the alpha follows the
/// bevel's edge; `Inside` (inside placement, with Transparency) keeps the
/// alpha through the shading. Pixels go four at a time through the lanes of
/// ShadeAndHighlightLanes (formats of more than four colour samples one by
/// one through ShadeAndHighlightSamples): the same values either way.
template <typename T, bool Transparency, bool Inside>
void LightCell(LightingPass& pass, const Image<T>& from, Image<T>& cell, const Rect& part, AbortTester& abort)
{
    constexpr bool kKeepAlpha = Transparency && Inside;
    constexpr int kLanes = 4;
    const Rect& r = part;
    const float plateauStart = std::max(pass.width - kEdgeRamp, 0.0f);
    const int32_t samples = std::min(cell.format.samplesPerPixel, Pixel<float>::kMaxSamples);
    const int32_t colours = cell.format.colorChannels;
    const int32_t first = cell.format.FirstColorIndex();
    const int32_t alphaIndex = cell.format.hasAlpha ? cell.format.AlphaIndex() : -1;
    const bool inLanes = colours <= kLanes;
    const float* highlight = pass.highlight.ColorSamples();
    const float* shadow = pass.shadow.ColorSamples();

    // Sample s of lane j at lane[s][j].
    alignas(16) float lane[Pixel<float>::kMaxSamples][kLanes] = {};
    LaneInputs inputs;
    float kept[kLanes];
    // The opacities of the last lanes lit and their inputs: four lanes with
    // the same inputs again (the plateau) take them as they are.
    const bool share = g_sampleTables.load();
    LaneInputs shared;
    LaneOpacities opacities;
    bool made = false;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        T* row = cell.PixelAddress(r.left, y);
        const T* in = from.PixelAddress(r.left, y);
        const FieldRows rows(pass, r.left, y);
        for (int32_t i0 = 0; i0 < r.Width(); i0 += kLanes) {
            const int count = std::min<int32_t>(kLanes, r.Width() - i0);
            bool any = false;
            for (int j = 0; j < kLanes; ++j) {
                if (j >= count) {
                    inputs.Clear(j);
                    continue;
                }
                const int32_t i = i0 + j;
                const T* out = in + static_cast<int64_t>(i) * from.pixelStep;
                for (int32_t c = 0; c < samples; ++c)
                    lane[c][j] = SampleToFloat(out[c]);
                float* alpha = alphaIndex >= 0 ? &lane[alphaIndex][j] : nullptr;

                const float D = rows.d[i];
                float O;
                const PixelInputs at = InputsAt<kKeepAlpha>(pass, plateauStart, rows, D, i, O);
                if (Transparency) {
                    if (Inside) {
                        if (D >= 0.0f && D <= kEdgeRamp)
                            *alpha = std::min(*alpha, D / kEdgeRamp);
                    } else {
                        *alpha = std::min(*alpha, 1.0f - O);
                    }
                }
                inputs.Set(j, at);
                kept[j] = kKeepAlpha ? *alpha : 0.0f;
                any = any || at.strength > 0.0f;
                if (!inLanes && at.strength > 0.0f) {
                    float one[Pixel<float>::kMaxSamples];
                    for (int32_t c = 0; c < samples; ++c)
                        one[c] = lane[c][j];
                    ShadeAndHighlightSamples(one + first, alphaIndex >= 0 ? one + alphaIndex : nullptr, colours,
                                             highlight, shadow, at.ambient, at.gx, at.gy, at.q, pass.light,
                                             at.strength);
                    for (int32_t c = 0; c < samples; ++c)
                        lane[c][j] = one[c];
                }
            }
            if (inLanes && any) {
                ShadingLanes p;
                for (int32_t c = 0; c < colours; ++c)
                    p.colour[c] = _mm_load_ps(lane[first + c]);
                __m128 alphas = _mm_setzero_ps();
                if (alphaIndex >= 0) {
                    alphas = _mm_load_ps(lane[alphaIndex]);
                    p.alpha = &alphas;
                }
                inputs.To(p);
                if (!(share && made && inputs == shared)) {
                    opacities.From(p, pass.light);
                    shared = inputs;
                    made = true;
                }
                ShadeAndHighlightLanes(p, colours, highlight, shadow, opacities);
                for (int32_t c = 0; c < colours; ++c)
                    _mm_store_ps(lane[first + c], p.colour[c]);
                if (alphaIndex >= 0)
                    _mm_store_ps(lane[alphaIndex], alphas);
            }
            for (int j = 0; j < count; ++j) {
                if (kKeepAlpha && inputs.active[j])
                    lane[alphaIndex][j] = kept[j];
                T* out = row + static_cast<int64_t>(i0 + j) * cell.pixelStep;
                for (int32_t c = 0; c < samples; ++c)
                    out[c] = FloatToSample<T>(lane[c][j]);
            }
        }
        ReportRow(pass, cell.Bounds(), y);
    }
}

/// The lighting of every 8-bit sample value for one set of inputs, for
/// pixels of colour samples alone: there every composite mixes a sample with
/// the colour's same sample by an opacity the inputs alone give, so each
/// sample is lit on its own, and a pixel with the table's inputs takes sample
/// c of its result from lit[c][its sample c]. The table is made through
/// ShadeAndHighlightLanes from the samples as LightCell reads them and is
/// stored as LightCell stores them: the same function of the same values,
/// so the same bits.
struct LitSampleTable {
    bool made = false;
    PixelInputs inputs{};
    uint8_t lit[4][256];

    bool Holds(const PixelInputs& at) const { return made && at == inputs; }

    void Make(const PixelInputs& at, int32_t colours, const float* highlight, const float* shadow,
              const LightSource<float>& light)
    {
        constexpr int kLanes = 4;
        LaneInputs all;
        for (int j = 0; j < kLanes; ++j)
            all.Set(j, at);
        for (int v = 0; v < 256; v += kLanes) {
            alignas(16) float values[kLanes];
            for (int j = 0; j < kLanes; ++j)
                values[j] = SampleToFloat(static_cast<uint8_t>(v + j));
            ShadingLanes p;
            for (int32_t c = 0; c < colours; ++c)
                p.colour[c] = _mm_load_ps(values);
            if (all.active[0]) {
                all.To(p);
                ShadeAndHighlightLanes(p, colours, highlight, shadow, light);
            }
            for (int32_t c = 0; c < colours; ++c) {
                alignas(16) float out[kLanes];
                _mm_store_ps(out, p.colour[c]);
                for (int j = 0; j < kLanes; ++j)
                    lit[c][v + j] = FloatToSample<uint8_t>(out[j]);
            }
        }
        inputs = at;
        made = true;
    }
};

/// Whether each of pixels i .. i + 3 of a row reads, through InputsAt, the
/// values the pixel before it reads, bit for bit: then all five have the
/// same inputs. Reads the height row from i - 2 to i + 4 (i >= 1), the rows
/// above and below and the distance from i - 1 to i + 3.
inline bool NextFourRepeat(const FieldRows& rows, int32_t i)
{
    const auto at = [](const float* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const float* h = rows.h;
    const __m128i h0 = at(h + i - 2), h1 = at(h + i - 1), h2 = at(h + i), h3 = at(h + i + 1);
    __m128i same = _mm_and_si128(_mm_cmpeq_epi32(h1, h0), _mm_cmpeq_epi32(h2, h1));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(h3, h2));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(at(rows.hUp + i), at(rows.hUp + i - 1)));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(at(rows.hDown + i), at(rows.hDown + i - 1)));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(at(rows.d + i), at(rows.d + i - 1)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

/// Pixels in a row of equal inputs before a table is made for them: a table
/// costs about as much as lighting 256 pixels.
constexpr int kRunForTable = 64;

/// LightCell without transparency for 8-bit cells of `colours` (up to four) colour
/// samples and nothing else (an opaque photograph): where the lighting's
/// inputs stay the same from pixel to pixel (the plateau, a straight stretch
/// of the slope, the foot) a LitSampleTable lights the pixels; the others go
/// four at a time through ShadeAndHighlightLanes as in LightCell. Each
/// pixel's result does not depend on which way it goes nor on the pixels
/// lit beside it in the lanes.
template <int32_t colours>
void LightOpaqueCell(LightingPass& pass, const Image<uint8_t>& from, Image<uint8_t>& cell, const Rect& part,
                     AbortTester& abort)
{
    constexpr int kLanes = 4;
    const Rect& r = part;
    const float plateauStart = std::max(pass.width - kEdgeRamp, 0.0f);
    const float* highlight = pass.highlight.ColorSamples();
    const float* shadow = pass.shadow.ColorSamples();

    LitSampleTable table;
    alignas(16) float lane[4][kLanes] = {};
    LaneInputs inputs;
    uint8_t* waiting[kLanes];
    for (int32_t y = r.top; y < r.bottom; ++y) {
        abort.ThrowIfAborted();
        uint8_t* row = cell.PixelAddress(r.left, y);
        const uint8_t* in = from.PixelAddress(r.left, y);
        const FieldRows rows(pass, r.left, y);
        int k = 0; // pixels waiting in the lanes
        const auto lightWaiting = [&]() {
            bool any = false;
            for (int j = 0; j < kLanes; ++j) {
                if (j >= k)
                    inputs.Clear(j);
                any = any || inputs.active[j] != 0;
            }
            if (any) {
                ShadingLanes p;
                for (int32_t c = 0; c < colours; ++c)
                    p.colour[c] = _mm_load_ps(lane[c]);
                inputs.To(p);
                ShadeAndHighlightLanes(p, colours, highlight, shadow, pass.light);
                for (int32_t c = 0; c < colours; ++c)
                    _mm_store_ps(lane[c], p.colour[c]);
            }
            for (int j = 0; j < k; ++j)
                for (int32_t c = 0; c < colours; ++c)
                    waiting[j][c] = FloatToSample<uint8_t>(lane[c][j]);
            k = 0;
        };
        // The values InputsAt reads at the last pixel: the same again give
        // the same inputs without computing them.
        float read[6] = {};
        PixelInputs at{};
        int run = 0; // pixels so far with the inputs `at`
        bool held = false;
        const int32_t width = r.Width();
        for (int32_t i = 0; i < width; ++i) {
            if (held && run > 0) {
                // A stretch under the table, four pixels at a time.
                while (i + 4 <= width && NextFourRepeat(rows, i)) {
                    for (int j = 0; j < 4; ++j, ++i) {
                        const uint8_t* source = in + static_cast<int64_t>(i) * from.pixelStep;
                        uint8_t* out = row + static_cast<int64_t>(i) * cell.pixelStep;
                        for (int32_t c = 0; c < colours; ++c)
                            out[c] = table.lit[c][source[c]];
                    }
                    run += 4;
                }
                if (i == width)
                    break;
            }
            const float now[6] = {rows.h[i - 1], rows.h[i], rows.h[i + 1], rows.hUp[i], rows.hDown[i], rows.d[i]};
            if (run == 0 || !SameBits<6>(now, read)) {
                float O;
                const PixelInputs next = InputsAt<false>(pass, plateauStart, rows, rows.d[i], i, O);
                run = run > 0 && next == at ? run + 1 : 1;
                at = next;
                std::memcpy(read, now, sizeof read);
                held = table.Holds(at);
            } else {
                ++run;
            }
            if (!held && run >= kRunForTable) {
                table.Make(at, colours, highlight, shadow, pass.light);
                held = true;
            }
            const uint8_t* source = in + static_cast<int64_t>(i) * from.pixelStep;
            uint8_t* out = row + static_cast<int64_t>(i) * cell.pixelStep;
            if (held) {
                for (int32_t c = 0; c < colours; ++c)
                    out[c] = table.lit[c][source[c]];
                continue;
            }
            for (int32_t c = 0; c < colours; ++c)
                lane[c][k] = SampleToFloat(source[c]);
            inputs.Set(k, at);
            waiting[k] = out;
            if (++k == kLanes)
                lightWaiting();
        }
        if (k > 0)
            lightWaiting();
        ReportRow(pass, cell.Bounds(), y);
    }
}

/// Lights the rows `part` of the cell with the kernel its format and the
/// transparency rule choose.
template <typename T>
void LightPart(LightingPass& pass, const Image<T>& from, Image<T>& cell, const Rect& part, bool transparency,
               bool inside, AbortTester& abort)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        if (!cell.format.hasAlpha && cell.format.samplesPerPixel == cell.format.colorChannels &&
            cell.format.colorChannels >= 1 && cell.format.colorChannels <= 4 && cell.format.FirstColorIndex() == 0 &&
            g_sampleTables.load()) {
            switch (cell.format.colorChannels) {
            case 1:
                LightOpaqueCell<1>(pass, from, cell, part, abort);
                return;
            case 2:
                LightOpaqueCell<2>(pass, from, cell, part, abort);
                return;
            case 3:
                LightOpaqueCell<3>(pass, from, cell, part, abort);
                return;
            default:
                LightOpaqueCell<4>(pass, from, cell, part, abort);
                return;
            }
        }
    }
    if (!transparency)
        LightCell<T, false, false>(pass, from, cell, part, abort);
    else if (inside)
        LightCell<T, true, true>(pass, from, cell, part, abort);
    else
        LightCell<T, true, false>(pass, from, cell, part, abort);
}

/// Rows of a cell lit from one height image when the bevel has no surface
/// texture: the heights of a band and the row above and below it stay in the
/// processor's cache until the band is lit.
constexpr int32_t kBandRows = 32;

} // namespace

std::atomic<bool> g_cellFieldsOnly{false};
std::atomic<bool> g_earlyFieldsAlways{false};
std::atomic<int> g_earlyFieldsKept{0};

float WidthPixels(const MultiModeValue& width, double pixelScale, float measuredHalfWidth)
{
    float w;
    if (width.mode == kScalingModeAdaptive)
        w = static_cast<float>(width.value) * 0.01f * measuredHalfWidth;
    else
        w = static_cast<float>(width.value) / static_cast<float>(pixelScale);
    return w >= kMinimumWidth ? w : kMinimumWidth;
}

BevelEdges EdgesFor(const Settings& setting, float width, const Rect& outputBounds)
{
    const float smoothness = ToFloat(setting.smoothness);
    BevelEdges edges;
    edges.cornerRadius = BevelSettingsCommon::LimitToSelectionSize(outputBounds, width) * 0.01f *
                         static_cast<float>(setting.roundCorners);
    edges.edgeSoftness = Clamp01F(smoothness / 20.0f);
    edges.distanceSmoothing = 0.35f * width * Clamp01F((smoothness - 20.0f) / 80.0f);
    return edges;
}

/// The bevel of `setting` for the cell `taskRect` (profile, corners,
/// softness and smoothing set; the width and placement given).
template <typename T>
void FillBevel(BevelSettings<T>& settings, const Settings& setting, const SingleChannelImage<T>* mask, float w,
               int32_t placement, const Rect& taskRect, const Rect& outputBounds, AbortTester& abort)
{
    const BevelEdges edges = EdgesFor(setting, w, outputBounds);
    settings.width = w;
    settings.selectionMask = mask;
    settings.placement = placement;
    settings.taskRect = taskRect;
    settings.cornerRadius = edges.cornerRadius;
    settings.heightFraction = static_cast<float>(setting.height) * 0.01f;
    {
        BevelProfile profile;
        profile.FromString(setting.profile);
        settings.profile.SetProfile(profile);
    }
    settings.edgeSoftness = edges.edgeSoftness;
    settings.distanceSmoothing = edges.distanceSmoothing;
    settings.abortTester = &abort;
}

/// The measurement and the distance field of one render, on up to `threads`
/// threads; what depends on the selection alone comes from `cache` (may be
/// null) when it holds it for the same mask, and is left there for the
/// next render.
template <typename T>
std::shared_ptr<const PreparedBevel> PrepareBevel(const Settings& setting, const RenderContext<T>& context,
                                                  double pixelScale, AbortTester& abort, ProgressUpdateSink* sink,
                                                  int threads, BevelSelectionCache<T>* cache)
{
    using Entry = typename BevelSelectionCache<T>::Entry;
    const Rect& outputBounds = context.scaledSelectionRect;

    // Mask and placement (without a selection the bevel lies inside).
    auto mask = SelectionMaskForDepth(context.scaledMask, context.scaledFilterRect, &abort);
    int32_t placement = setting.placement;
    if (outputBounds.SameSize(context.scaledFilterRect))
        placement = BevelPlacementInside;
    const bool inside = placement == BevelPlacementInside;
    std::shared_ptr<const Entry> held = cache ? cache->Held() : nullptr;
    if (held && !SameSamples(*held->mask, *mask))
        held.reset();
    auto made = std::make_shared<Entry>();
    if (held)
        *made = *held; // its mask is an owned copy of the same samples
    const auto keptFieldMask = [&held](float cornerRadius, float edgeSoftness) {
        return held && held->fieldMask && held->cornerRadius == cornerRadius && held->edgeSoftness == edgeSoftness;
    };

    ProgressRange progress(sink, 0.0, 0.35);

    // The first steps of the distance field (the mask's 16-bit copy and its
    // blurs) depend on the width only through the corner rounding. Without
    // it they run beside the measurement of the width; a width that turns
    // out to change them has them made again below.
    const BevelEdges provisional = EdgesFor(setting, kMinimumWidth, outputBounds);
    BevelSettings<T> maskStep;
    maskStep.selectionMask = mask.get();
    maskStep.cornerRadius = provisional.cornerRadius;
    maskStep.edgeSoftness = provisional.edgeSoftness;
    maskStep.threads = threads;
    maskStep.abortTester = &abort;
    std::unique_ptr<SingleChannelImage<uint16_t>> fieldMask;
    bool fieldMaskMade = false;

    // The distance field over the whole render area and the margin its cells
    // read, for a bevel `width` pixels wide: the transform lets go of `work`
    // as soon as it is done with it.
    const Rect area = Rect::Intersection(
        RenderArea(setting, context.scaledSelectionRect, context.imageRect, context.inverseScale), context.outputRect);
    const auto fieldFor = [&](float width, std::shared_ptr<const SingleChannelImage<uint16_t>> work,
                              ProgressUpdateSink* reported) {
        BevelSettings<T> settings;
        ProfileRelease release{settings};
        FillBevel(settings, setting, static_cast<const SingleChannelImage<T>*>(nullptr), width, placement, area,
                  outputBounds, abort);
        settings.threads = threads;
        settings.progress = reported;
        // The cells read the field (after its smoothing) at their pixels and
        // one around; the smoothing reads it r further; the transform covers
        // the cells' whole margin as a cell's own field would.
        const Rect field = area.Inflated(MultirateGaussianRadius(settings.distanceSmoothing) + 1);
        auto prepared = std::make_shared<PreparedBevel>(field);
        prepared->width = width;
        prepared->placement = placement;
        settings.DistanceFieldFrom(std::move(work), prepared->distance, settings.AffectedRect());
        return prepared;
    };
    // A render whose preparation the pipeline does not keep (a full-size
    // one) starts the field as soon as the mask's blurs are done, for the
    // width a large selection measures, while the measurement goes on; it
    // keeps that field only when the measurement gives the same width.
    const bool kept = cache && mask->Bounds().Area() <= BevelSelectionCache<T>::kMostPixels;
    std::shared_ptr<PreparedBevel> early;

    // Width in render pixels; percentages refer to the measured half-width.
    float halfWidth = 1.0f;
    if (setting.width.mode == kScalingModeAdaptive) {
        const float r =
            AdaptiveToPixels(context.referenceRect, static_cast<float>(pixelScale), AdaptiveScaleFactor(kWidth), 100.0);
        if (!held || !held->measured || held->area != outputBounds || held->reach != r) {
            float insideHalfWidth = 1.0f;
            float outsideHalfWidth = 1.0f;
            auto measure = [&]() {
                ResolutionIndependence::MeasureSelection(*mask, outputBounds, r, r, insideHalfWidth, outsideHalfWidth,
                                                         abort, threads);
            };
            if (provisional.cornerRadius == 0.0f && threads > 2 &&
                !keptFieldMask(provisional.cornerRadius, provisional.edgeSoftness)) {
                // Both on the helpers lent to this thread; progress only from it.
                HelperPool& helpers = CurrentHelperPool();
                const std::thread::id caller = std::this_thread::get_id();
                ParallelFor(2, 2, [&](int part) {
                    const HelperPoolScope lent(&helpers);
                    if (part == 0) {
                        measure();
                    } else {
                        const bool own = std::this_thread::get_id() == caller;
                        if (own)
                            maskStep.progress = &progress;
                        fieldMask = maskStep.FieldMask();
                        if ((kept && !g_earlyFieldsAlways.load()) || held)
                            return;
                        float deepInside = 1.0f;
                        float deepOutside = 1.0f;
                        ResolutionIndependence::DeepestMeasurement(r, r, deepInside, deepOutside);
                        const float guess = WidthPixels(setting.width, pixelScale, inside ? deepInside : deepOutside);
                        const BevelEdges edges = EdgesFor(setting, guess, outputBounds);
                        if (edges.cornerRadius != maskStep.cornerRadius || edges.edgeSoftness != maskStep.edgeSoftness)
                            return;
                        early = fieldFor(guess, std::move(fieldMask), own ? &progress : nullptr);
                    }
                });
                fieldMaskMade = fieldMask != nullptr;
            } else {
                measure();
            }
            made->measured = true;
            made->area = outputBounds;
            made->reach = r;
            made->insideHalfWidth = insideHalfWidth;
            made->outsideHalfWidth = outsideHalfWidth;
        }
        halfWidth = inside ? made->insideHalfWidth : made->outsideHalfWidth;
    }
    const float w = WidthPixels(setting.width, pixelScale, halfWidth);
    if (early && early->width == w) {
        g_earlyFieldsKept.fetch_add(1);
        return early; // made for this very width: the same field
    }
    early.reset();

    BevelSettings<T> settings;
    ProfileRelease release{settings};
    FillBevel(settings, setting, mask.get(), w, placement, area, outputBounds, abort);
    settings.threads = threads;
    settings.progress = &progress;
    const Rect transform = settings.AffectedRect();
    if (held && held->prepared && held->prepared->width == w && held->prepared->placement == placement &&
        held->cornerRadius == settings.cornerRadius && held->edgeSoftness == settings.edgeSoftness &&
        held->distanceSmoothing == settings.distanceSmoothing && held->transform == transform &&
        held->fieldArea == area)
        return held->prepared;
    made->prepared.reset();
    if (fieldMaskMade && settings.cornerRadius == maskStep.cornerRadius &&
        settings.edgeSoftness == maskStep.edgeSoftness) {
        made->fieldMask = std::move(fieldMask);
    } else if (!keptFieldMask(settings.cornerRadius, settings.edgeSoftness)) {
        made->fieldMask = settings.FieldMask();
    }
    made->cornerRadius = settings.cornerRadius;
    made->edgeSoftness = settings.edgeSoftness;
    std::shared_ptr<const SingleChannelImage<uint16_t>> work = made->fieldMask;
    // Kept before the transform, so that a render cancelled during it still
    // leaves them to the next.
    const bool keep = kept;
    if (keep) {
        if (!made->mask)
            made->mask = OwnedCopy(*mask);
        cache->Hold(made);
    } else
        made.reset(); // the transform lets go of the work image as soon as it is done with it
    // Nothing reads the mask from here on: it goes before the transform's
    // work arrays come.
    settings.selectionMask = nullptr;
    maskStep.selectionMask = nullptr;
    mask.reset();
    auto prepared = fieldFor(w, std::move(work), &progress);
    if (keep) {
        auto withField = std::make_shared<Entry>(*made);
        withField->prepared = prepared;
        withField->distanceSmoothing = settings.distanceSmoothing;
        withField->transform = transform;
        withField->fieldArea = area;
        cache->Hold(std::move(withField));
    }
    return prepared;
}

template <typename T>
void BevelRenderStageTask<T>::Render(const Settings& setting)
{
    const RenderContext<T>* context = &this->Context();
    Image<T>& cell = this->Cell();
    const Rect cellRect = cell.Bounds();
    if (cellRect.IsEmpty())
        return;
    AbortTester& abort = this->Abort();
    ProgressUpdateSink* sink = this->progressSink.get();
    const double pixelScale = this->PixelScale();
    const Rect& outputBounds = context->scaledSelectionRect;

    const std::shared_ptr<const PreparedBevel> prepared =
        this->Prepared().Get([&](const typename BevelRenderStageTask::Preparation::ParallelFor&) {
            return PrepareBevel<T>(setting, *context, pixelScale, abort, sink, this->Prepared().Threads(),
                                   this->KeptCache());
        });
    // Nothing above reads the source; from here on the cell does.
    AwaitSource(*context);
    const float w = prepared->width;
    const int32_t placement = prepared->placement;
    const bool inside = placement == BevelPlacementInside;

    // The bevel of this cell (the mask only when it builds its own field).
    BevelSettings<T> settings;
    ProfileRelease release{settings};
    FillBevel(settings, setting, static_cast<const SingleChannelImage<T>*>(nullptr), w, placement, cellRect,
              outputBounds, abort);
    const float heightFraction = settings.heightFraction;

    // Distance and height fields over the cell and the margin they need: the
    // prepared field's part, or (a cell beyond the prepared area) its own.
    ProgressRange progress(sink, 0.0, 0.35);
    settings.progress = &progress;
    const Rect affected = settings.AffectedRect();
    const Rect read = cellRect.Inflated(MultirateGaussianRadius(settings.distanceSmoothing) + 1);
    std::unique_ptr<SingleChannelImage<float>> own;
    const SingleChannelImage<float>* distance = &prepared->distance;
    if (!read.IsInside(prepared->distance.Bounds()) || g_cellFieldsOnly.load()) {
        own.reset(new SingleChannelImage<float>(affected));
        const auto mask = SelectionMaskForDepth(context->scaledMask, context->scaledFilterRect, &abort);
        settings.selectionMask = mask.get();
        settings.ComputeDistanceField(*own);
        settings.selectionMask = nullptr;
        distance = own.get();
    }
    // Light and colours in the image's colour model, each with alpha.
    const LightingModel lighting(setting.lighting);
    const LightSource<float> light(LightingModelFloat(lighting), cell.format);
    const PixelFormat colourFormat(cell.format.colorModel, cell.format.colorChannels, true);
    Pixel<float> highlight(colourFormat);
    highlight.SetColor(light.highlightColor);
    *highlight.AlphaSample() = 1.0f;
    Pixel<float> shadow(colourFormat);
    setting.shadowColor.ToPixelFloat(shadow);
    *shadow.AlphaSample() = 1.0f;

    // Every output pixel starts as the source pixel: the lighting reads it
    // from the source where the source covers the cell in the cell's own
    // layout (every sample of a pixel is then written once), else from a
    // copy in the cell.
    const Image<T>* from = &cell;
    if (context->source) {
        const Image<T>& source = *context->source;
        if (cellRect.IsInside(source.Bounds()) && source.format == cell.format &&
            source.format.alphaLast == cell.format.alphaLast &&
            source.format.samplesPerPixel == cell.format.samplesPerPixel &&
            cell.format.samplesPerPixel <= Pixel<float>::kMaxSamples)
            from = &source;
        else
            cell.CopyRectFrom(source, source.Bounds());
    }

    // The lighting pass reads heights at the cell and its neighbours only, and
    // the profile and the texture are functions of the pixel alone, so the
    // height image need not cover the whole margin of the distance field, nor
    // the whole cell at once: without a texture the cell is lit in bands of
    // kBandRows rows, each from the heights of the band and one pixel around
    // it, made in one image in turn.
    const int32_t surface = setting.surface;
    const bool banded = surface == BevelSurfaceNone && cellRect.Height() > kBandRows;
    const int32_t bandRows = banded ? kBandRows : cellRect.Height();
    const Rect heightArea = Rect::Intersection(cellRect.Inflated(1), affected);
    SingleChannelImage<float> heights(Rect(heightArea.left, heightArea.top, heightArea.right,
                                           heightArea.top + std::min(heightArea.Height(), bandRows + 2)));
    progress.Set(sink, 0.35, 0.4);
    if (banded)
        settings.progress = nullptr;
    const double s0 = surface != BevelSurfaceNone ? 0.5 : 0.4;
    const bool transparency = context->layerTransparencyIsMask && cell.format.hasAlpha;
    for (int32_t top = cellRect.top; top < cellRect.bottom; top += std::min(bandRows, cellRect.bottom - top)) {
        const Rect band(cellRect.left, top, cellRect.right, top + std::min(bandRows, cellRect.bottom - top));
        SingleChannelImage<float> height(KWImageBuffer(heights.Data(), heights.buffer.rowBytes, sizeof(float), 1,
                                                       Rect::Intersection(band.Inflated(1), affected)));
        float heightScale = 0.0f;
        settings.ApplyProfile(heightScale, *distance, height);
        if (surface != BevelSurfaceNone) {
            const float spacing = MultiModeValueToPixels(context->referenceRect, 1.0f,
                                                         AdaptiveScaleFactor(kBumpSpacing), setting.bumpSpacing);
            ProgressRange textureProgress(sink, 0.4, 0.5);
            BevelSettingsCommon::ApplySurfaceTexture(*context, height, *distance, surface, w, heightFraction, spacing,
                                                     static_cast<float>(setting.bumpDepth), setting.seed, heightScale,
                                                     pixelScale, &textureProgress);
        }
        LightingPass pass{light,
                          highlight,
                          shadow,
                          *distance,
                          height,
                          w,
                          heightScale,
                          setting.shadeInterior ? 1.0f : 0.0f,
                          static_cast<float>(setting.darkenDeep),
                          sink,
                          s0};
        LightPart(pass, *from, cell, band, transparency, inside, abort);
    }
}

void UseEarlyFieldsForTests(bool on)
{
    g_earlyFieldsAlways.store(on);
}

int EarlyFieldsKeptForTests()
{
    return g_earlyFieldsKept.load();
}

void UseCellFieldsForTests(bool on)
{
    g_cellFieldsOnly.store(on);
}

void UseSampleTablesForTests(bool on)
{
    g_sampleTables.store(on);
}

template class BevelRenderStageTask<unsigned char>;
template class BevelRenderStageTask<unsigned short>;

} // namespace didora::bevel
