#pragma once
// One cell of a Bevel render: measures the selection (for widths in percent),
// builds the bevel's distance and height fields over the cell and the margin
// they need, lays the optional bump texture on them and lights every pixel of
// the cell from the height field's slope, reading the source in place (or a
// copy of it in the cell where it cannot).
//
// Prepared once per render (PreparedCellRenderStage, PreparationScope::Render):
// the measurement and the distance field over the whole render area and its
// margin, made by the first chunk's tasks together; every cell reads its part.
// A pixel's distance depends only on the mask within the bevel's reach of it,
// so the whole-area field holds, at every cell and its margin, exactly what a
// field over that cell alone would. What the preparation makes from the
// selection alone (the measurement, the mask's work image) is kept by the
// pipeline for the next render of the same selection (BevelSelectionCache).
//
// T is unsigned char (samples 0..255) or unsigned short (0..32768); the two
// instantiations differ only in the channel maximum and the mask type.
//
// Seams: the fields a cell reads are computed from the whole selection mask
// over the cell grown by the bevel's reach, so cells and chunks join without
// seams and the output does not depend on the number of threads.
//
// Threads: a task runs on one worker thread and writes only its own output
// cell; what it builds for the cell is local to Run and freed on every way
// out. The prepared field is only read once made. The tasks share the
// read-only context, parameters, source and mask.
// Cancellation leaves Run as RenderAbortException, memory shortage as
// std::bad_alloc; rows written before stay in the cell.

#include "effects/Bevel/BevelParameters.h"
#include "effects/framework/PreparedCellRenderStage.h"
#include "image/core/SingleChannelImage.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <mutex>

namespace didora::bevel {

/// The bevel's width in render pixels: `width` percent of the selection's
/// measured half-width (inside, or outside for outside placement) or a fixed
/// width divided by the pixel scale; never below 1.5 pixels (nor NaN). Only
/// a width in percent reads `measuredHalfWidth`.
float WidthPixels(const MultiModeValue& width, double pixelScale, float measuredHalfWidth);

/// The bevel's edges in render pixels as a cell derives them from the setting.
struct BevelEdges {
    float cornerRadius = 0.0f;      ///< percent of the width, at most 0.4 of the area's shorter side
    float edgeSoftness = 0.0f;      ///< 0..1, reached at smoothness 20
    float distanceSmoothing = 0.0f; ///< blur size of the distance field, from smoothness 20 up to 0.35 x width
};

/// The edges of `setting` for a bevel `width` pixels wide in the job's area `outputBounds`.
BevelEdges EdgesFor(const Settings& setting, float width, const Rect& outputBounds);

/// What a render prepares once: the bevel width in render pixels, the
/// placement, and the distance field (after its smoothing) over the render
/// area grown by what its cells read around them (the smoothing's radius and
/// one pixel).
struct PreparedBevel {
    explicit PreparedBevel(const Rect& field) : distance(field) {}
    float width = 1.5f;
    int32_t placement = 0;
    SingleChannelImage<float> distance;
};

/// What a render prepares from the selection, kept by the pipeline for the
/// next render of the same selection (a preview's passes while a slider
/// moves): the measured half-widths; the mask's work image for the distance
/// transform (see BevelSettings::FieldMask), which depends on the width only
/// through the corner rounding; and the prepared distance field, which
/// depends on the bevel's geometry alone (not on its height, surface, light
/// or colours). A render reuses a part only when the mask it made is sample
/// for sample the kept one and the values the part depends on are the same:
/// the same results as making it again. Only masks of up to kMostPixels are
/// kept (a preview's scaled copy or a part of the picture), so a full-size
/// render holds nothing beyond itself.
///
/// Threads: Held and Hold may be called from any thread; an entry once held
/// never changes, and every render keeps the one it reads alive.
template <typename T>
class BevelSelectionCache {
public:
    static constexpr int64_t kMostPixels = int64_t(4) << 20;

    struct Entry {
        /// The mask the entry was made for: a copy that owns its samples.
        boost::shared_ptr<const SingleChannelImage<T>> mask;
        /// The measurement (when `measured`): the area measured, its reach
        /// and the half-widths inside and outside.
        bool measured = false;
        Rect area;
        float reach = 0.0f;
        float insideHalfWidth = 1.0f;
        float outsideHalfWidth = 1.0f;
        /// The work image (when not null) and the edges it was made for.
        std::shared_ptr<const SingleChannelImage<uint16_t>> fieldMask;
        float cornerRadius = 0.0f;
        float edgeSoftness = 0.0f;
        /// The prepared field (when not null), its distance smoothing and
        /// the rectangles its transform covered (`transform`) and the cells
        /// read (`area`); with the width and placement it holds and the
        /// edges above.
        std::shared_ptr<const PreparedBevel> prepared;
        float distanceSmoothing = 0.0f;
        Rect transform;
        Rect fieldArea;
    };

    /// The entry kept, or null.
    std::shared_ptr<const Entry> Held() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entry;
    }

    /// Keeps `entry` in place of the one kept (null: keeps nothing).
    void Hold(std::shared_ptr<const Entry> entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entry = std::move(entry);
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Entry> m_entry;
};

template <typename T>
class BevelRenderStageTask
    : public PreparedCellTask<T, Settings, PreparedBevel, NoRenderValue, BevelSelectionCache<T>> {
public:
    using PreparedCellTask<T, Settings, PreparedBevel, NoRenderValue, BevelSelectionCache<T>>::PreparedCellTask;

    /// False: Render writes every pixel of its cell from the source (copying
    /// the source into the cell itself where it cannot read it in place), so
    /// the driver's copy would only be written over; and the chunk's pages are
    /// first touched after the preparation, once the distance transform's work
    /// arrays are gone.
    static bool OutputStartsAsSource(const RenderContext<T>* context)
    {
        (void)context;
        return false;
    }

    /// True: the measurement and the distance field read the selection
    /// alone, so a render may begin while the source's pixels are still
    /// arriving; Render waits for them once the field is made.
    static constexpr bool kAwaitsSource = true;

    /// Full-width strips: the bevel's sides cost more per pixel than its
    /// plateau, and strips share them out evenly.
    static std::vector<Rect> SplitOutput(const Rect& bounds, int count) { return bounds.SplitIntoStrips(count); }

protected:
    /// Renders the cell (see the top of this header).
    void Render(const Settings& settings) override;
};

/// Tests: with `on`, every cell builds its own distance field again (as each
/// task did before renders prepared one), so the two can be compared.
void UseCellFieldsForTests(bool on);

/// Tests: with `on`, renders whose preparation the pipeline keeps start the
/// field before the measurement ends too (as full-size renders do), so that
/// the two can be compared; EarlyFieldsKeptForTests counts the renders that
/// kept such a field, since the program started.
void UseEarlyFieldsForTests(bool on);
int EarlyFieldsKeptForTests();

/// Tests: with `on` false, every pixel is lit through the lanes with
/// opacities of its own (opaque 8-bit cells use no tables, lanes with the
/// same inputs as the last share nothing), so that the two can be compared.
void UseSampleTablesForTests(bool on);

extern template class BevelRenderStageTask<unsigned char>;
extern template class BevelRenderStageTask<unsigned short>;

} // namespace didora::bevel
