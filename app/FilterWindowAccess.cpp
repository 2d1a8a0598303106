#include "app/FilterWindowAccess.h"

#if __has_include("ui/mainwindow/FilterWindow.h")
#include "ui/mainwindow/FilterWindow.h"
#define DIDORA_HAS_FILTER_WINDOW 1
#else
#define DIDORA_HAS_FILTER_WINDOW 0
#endif

namespace didora {

#if DIDORA_HAS_FILTER_WINDOW

void FilterWindowAccess::ConnectClosed(const boost::shared_ptr<FilterWindow>& window, QObject* receiver,
                                       const char* member)
{
    if (window)
        QObject::connect(window.get(), SIGNAL(mainWindowClosed()), receiver, member);
}

void FilterWindowAccess::PrepareAndShow(const boost::shared_ptr<FilterWindow>& window)
{
    if (!window)
        return;
    window->PrepareForShow();
    window->show();
}

bool FilterWindowAccess::IsVisible(const boost::shared_ptr<FilterWindow>& window)
{
    return window && window->isVisible();
}

bool FilterWindowAccess::IsCanceled(const boost::shared_ptr<FilterWindow>& window)
{
    return !window || window->canceled;
}

bool FilterWindowAccess::Available()
{
    return true;
}

#else

// Without the user interface no window exists to be passed in.

void FilterWindowAccess::ConnectClosed(const boost::shared_ptr<FilterWindow>&, QObject*, const char*) {}

void FilterWindowAccess::PrepareAndShow(const boost::shared_ptr<FilterWindow>&) {}

bool FilterWindowAccess::IsVisible(const boost::shared_ptr<FilterWindow>&)
{
    return false;
}

bool FilterWindowAccess::IsCanceled(const boost::shared_ptr<FilterWindow>&)
{
    return true;
}

bool FilterWindowAccess::Available()
{
    return false;
}

#endif

} // namespace didora
