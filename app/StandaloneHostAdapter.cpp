/*
 * Keeps an ordered list of image files and makes one at a time current, reading its pixels on the
 * spot or on a single worker. AddFiles fills the list, and SetCurrentImage then picks the route: a
 * direct read sets the reader and pixels before it returns, while StartBackgroundLoad leaves them
 * empty until FinishBackgroundLoad runs on the adapter's thread. Both routes raise loadGeneration,
 * so that a late result can be recognised and dropped. A file that fails to load goes out through
 * RemoveImages, which tells listeners by signal. The host questions at the end get fixed answers,
 * apart from the launching program's name.
 */
#include "app/StandaloneHostAdapter.h"

#include "app/HostApplicationInfo.h"
#include "app/ImageIOException.h"
#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "image/core/RandomGenerator.h"
#include "image/qt/MessageBoxSeam.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

namespace didora {

namespace {

/// Reads `path` into `reader`; the message of a failure, empty on success.
QString ReadImageFile(ImageIO& reader, const QString& path)
{
    // No exception leaves this function, so the direct read and the worker can both report a
    // failure as plain text.
    try {
        reader.Load(path);
        return QString();
    } catch (const ImageIOException& e) {
        // Both texts go in with one arg call: with two chained calls, a path containing '%2' would
        // have the message put into it.
        return StandaloneHostAdapter::tr("Unable to load '%1': %2").arg(path, e.message);
    } catch (const std::bad_alloc&) {
        return StandaloneHostAdapter::tr("Unable to load '%1': Ran out of memory.").arg(path);
    } catch (...) {
        return StandaloneHostAdapter::tr("Unable to load '%1'. Please verify that it is a valid TIFF image.").arg(path);
    }
}

} // namespace

StandaloneHostAdapter::StandaloneHostAdapter()
{
    // With one thread, reads queue up one after another. An outdated read still runs to its end;
    // only its result is dropped.
    loadPool.setMaxThreadCount(1);
    connect(&pyramid, &ImagePyramid::PyramidCompleted, this, &StandaloneHostAdapter::PyramidCompleted);
    DetectHostApplication();
}

StandaloneHostAdapter::~StandaloneHostAdapter()
{
    // The body runs before any member is destroyed. The pool's destructor then waits for a running
    // read, whose job holds only its reader and path and never touches the adapter.
    pyramid.Clear();
}

void StandaloneHostAdapter::ShowWarning(const QString& text)
{
    MessageBoxRequest request;
    GeneralFilter* bridge = GeneralFilter::Instance();
    request.title = bridge && bridge->filter ? bridge->filter->InternalName() : QStringLiteral("Didora");
    request.text = text;
    request.icon = QMessageBox::Warning;
    request.buttons = QMessageBox::Ok;
    MessageBoxSeam::Show(request);
}

QString StandaloneHostAdapter::ImageName()
{
    if (currentImageIO)
        return currentImageIO->fileName;
    // During a background read there is no reader yet, so the name noted by StartBackgroundLoad
    // stands in.
    return loadingId >= 0 ? loadingName : QString();
}

bool StandaloneHostAdapter::HasMultipleImages()
{
    return images.size() > 1;
}

int StandaloneHostAdapter::ImageCount()
{
    return static_cast<int>(images.size());
}

int StandaloneHostAdapter::CurrentImageId()
{
    return currentId;
}

QList<int> StandaloneHostAdapter::ImageIds()
{
    QList<int> ids;
    // The map is sorted by id and ids only grow, so this is the order in which the files were
    // added.
    for (const auto& entry : images)
        ids.append(entry.first);
    return ids;
}

QString StandaloneHostAdapter::ImagePath(int id)
{
    const auto it = images.find(id);
    return it == images.end() ? QString() : it->second.filePath;
}

ParameterMap StandaloneHostAdapter::ImageParameters(int id)
{
    const auto it = images.find(id);
    if (it != images.end())
        return it->second.parameterMap;
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? bridge->currentParameters : ParameterMap();
}

void StandaloneHostAdapter::SetImageParameters(int id, const ParameterMap& parameters)
{
    const auto it = images.find(id);
    if (it != images.end())
        it->second.parameterMap = parameters;
}

int StandaloneHostAdapter::ImageState(int id)
{
    const auto it = images.find(id);
    return it == images.end() ? 0 : it->second.state;
}

void StandaloneHostAdapter::AddFiles(const QStringList& paths)
{
    RandomGenerator random;
    QList<int> added;
    for (const QString& path : paths) {
        ImageEntry entry;
        entry.filePath = path;
        entry.parameterMap.clear(); // a new image has no settings of its own
        entry.state = random.NextInt(2147483647);
        // nextId never goes back: after adding 0, 1, 2 and removing 2, the next file gets 3, so an
        // old id cannot come to mean another file.
        images[nextId] = entry;
        added.append(nextId);
        ++nextId;
    }
    emit FilesAdded(added);
}

void StandaloneHostAdapter::RemoveImages(const QList<int>& ids)
{
    QList<int> removed;
    for (int id : ids) {
        // erase returns 0 for an unknown or repeated id: with 2 present and 9 absent, the list 2,
        // 2, 9 reports just 2. The signal follows once all are erased, so listeners see the final
        // list.
        if (images.erase(id) > 0)
            removed.append(id);
    }
    if (!removed.isEmpty())
        emit FilesRemoved(removed);
}

bool StandaloneHostAdapter::SetCurrentImage(int id, bool interactive)
{
    if (images.count(id) == 0)
        return false;
    // Whatever a background read brings now belongs to no current image.
    ++loadGeneration;
    loadingId = -1;
    if (interactive && backgroundLoading) {
        StartBackgroundLoad(id);
        return true;
    }
    // A file that cannot be read leaves the list and the first remaining
    // image is tried in its place, until one loads or none is left.
    for (int candidate = id;;) {
        // operator[] would insert an empty entry for a missing id; the check at the top and the
        // choice from begin() below keep the candidate present.
        const QString path = images[candidate].filePath;
        boost::shared_ptr<ImageIO> reader(new ImageIO);
        const QString failure = ReadImageFile(*reader, path);
        if (!failure.isEmpty()) {
            RemoveImages(QList<int>() << candidate);
            if (interactive)
                ShowWarning(failure);
            else
                loadFailures << failure;
        }
        // This is the success test: a failed candidate has just been erased by RemoveImages. With
        // ids 0, 1, 2 and an unreadable 1, the entry goes and the next pass tries 0.
        if (images.count(candidate) > 0) {
            currentId = candidate;
            DestroyImagePyramid();
            currentImageIO = reader;
            currentImage = reader->image;
            if (interactive) {
                MakeDisplayImage();
                BuildImagePyramid();
            }
            return true;
        }
        if (images.empty()) {
            // quit only asks the event loop to end and then returns, so the caller still gets
            // false.
            QCoreApplication::quit();
            return false;
        }
        candidate = images.begin()->first;
    }
}

void StandaloneHostAdapter::SetCurrentImageRead(int id, const boost::shared_ptr<ImageIO>& reader)
{
    if (images.count(id) == 0)
        return;
    // Also makes a background read still under way outdated, so that it cannot replace this reader
    // later.
    ++loadGeneration;
    loadingId = -1;
    currentId = id;
    DestroyImagePyramid();
    currentImageIO = reader;
    currentImage = reader ? reader->image : boost::shared_ptr<KWImageBuffer>();
}

void StandaloneHostAdapter::StartBackgroundLoad(int id)
{
    const quint64 generation = ++loadGeneration;
    const QString path = images[id].filePath;
    currentId = id;
    DestroyImagePyramid();
    currentImageIO.reset();
    currentImage.reset();
    displayImage.reset();
    loadingId = id;
    loadingName = QFileInfo(path).fileName();
    // Made here, so that the reader belongs to this thread; only its Load
    // runs on the worker.
    const boost::shared_ptr<ImageIO> reader(new ImageIO);
    auto* watcher = new QFutureWatcher<LoadOutcome>(this);
    // Connected before setFuture, so that even a very quick read cannot finish unnoticed. The
    // adapter is the context object, so the lambda runs on its thread and not at all once it is
    // gone. Both lambdas hold the reader, which keeps it alive until the later one lets go.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, id, reader] {
        watcher->deleteLater();
        FinishBackgroundLoad(generation, id, reader, watcher->result());
    });
    // The display picture and the pyramid's levels are made here too, right
    // after the read: the window may be busy (being built) when the pixels
    // arrive, and then only takes what is made.
    watcher->setFuture(QtConcurrent::run(&loadPool, [reader, path] {
        LoadOutcome outcome;
        outcome.failure = ReadImageFile(*reader, path);
        if (!outcome.failure.isEmpty())
            return outcome;
        try {
            outcome.display = DisplayPictureOf(reader->image);
            outcome.levels = ImagePyramid::MakeLevels(outcome.display);
        } catch (...) {
            // Made on the window's thread instead, where a shortage is told.
            outcome.display.reset();
            // Both are emptied together and the failure text stays empty: the file still counts as
            // read, and FinishBackgroundLoad sees that it must build the picture and levels
            // itself.
            outcome.levels.clear();
        }
        return outcome;
    }));
}

void StandaloneHostAdapter::FinishBackgroundLoad(quint64 generation, int id, const boost::shared_ptr<ImageIO>& reader,
                                                 const LoadOutcome& outcome)
{
    if (generation != loadGeneration)
        return; // another image was made current meanwhile
    loadingId = -1;
    const QString& failure = outcome.failure;
    // The image may have been removed while its file was being read; a good read is then discarded
    // without a warning and the first remaining image is chosen below.
    if (failure.isEmpty() && images.count(id) > 0) {
        currentImageIO = reader;
        currentImage = reader->image;
        if (outcome.display && !outcome.levels.empty()) {
            displayImage = outcome.display;
            pyramid.Adopt(outcome.levels);
        } else {
            MakeDisplayImage();
            BuildImagePyramid();
        }
        // Emitted last, so that listeners find the pixels and display image in place and loadingId
        // back at -1.
        emit imageLoaded(id);
        return;
    }
    if (!failure.isEmpty()) {
        RemoveImages(QList<int>() << id);
        ShowWarning(failure);
    }
    // As a reading on the spot does: the first remaining image in its place,
    // or the end of the program when none is left.
    if (images.empty()) {
        currentId = -1;
        QCoreApplication::quit();
        return;
    }
    // With background loading on, this starts another worker read, so a run of unreadable files is
    // worked off one finished read at a time.
    SetCurrentImage(images.begin()->first, true);
}

boost::shared_ptr<ImageIO> StandaloneHostAdapter::TakeCurrentImageIO()
{
    boost::shared_ptr<ImageIO> taken;
    taken.swap(currentImageIO);
    // currentImage shares the reader's pixels; left set, it would keep them in memory after the
    // caller has dropped the reader. currentId stays as it is.
    currentImage.reset();
    displayImage.reset();
    return taken;
}

QStringList StandaloneHostAdapter::TakeLoadFailures()
{
    QStringList taken;
    taken.swap(loadFailures);
    return taken;
}

boost::shared_ptr<KWImageBuffer> StandaloneHostAdapter::LoadImageFile(int id, PixelFormat& format)
{
    boost::shared_ptr<KWImageBuffer> result;
    const auto it = images.find(id);
    if (it == images.end())
        return result;
    const QString path = it->second.filePath;
    QString failure;
    try {
        ImageIO reader;
        reader.Load(path);
        // The shared pointer keeps the pixels alive when the local reader goes at the end of the
        // block.
        result = reader.image;
    } catch (const ImageIOException& e) {
        failure = tr("Unable to load '%1': %2").arg(path, e.message);
    } catch (...) {
        failure = tr("Unable to load '%1'").arg(path);
    }
    // A read that ends without an exception but yields no image is a failure too, with the general
    // message. `format` is written only on success.
    if (!failure.isEmpty() || !result) {
        RemoveImages(QList<int>() << id);
        ShowWarning(failure.isEmpty() ? tr("Unable to load '%1'").arg(path) : failure);
        return boost::shared_ptr<KWImageBuffer>();
    }
    format = PixelFormatOf(result);
    return result;
}

void StandaloneHostAdapter::onOK()
{
    // Asks for the whole list, in id order, and not just for the current image.
    emit RenderFiles(ImageIds());
}

void StandaloneHostAdapter::onCancel() {}

void StandaloneHostAdapter::onFinishedRendering(int ImageID, int result)
{
    Q_UNUSED(ImageID);
    Q_UNUSED(result);
}

void StandaloneHostAdapter::DetectHostApplication()
{
    // Goes from the parent process's id to its executable's path and from there to a name. The
    // constructor does this once; HostApplicationName then returns the stored text.
    hostName = HostNameForExecutable(ProcessExecutablePath(ParentProcessId()));
}

QString StandaloneHostAdapter::HostApplicationName()
{
    return hostName;
}

bool StandaloneHostAdapter::IsImageFlagged(int)
{
    // The id is not looked up, so an unknown one gets the same answer.
    return false;
}

bool StandaloneHostAdapter::IsStandalone()
{
    return true;
}

bool StandaloneHostAdapter::HostFlag44()
{
    return false;
}

bool StandaloneHostAdapter::ImageCameWithSetting(int)
{
    return false;
}

bool StandaloneHostAdapter::IsInSmartLayer()
{
    return false;
}

bool StandaloneHostAdapter::IsPlayedBackInAction()
{
    return false;
}

bool StandaloneHostAdapter::HasSelection()
{
    // Matches the rule that everything counts as selected: there is no selection to report,
    // whichever image is current.
    return false;
}

bool StandaloneHostAdapter::ApplyFlag()
{
    return false;
}

bool StandaloneHostAdapter::SessionActive()
{
    // Holds from construction on, even with an empty list or while a file is still being read.
    return true;
}

bool StandaloneHostAdapter::CanOutputOnNewLayer()
{
    return false;
}

bool StandaloneHostAdapter::UsesLayerTransparency()
{
    return false;
}

bool StandaloneHostAdapter::HostFlag31()
{
    return true;
}

} // namespace didora
