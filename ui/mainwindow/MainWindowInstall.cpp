/*
 * Fills a set of callbacks that create, show and query a FilterWindow and hands it to
 * InstallFilterWindow. The lambdas capture nothing and no widget is made here: a window comes into
 * being when create is called, and the other callbacks get theirs as an argument.
 */
#include "ui/mainwindow/MainWindowInstall.h"

#include "app/FilterWindowAccess.h"
#include "ui/mainwindow/DidoraUI.h"

namespace didora {

void InstallMainWindow()
{
    FilterWindowOperations operations;
    // The program opens the product window; the plain one serves tests and
    // hosts that ask for it.
    operations.create = [](QWidget* parent, bool plain) {
        // Both branches must have the same pointer type for the conditional operator. The shared
        // pointer still deletes a DidoraUI as what it is, because it remembers the type it was
        // built from.
        return plain ? boost::shared_ptr<FilterWindow>(new FilterWindow(parent))
                     : boost::shared_ptr<FilterWindow>(new DidoraUI(parent));
    };
    operations.connectClosed = [](const boost::shared_ptr<FilterWindow>& window, QObject* context,
                                  std::function<void()> closed) {
        // The connection holds a plain pointer, so it does not keep the window alive, and it ends
        // when the window or the context is destroyed.
        QObject::connect(window.get(), &FilterWindow::mainWindowClosed, context, std::move(closed));
    };
    operations.prepareAndShow = [](const boost::shared_ptr<FilterWindow>& window) {
        window->PrepareForShow();
        window->show();
    };
    operations.activate = [](const boost::shared_ptr<FilterWindow>& window) { window->activateWindow(); };
    operations.isVisible = [](const boost::shared_ptr<FilterWindow>& window) { return window->isVisible(); };
    operations.isCanceled = [](const boost::shared_ptr<FilterWindow>& window) { return window->Cancelled() != 0; };
    operations.takeHistoryEntry = [](const boost::shared_ptr<FilterWindow>& window) {
        return window->TakeHistoryEntry();
    };
    operations.startFromCurrentSetting = [](const boost::shared_ptr<FilterWindow>& window) {
        window->StartFromCurrentSetting();
    };
    InstallFilterWindow(operations);
}

} // namespace didora
