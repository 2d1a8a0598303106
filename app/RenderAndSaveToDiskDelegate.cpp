/*
 * Carries each file of a batch from disk through a render and back to disk, collecting failures as
 * lines of text instead of letting exceptions out of the load and save steps. BeginFile fixes the
 * current path; the image then comes whole from LoadImage, or from BeginLoadImage while it is
 * still being decoded, with EndLoadImage to finish that read. Both ways leave the file's reader in
 * imageIO, which SaveImage needs for comparing and writing, so saving has to follow a completed
 * load. Reads and failures handed over in advance are tied to a path and used at most once.
 */
#include "app/RenderAndSaveToDiskDelegate.h"

#include "app/ImageIOException.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/qt/MessageBoxSeam.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace didora {

namespace {

/// Whether a modal dialog can be shown and answered here.
bool CanShowDialog()
{
    // A modal dialog needs a widget application, the GUI thread and a visible screen. Under the
    // offscreen and minimal platforms exec() would wait for an answer nobody can give.
    if (!MessageBoxSeam::IsInteractive())
        return false;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

/// Whether two buffers hold the same pixels: equal bounds, sample size,
/// channel count and every sample.
bool SamePixels(const KWImageBuffer& a, const KWImageBuffer& b)
{
    if (a.bounds != b.bounds || a.bytesPerSample != b.bytesPerSample || a.channels != b.channels)
        return false;
    if (a.bounds.IsEmpty())
        return true;
    if (!a.data || !b.data)
        return false;
    // Shared memory alone is not enough: with another row or pixel stride the same address would
    // be read as a different picture.
    if (a.data == b.data && a.rowBytes == b.rowBytes && a.pixelStep == b.pixelStep)
        return true; // the same pixels (a render that gave back its source)
    const size_t pixelBytes = static_cast<size_t>(a.channels) * static_cast<size_t>(a.bytesPerSample);
    // pixelStep counts samples, so equal step and channel count means no gaps between pixels and a
    // row can be compared in one go. With 4 channels of 2 bytes and a width of 100 that is 800
    // bytes; padding after the row is not looked at.
    const bool packed = a.pixelStep == a.channels && b.pixelStep == b.channels;
    for (int32_t y = a.bounds.top; y < a.bounds.bottom; ++y) {
        if (packed) {
            if (std::memcmp(a.SampleAddress(a.bounds.left, y), b.SampleAddress(b.bounds.left, y),
                            pixelBytes * static_cast<size_t>(a.Width())) != 0)
                return false;
            continue;
        }
        // With gaps, only the real channels count: for 3 channels at a step of 4, the fourth
        // sample may differ without making the pictures different.
        for (int32_t x = a.bounds.left; x < a.bounds.right; ++x)
            if (std::memcmp(a.SampleAddress(x, y), b.SampleAddress(x, y), pixelBytes) != 0)
                return false;
    }
    return true;
}

/// A line on stderr that does not fail the run.
void SayOnStderr(const QString& text)
{
    const QByteArray line = text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

/// The line a failed load of `path` adds to the batch's errors.
QString LoadFailureText(const QString& path, const std::exception_ptr& failure)
{
    // Rethrowing lets the catch clauses sort the stored exception by type. The pointer must not be
    // null; both callers make sure of that. Each text ends in a line break because the lines of
    // several files are joined into one report.
    try {
        std::rethrow_exception(failure);
    } catch (const ImageIOException& e) {
        return QObject::tr("Unable to load '%1': %2\n").arg(path, e.message);
    } catch (const std::bad_alloc&) {
        return QObject::tr("Unable to load '%1': Ran out of memory.\n").arg(path);
    } catch (...) {
        return QObject::tr("Unable to load '%1'. Please verify that it is a valid TIFF image.\n").arg(path);
    }
}

/// The format a loaded image renders in.
PixelFormat FormatOf(const boost::shared_ptr<KWImageBuffer>& loaded)
{
    GeneralFilter* general = GeneralFilter::Instance();
    if (general && general->hostAdapter)
        return general->hostAdapter->PixelFormatOf(loaded);
    // Without a bridge or host adapter to ask, three-sample RGB is assumed.
    return PixelFormat(ColorModelRGB, 3, false, 1, 1);
}

} // namespace

RenderAndSaveToDiskDelegate::RenderAndSaveToDiskDelegate(ProgressAbortDelegate* progress,
                                                         const QString& exportFolder_, const QString& fileSuffix_)
    : RenderDelegate(progress), exportFolder(exportFolder_), fileSuffix(fileSuffix_), imageIO(new ImageIO),
      parameters(NewParameterMap())
{
}

RenderAndSaveToDiskDelegate::~RenderAndSaveToDiskDelegate() = default;

void RenderAndSaveToDiskDelegate::UseLoaded(const QString& path, const boost::shared_ptr<ImageIO>& reader)
{
    // Kept until the next LoadImage, which takes it if the path matches and drops it otherwise.
    prereadPath = path;
    preread = reader;
}

bool RenderAndSaveToDiskDelegate::BeginBatch(const QStringList& paths)
{
    fileCount = paths.size();
    filesDone = 0;
    return true;
}

void RenderAndSaveToDiskDelegate::BeginFile(int index, const QString& path, const ParameterMap& parameters_)
{
    fileIndex = index;
    currentPath = path;
    // Progress counts finished files, not the index: with 1 of 4 done it is 0.25. An empty batch
    // gives 0 instead of dividing by zero.
    SetBatchProgress(fileCount > 0 ? static_cast<double>(filesDone) / static_cast<double>(fileCount) : 0.0);
    parameters = parameters_;
}

void RenderAndSaveToDiskDelegate::LoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors,
                                            PixelFormat& format, Rect& filterRect, Rect& imageRect,
                                            Rect& selectionRect)
{
    // The results are cleared first, so after a failure the caller finds a null image and empty
    // rectangles, not those of the previous file.
    image.reset();
    format = PixelFormat(ColorModelUnspecified, 0, false, 1, 1);
    format.samplesPerPixel = 0;
    filterRect = imageRect = selectionRect = Rect();
    boost::shared_ptr<ImageIO> read;
    if (preread && prereadPath == currentPath)
        read.swap(preread);
    // Dropped even when it was meant for another path, so its pixels are not held in memory
    // through the batch.
    preread.reset();
    std::exception_ptr failed;
    // A failure that BeginLoadImage met for this file is reported without reading the file again.
    // It is rethrown inside the try block below so that it takes the same way into the error text
    // as a fresh one.
    if (loadFailure && loadFailurePath == currentPath)
        failed = loadFailure;
    loadFailure = nullptr;
    try {
        if (failed)
            std::rethrow_exception(failed);
        if (read && read->image) {
            imageIO = read;
        } else {
            // A reader that arrived without an image is not loaded into again; otherwise the
            // reader of the previous file is reused.
            if (!imageIO || imageIO == read)
                imageIO.reset(new ImageIO);
            imageIO->Load(currentPath);
        }
        boost::shared_ptr<KWImageBuffer> loaded = imageIO->image;
        if (!loaded)
            throw ImageIOException(ImageIOException::IoError);
        format = FormatOf(loaded);
        filterRect = imageRect = selectionRect = loaded->bounds;
        // Set last, so an exception in any step above leaves the image null.
        image = loaded;
    } catch (...) {
        errors += LoadFailureText(currentPath, std::current_exception());
    }
}

void RenderAndSaveToDiskDelegate::UseArriving(const std::shared_ptr<ArrivingRead>& read)
{
    arriving = read;
}

bool RenderAndSaveToDiskDelegate::BeginLoadImage(boost::shared_ptr<KWImageBuffer>& image,
                                                 std::shared_ptr<const SourceArrival>& arrival, PixelFormat& format,
                                                 Rect& filterRect, Rect& imageRect, Rect& selectionRect)
{
    std::shared_ptr<ArrivingRead> read;
    // From here the member is empty; it is filled again only if a load really begins, so
    // EndLoadImage cannot pick up a read for another file.
    read.swap(arriving);
    if (!read || read->Path() != currentPath) {
        read.reset();
        // False sends the caller to LoadImage. That is the way for a file already read in advance
        // and for every format but JPEG.
        if ((preread && prereadPath == currentPath) || ImageIO::FormatForPath(currentPath) != ImageIO::FormatJpeg)
            return false;
        try {
            read = std::make_shared<ArrivingRead>(currentPath);
        } catch (const std::system_error&) {
            return false; // no thread: LoadImage reads the file here
        }
    }
    if (!read->Coming()) {
        // The read ended before its pixels were decoded (it failed, or they
        // were turned upright): LoadImage takes what it read.
        std::exception_ptr failure;
        const boost::shared_ptr<ImageIO> reader = read->Finish(failure);
        if (failure) {
            // Stored with its path for LoadImage, which adds the error line; this method has no
            // error text to write to.
            loadFailure = failure;
            loadFailurePath = currentPath;
        } else {
            preread = reader;
            prereadPath = currentPath;
        }
        return false;
    }
    // The buffer is handed out while its rows may still be coming in; arrival goes with it so that
    // the caller can follow them. Until EndLoadImage runs, imageIO still belongs to an earlier
    // load.
    image = read->Coming();
    arrival = read->Arrival();
    format = FormatOf(image);
    filterRect = imageRect = selectionRect = image->bounds;
    arriving = std::move(read);
    return true;
}

void RenderAndSaveToDiskDelegate::EndLoadImage(boost::shared_ptr<KWImageBuffer>& image, QString& errors)
{
    // Filled again only if the read ends well, so a null image afterwards means there is nothing
    // to save.
    image.reset();
    std::shared_ptr<ArrivingRead> read;
    read.swap(arriving);
    if (!read)
        return;
    std::exception_ptr failure;
    const boost::shared_ptr<ImageIO> reader = read->Finish(failure);
    // The finished reader must hold the very buffer that BeginLoadImage gave out, since the render
    // worked from that one. A missing or different image counts as an IoError even when no
    // exception was recorded.
    if (!failure && reader && reader->image && reader->image == read->Coming()) {
        imageIO = reader;
        image = reader->image;
        return;
    }
    errors += LoadFailureText(currentPath,
                              failure ? failure : std::make_exception_ptr(ImageIOException(ImageIOException::IoError)));
}

int RenderAndSaveToDiskDelegate::MaximumImageSize()
{
    return 0;
}

void RenderAndSaveToDiskDelegate::SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result,
                                            QString& errors)
{
    // Failed files count here too, so progress reaches 1.0 at the end of the batch; completedFiles
    // counts only those written or deliberately left alone.
    filesDone += 1;
    SetBatchProgress(fileCount > 0 ? static_cast<double>(filesDone) / static_cast<double>(fileCount) : 0.0);
    if (result.Code() != KWResult::Done)
        return;
    try {
        outputPath = OutputPathFor(currentPath);
        // A render that changed no pixel would only lose quality in a new
        // encoding: a file rendered in place keeps its bytes.
        if (image && imageIO->image &&
            QFileInfo(outputPath).absoluteFilePath() == QFileInfo(currentPath).absoluteFilePath() &&
            SamePixels(*image, *imageIO->image)) {
            SayOnStderr(QObject::tr("'%1' is left as it was: the render changed no pixel of it.").arg(currentPath));
            completedFiles += 1;
            return;
        }
        const QSettings settings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
        // The setting is a percentage and Save takes a fraction: the default of 80 becomes 0.8.
        const float quality = settings.value(PreferenceKeys::JpegCompressionLevel, 80).toFloat() * 0.01f;
        imageIO->Save(currentPath, outputPath, parameters, image, quality);
        completedFiles += 1;
    } catch (const ImageIOException& e) {
        errors += QObject::tr("Unable to save '%1': %2\n").arg(currentPath, e.message);
    } catch (const std::bad_alloc&) {
        errors += QObject::tr("Unable to save '%1': Ran out of memory.\n").arg(currentPath);
    } catch (...) {
        errors += QObject::tr("Unable to save '%1'. Please verify that it is a valid TIFF image.\n").arg(currentPath);
    }
}

void RenderAndSaveToDiskDelegate::ReportErrors(const QString& errors)
{
    if (errors.isEmpty())
        return;
    reportedErrors = true;
    // The reason also goes to stderr when a dialog shows it: a dialog closed
    // at once by a key still held leaves the failed run explained.
    if (CanShowDialog()) {
        const QByteArray text = errors.toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        std::fflush(stderr);
    }
    ShowErrorReport(errors);
}

void RenderAndSaveToDiskDelegate::ShowErrorReport(const QString& errors)
{
    // The message box gets the text without its final line break, which the report lines carry
    // only for joining.
    if (!CanShowDialog()) {
        MessageBoxRequest request;
        request.title = QStringLiteral("Didora");
        request.text = errors.endsWith(QLatin1Char('\n')) ? errors.left(errors.size() - 1) : errors;
        request.icon = QMessageBox::Critical;
        request.buttons = QMessageBox::Ok;
        MessageBoxSeam::Show(request);
        return;
    }
    // The hints ask for a title bar and system menu but no close button.
    QDialog dialog(QApplication::activeWindow(),
                   Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    dialog.setWindowTitle(QStringLiteral("Didora"));
    // The child widgets belong to the dialog and go with it when it leaves the stack.
    auto* layout = new QVBoxLayout(&dialog);
    auto* ok = new QPushButton(QObject::tr("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OKButton"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    // A scrolling field, because a long batch can collect more lines than a message box would fit.
    auto* text = new QPlainTextEdit(errors, &dialog);
    text->setReadOnly(true);
    text->setMinimumWidth(450);
    layout->addWidget(text);
    dialog.exec();
}

QString RenderAndSaveToDiskDelegate::OutputPathFor(const QString& path)
{
    const QFileInfo input(path);
    const QString folder = exportFolder.isEmpty() ? input.absolutePath() : exportFolder;
    // The suffix goes in before the first dot of the name: "a.b.tif" with "_x" becomes
    // "a_x.b.tif". With no export folder and no suffix the result is the input path itself, the
    // in-place case that SaveImage tests for.
    return folder + QLatin1Char('/') + input.baseName() + fileSuffix + QLatin1Char('.') + input.completeSuffix();
}

} // namespace didora
