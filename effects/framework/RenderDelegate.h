#pragma once
// Where the images of a final render come from and where the results go:
// the render-and-save-to-disk delegate of the standalone program, the remote
// delegate of the render server and the upload dialog implement it. It is
// also the render's progress and cancel interface; the delegates of this
// system forward those three calls to a ProgressAbortDelegate they wrap.
//
// Threads: UI thread only.

#include "effects/framework/ProgressAbortDelegate.h"
#include "effects/framework/core/SourceArrival.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWImageBuffer.h"
#include "image/core/KWResult.h"
#include "image/core/PixelFormat.h"
#include "image/core/Rect.h"

#include <QString>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include <memory>

namespace didora {

class RenderDelegate : public ProgressAbortDelegate {
public:
    explicit RenderDelegate(ProgressAbortDelegate* wrappedDelegate = nullptr) : wrapped(wrappedDelegate) {}
    ~RenderDelegate() override = default;

    /// The wrapped delegate's answer; false without one.
    bool IsAborted() override { return wrapped ? wrapped->IsAborted() : false; }
    /// Forwarded to the wrapped delegate; nothing without one.
    void SetProgress(double fraction) override
    {
        if (wrapped)
            wrapped->SetProgress(fraction);
    }
    void SetBatchProgress(double fraction) override
    {
        if (wrapped)
            wrapped->SetBatchProgress(fraction);
    }

    /// Prepares the batch of these image paths; false: the batch is not run.
    virtual bool BeginBatch(const QStringList& paths) = 0;
    /// Image `index` of the batch starts.
    virtual void BeginFile(int index, const QString& path, const ParameterMap& parameters) = 0;
    /// Loads the image (8 or 16 bits per sample) with its format and its
    /// filter, image and selection rectangles; a null image means the load
    /// failed and a line was appended to `errors`.
    virtual void LoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors, PixelFormat& format,
                           Rect& filterRect, Rect& imageRect, Rect& selectionRect) = 0;
    /// Begins loading the current image and returns as soon as its size and
    /// memory are known, with its pixels still being decoded on another
    /// thread: `image` is the memory they fill, `arrival` says when they are
    /// all there (a render may begin at once, see RenderJob::sourceArrival);
    /// the format and rectangles are those LoadImage gives. EndLoadImage
    /// must follow a true return. False (the default) when the delegate
    /// cannot do so for this image: LoadImage then loads it, taking over
    /// whatever was read meanwhile.
    virtual bool BeginLoadImage(boost::shared_ptr<KWImageBuffer>& image, std::shared_ptr<const SourceArrival>& arrival,
                                PixelFormat& format, Rect& filterRect, Rect& imageRect, Rect& selectionRect)
    {
        (void)image;
        (void)arrival;
        (void)format;
        (void)filterRect;
        (void)imageRect;
        (void)selectionRect;
        return false;
    }
    /// Ends the load BeginLoadImage began: waits for it, then `image` is the
    /// loaded image (the memory BeginLoadImage gave, now filled), or null
    /// when the load failed; a line was then appended to `errors`, as
    /// LoadImage appends it.
    virtual void EndLoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors)
    {
        (void)errors;
        image.reset();
    }
    /// At least 1: the longest side to render, in pixels (images are only
    /// ever made smaller); 0: the loaded size.
    virtual int MaximumImageSize() = 0;
    /// Delivers one finished result. The loops hand over only renders that
    /// ended with 0; `image` is null for renders written through the host.
    virtual void SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result, QString& errors) = 0;
    /// Shows what went wrong in the batch (called also with empty text).
    virtual void ReportErrors(const QString& errors) = 0;
    /// Where the delegate saves the result of an input path.
    virtual QString OutputPathFor(const QString& path) = 0;

    /// The progress and cancel interface behind this delegate; not owned.
    ProgressAbortDelegate* wrapped = nullptr;
};

} // namespace didora
