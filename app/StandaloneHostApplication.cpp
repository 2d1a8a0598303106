#include "app/StandaloneHostApplication.h"

#include "image/qt/MessageBoxSeam.h"

#include <QTimer>

namespace didora {

StandaloneHostApplication::StandaloneHostApplication(int& argc, char** argv) : BaseGraphicsApplication(argc, argv)
{
    QTimer::singleShot(0, this, &StandaloneHostApplication::Start);
}

StandaloneHostApplication::~StandaloneHostApplication() = default;

void StandaloneHostApplication::Start()
{
    MessageBoxRequest request;
    request.title = QStringLiteral("Didora");
    request.text = tr("This build of %1 cannot open the effect dialog or serve the filter plug-in.")
                       .arg(ProductFolderName());
    request.icon = QMessageBox::Critical;
    request.buttons = QMessageBox::Ok;
    MessageBoxSeam::Show(request);
    exit(1);
}

} // namespace didora
