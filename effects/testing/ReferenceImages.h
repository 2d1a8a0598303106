#pragma once
// Reference images: small renders of an effect's factory presets, stored as
// PNG files under the effect's tests/data/ and compared with every test run.
//
// A reference file describes itself: PNG text entries name the effect (its
// internal name), the preset file (below the effect's factory preset folder,
// without ".f1s"), the sample size (1 or 2 bytes), whether the layer's
// transparency was the shape, and the picture size. The
// render is always RenderReference's, so the file, the effect's presets and
// this code say everything needed to render it again. Files are written only
// by the explicit tool (effects/testing/tools, scripts/update-reference-images.sh),
// never by a test; a failing comparison writes the actual image beside the
// reference as "<name>.actual.png" for people to look at.
//
// 8-bit renders are stored as 8-bit RGBA, 16-bit renders (0..32768) as 16-bit
// RGBA scaled to 0..65535 (round(v x 65535 / 32768), which reads back exactly).
//
// Threads: main thread of a test or tool (renders run the tile drivers).

#include "effects/framework/parameters/ParameterMap.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/KWImageBuffer.h"

#include <QString>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

namespace didora {

class Filter;

/// What a reference file holds besides its pixels.
struct ReferenceImageInfo {
    QString effect; ///< the effect's internal name ("BrickWall", "Fur")
    QString preset; ///< preset file name without ".f1s" ("Walls__Glazed Stack Tiles")
    int32_t bytesPerSample = 1;
    /// The picture's alpha is the shape (the host's layer transparency)
    /// instead of a separate selection mask.
    bool layerTransparency = false;
    int32_t width = 84;
    int32_t height = 63;
};

/// The largest differences a render may have against its reference: at most
/// `maxDifference` levels in any sample and differing samples no more than
/// `maxDifferingFraction` of all. One level absorbs rounding that differs
/// between processors' variants of the maths library; a change of any
/// kernel constant moves far more samples than the fraction allows.
struct ReferenceTolerance {
    int64_t maxDifference = 1;
    double maxDifferingFraction = 0.002;
};

/// The render a reference holds: `parameters` with `filter` on the RGBA test
/// picture of `info` (MakeTestImage, seed 11) at its sample size, through an
/// elliptic selection inset by an eighth of each side (feather 4), in two
/// cells and the pipeline's own chunks. With `layerTransparency` the picture's
/// alpha is that ellipse (zero outside it) and is the shape.
RenderTestResult RenderReference(const boost::shared_ptr<Filter>& filter, const ParameterMap& parameters,
                                 const ReferenceImageInfo& info);

/// Writes `image` (4 channels, 1 or 2 bytes per sample) with `info` as a PNG
/// file. False with `error` set when it cannot.
bool WriteReferenceImage(const QString& path, const KWImageBuffer& image, const ReferenceImageInfo& info,
                         QString* error = nullptr);

/// Reads a reference file; null with `error` set when it is missing, is no
/// 4-channel PNG or lacks its description.
boost::shared_ptr<KWImageBuffer> ReadReferenceImage(const QString& path, ReferenceImageInfo& info,
                                                    QString* error = nullptr);

/// Every reference file below `sourceRoot`: effects/*/tests/data/*.png,
/// without the ".actual.png" files failures leave, sorted.
QStringList ReferenceImageFiles(const QString& sourceRoot);

/// The name a reference of `info` gets in its folder: "<preset>.8bit.png" or
/// "<preset>.16bit.png", "<preset>.layer.8bit.png" with layerTransparency.
QString ReferenceFileName(const ReferenceImageInfo& info);

/// "<reference>.actual.png" beside a reference file.
QString ActualImagePath(const QString& referencePath);

/// True when `comparison` lies within `tolerance` for an image of `samples` samples.
bool WithinTolerance(const ImageComparison& comparison, int64_t samples, const ReferenceTolerance& tolerance);

} // namespace didora
