/*
 * Overrides the batch steps of the disk-saving delegate so that they touch no file: a finished
 * image only raises a counter and the progress derived from it.
 */
#include "app/remote/RemoteRenderDelegate.h"

namespace didora {

RemoteRenderDelegate::RemoteRenderDelegate(ProgressAbortDelegate* progress, const QString& exportFolder,
                                           const QString& fileSuffix)
    : RenderAndSaveToDiskDelegate(progress, exportFolder, fileSuffix)
{
}

bool RemoteRenderDelegate::BeginBatch(const QStringList&)
{
    return true;
}

void RemoteRenderDelegate::BeginFile(int, const QString&, const ParameterMap&) {}

void RemoteRenderDelegate::SaveImage(const boost::shared_ptr<KWImageBuffer>&, KWResult, QString&)
{
    ++filesDone;
    // With fileCount at 0 the guard avoids a division by zero and reports 0.0.
    SetBatchProgress(fileCount > 0 ? static_cast<double>(filesDone) / fileCount : 0.0);
}

void RemoteRenderDelegate::ReportErrors(const QString&) {}

} // namespace didora
