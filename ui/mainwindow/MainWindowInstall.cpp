#include "ui/mainwindow/MainWindowInstall.h"

#include "app/FilterWindowAccess.h"
#include "ui/mainwindow/FilterWindow.h"

namespace didora {

void InstallMainWindow()
{
    FilterWindowOperations operations;
    // The product window comes with the effect panels; until then both kinds
    // of window are the plain one.
    operations.create = [](QWidget* parent, bool) { return boost::shared_ptr<FilterWindow>(new FilterWindow(parent)); };
    operations.connectClosed = [](const boost::shared_ptr<FilterWindow>& window, QObject* receiver,
                                  const char* member) {
        QObject::connect(window.get(), SIGNAL(mainWindowClosed()), receiver, member);
    };
    operations.prepareAndShow = [](const boost::shared_ptr<FilterWindow>& window) {
        window->PrepareForShow();
        window->show();
    };
    operations.isVisible = [](const boost::shared_ptr<FilterWindow>& window) { return window->isVisible(); };
    operations.isCanceled = [](const boost::shared_ptr<FilterWindow>& window) { return window->Cancelled() != 0; };
    InstallFilterWindow(operations);
}

} // namespace didora
