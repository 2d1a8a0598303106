#pragma once
// The final-render loops: whole images, one after another, through a
// RenderDelegate. RenderAndSaveFiles renders images the delegate loads from
// files (the standalone program's OK and command-line render, uploads);
// RenderFilesForHost renders the plug-in host's image, read and written
// through the host adapter while the render runs. Both make a fresh composite
// filter for the batch, build one RenderJob per image, run it with
// RunRenderJob, file a "FinalRender" usage report and hand the result on.
//
// Only a render that ended with 0 is handed to SaveImage; a cancelled, failed
// or out-of-memory render is never saved (an input file is never replaced
// by a partial image) and gets its own line in the error text that
// ReportErrors shows. A cancelled render ends the batch. The return value is
// the result of the last image rendered, -1 when none was (and when a batch
// is asked for while another render runs).
//
// Files and uploads render without a selection mask (the standalone host
// never reports one); host renders read the host's mask through the job.
// Needs the process-wide GeneralFilter (host adapter and dialog filter).
// Threads: UI thread; the driver's nested event loops keep the UI alive.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <boost/shared_ptr.hpp>

namespace didora {

class UsageReport;
class RenderDelegate;

class Renderer : public QObject {
public:
    explicit Renderer(QObject* parent = nullptr) : QObject(parent) {}

    /// Loads, renders and saves the images of `ids` (host adapter ids). With
    /// a size limit an image is first reduced (Lanczos-2) so that its longer
    /// side is at most the limit; images already within it are rendered as
    /// loaded.
    KWResult RenderAndSaveFiles(RenderDelegate& delegate, const QList<int>& ids);
    /// Renders the host's images of `ids` through the host adapter.
    KWResult RenderFilesForHost(RenderDelegate& delegate, const QList<int>& ids);
    /// Files the usage report of one render (group "FinalRender"): pending
    /// entries first become a report of their own; then "Result", and for a
    /// result of 0 the setting, effect, time, mask, area, depth and
    /// new-layer entries; then the report is written. `report` null: the
    /// installed one (InstalledUsageReport); without one nothing is filed.
    void ReportFinalRender(KWResult result, const QDateTime& start, const boost::shared_ptr<KWImageBuffer>& image,
                           const ParameterMap& parameters, UsageReport* report = nullptr);

    /// The error line (without line end) for a render that did not end with
    /// 0; `toFile` adds that the file was left as it was.
    static QString RenderFailureText(const QString& path, KWResult result, bool toFile);

private:
    KWResult RunBatch(RenderDelegate& delegate, const QList<int>& ids, bool forHost);
};

} // namespace didora
