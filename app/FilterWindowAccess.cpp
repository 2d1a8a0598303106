/*
 * Forwards work on the effect dialog's window to one process-wide table of functions, so this
 * layer needs no knowledge of the window's class. Installing fills the table; until then, calls
 * that act do nothing and queries give the answer for a missing window.
 */
#include "app/FilterWindowAccess.h"

namespace didora {

namespace {

FilterWindowOperations& Installed()
{
    // Built on first use, with every function empty, which is what makes Available() false before
    // installation.
    static FilterWindowOperations operations;
    return operations;
}

} // namespace

void InstallFilterWindow(const FilterWindowOperations& operations)
{
    Installed() = operations;
}

boost::shared_ptr<FilterWindow> FilterWindowAccess::Create(QWidget* parent, bool plain)
{
    return Available() ? Installed().create(parent, plain) : boost::shared_ptr<FilterWindow>();
}

void FilterWindowAccess::ConnectClosed(const boost::shared_ptr<FilterWindow>& window, QObject* context,
                                       std::function<void()> closed)
{
    if (window && Available())
        Installed().connectClosed(window, context, std::move(closed));
}

void FilterWindowAccess::PrepareAndShow(const boost::shared_ptr<FilterWindow>& window)
{
    if (window && Available())
        Installed().prepareAndShow(window);
}

void FilterWindowAccess::Activate(const boost::shared_ptr<FilterWindow>& window)
{
    if (window && Available())
        Installed().activate(window);
}

bool FilterWindowAccess::IsVisible(const boost::shared_ptr<FilterWindow>& window)
{
    return window && Available() && Installed().isVisible(window);
}

bool FilterWindowAccess::IsCanceled(const boost::shared_ptr<FilterWindow>& window)
{
    // A missing window counts as cancelled, so a caller never takes it for an accepted one.
    return !window || !Available() || Installed().isCanceled(window);
}

std::function<void()> FilterWindowAccess::TakeHistoryEntry(const boost::shared_ptr<FilterWindow>& window)
{
    // Available() does not cover the optional entries, so they are tested here; calling an empty
    // std::function would throw.
    if (!window || !Available() || !Installed().takeHistoryEntry)
        return {};
    return Installed().takeHistoryEntry(window);
}

void FilterWindowAccess::StartFromCurrentSetting(const boost::shared_ptr<FilterWindow>& window)
{
    if (window && Available() && Installed().startFromCurrentSetting)
        Installed().startFromCurrentSetting(window);
}

bool FilterWindowAccess::Available()
{
    // Only the required entries count; a table without the two optional ones is still usable.
    const FilterWindowOperations& o = Installed();
    return o.create && o.connectClosed && o.prepareAndShow && o.activate && o.isVisible && o.isCanceled;
}

} // namespace didora
