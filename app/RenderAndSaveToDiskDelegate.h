#pragma once
// The render delegate for files on disk: reads each input with one ImageIO,
// writes each rendered result with ImageIO::Save to an output path made from
// the input path, collects one line of text per failed file and shows the
// lines together when the batch ends. Progress and cancellation go to the
// ProgressAbortDelegate given at construction (for example the standalone
// progress dialog).
//
// With an empty export folder and suffix every result replaces its input
// file, through a temporary file beside it: a file whose load, render or save
// failed, or whose render was cancelled, is left byte for byte as it was.
//
// The error report is a dialog when a window can be shown; without one (the
// no-window mode, tests, the offscreen platform) it goes through the
// message-box seam, which writes it to stderr; a report shown as a dialog
// is written to stderr as well.
//
// Threads: UI thread only. Lives for one batch on the stack of the code that
// starts the render.

#include "app/ArrivingRead.h"
#include "app/ImageIO.h"
#include "effects/framework/RenderDelegate.h"
#include "effects/framework/parameters/ParameterMap.h"

#include <QString>

#include <boost/shared_ptr.hpp>

#include <exception>
#include <memory>

namespace didora {

class RenderAndSaveToDiskDelegate : public RenderDelegate {
public:
    /// `progress` (not owned, may be null) receives progress and answers
    /// cancellation; it must outlive the delegate.
    RenderAndSaveToDiskDelegate(ProgressAbortDelegate* progress, const QString& exportFolder,
                                const QString& fileSuffix);
    ~RenderAndSaveToDiskDelegate() override;

    /// A file already read with `reader`: the next LoadImage of `path` takes
    /// it instead of reading the file again.
    void UseLoaded(const QString& path, const boost::shared_ptr<ImageIO>& reader);
    /// A file being read: the next BeginLoadImage of its path takes it.
    void UseArriving(const std::shared_ptr<ArrivingRead>& read);
    /// fileCount = number of paths, filesDone = 0; always goes ahead.
    bool BeginBatch(const QStringList& paths) override;
    /// Remembers the file and its parameters; reports batch progress.
    void BeginFile(int index, const QString& path, const ParameterMap& parameters) override;
    /// Reads the current file. Failures leave `image` null and append
    /// "Unable to load '<path>': <reason>\n" to `errors`. The three
    /// rectangles are the image's bounds.
    void LoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors, PixelFormat& format, Rect& filterRect,
                   Rect& imageRect, Rect& selectionRect) override;
    /// The read UseArriving gave, or a JPEG file (not one UseLoaded gave)
    /// read on a thread of its own (ArrivingRead): true once its memory is
    /// made, when its pixels need no turning. Otherwise waits for the read
    /// and returns false (LoadImage then takes what it read, or says why it
    /// failed).
    bool BeginLoadImage(boost::shared_ptr<KWImageBuffer>& image, std::shared_ptr<const SourceArrival>& arrival,
                        PixelFormat& format, Rect& filterRect, Rect& imageRect, Rect& selectionRect) override;
    /// Waits for the read BeginLoadImage began; failures append what LoadImage
    /// appends.
    void EndLoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors) override;
    /// 0: images render at their own size.
    int MaximumImageSize() override;
    /// Counts the file as done; a result of 0 is saved to OutputPathFor(the
    /// input) with the "JPEG Compression Level" preference (default 80) as
    /// quality. Failures append "Unable to save '<input path>': <reason>\n".
    /// A render in place whose pixels equal the loaded image's leaves the
    /// file untouched and says so on stderr.
    void SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result, QString& errors) override;
    /// Shows the collected lines; nothing for empty text.
    void ReportErrors(const QString& errors) override;
    /// <export folder or the input's absolute folder>/<base name><suffix>.<complete suffix>,
    /// the base name ending at the file name's first dot.
    QString OutputPathFor(const QString& path) override;

    /// True once ReportErrors was given text.
    bool ReportedErrors() const { return reportedErrors; }
    /// Files whose render is on disk: saved, or left as they were because
    /// the render changed no pixel.
    int CompletedFiles() const { return completedFiles; }

protected:
    /// Shows the report as the dialog (or through the seam without a window).
    virtual void ShowErrorReport(const QString& errors);

    QString exportFolder;
    QString fileSuffix;
    QString currentPath;
    int fileCount = 0;
    int fileIndex = 0;
    int filesDone = 0;
    boost::shared_ptr<ImageIO> imageIO;
    QString prereadPath;
    boost::shared_ptr<ImageIO> preread; ///< of UseLoaded, until LoadImage
    /// A read that failed before BeginLoadImage could return: LoadImage of
    /// `loadFailurePath` reports it.
    std::exception_ptr loadFailure;
    QString loadFailurePath;
    /// The read of UseArriving until BeginLoadImage, then the one it began
    /// until EndLoadImage.
    std::shared_ptr<ArrivingRead> arriving;
    QString outputPath;
    ParameterMap parameters;
    bool reportedErrors = false;
    int completedFiles = 0;
};

} // namespace didora
