#pragma once
// The render delegate of the render server: the rendered pixels reach the
// plug-in tile by tile through the host adapter while the render runs, so
// nothing is loaded, saved or reported here; only progress and cancellation
// are forwarded (to the remote host adapter).

#include "app/RenderAndSaveToDiskDelegate.h"

namespace didora {

class RemoteRenderDelegate : public RenderAndSaveToDiskDelegate {
public:
    RemoteRenderDelegate(ProgressAbortDelegate* progress, const QString& exportFolder, const QString& fileSuffix);

    /// Accepts every batch; records nothing.
    bool BeginBatch(const QStringList& paths) override;
    /// Nothing.
    void BeginFile(int index, const QString& path, const ParameterMap& parameters) override;
    /// Saves nothing: counts the image and reports count / total as batch
    /// progress (the total is never recorded, as the adapter ignores it).
    void SaveImage(const boost::shared_ptr<KWImageBuffer>& image, KWResult result, QString& errors) override;
    /// Nothing.
    void ReportErrors(const QString& errors) override;
};

} // namespace didora
