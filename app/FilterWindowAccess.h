#pragma once
// The application's few uses of the effect dialog's window (FilterWindow):
// watching it close, preparing and showing it, and reading its outcome. They
// are kept in one place because the window belongs to the user interface,
// which is built into the program only when its headers are present; without
// it BaseGraphicsApplication::CreateMainWindow makes no window and these
// operations are never reached with one.
//
// Threads: UI thread.

#include <QObject>

#include <boost/shared_ptr.hpp>

namespace didora {

class FilterWindow;

class FilterWindowAccess {
public:
    /// Connects the window's mainWindowClosed() to `member` (a SLOT()) of `receiver`.
    static void ConnectClosed(const boost::shared_ptr<FilterWindow>& window, QObject* receiver, const char* member);
    /// Runs the window's PrepareForShow, then shows it.
    static void PrepareAndShow(const boost::shared_ptr<FilterWindow>& window);
    /// Whether the window is still visible.
    static bool IsVisible(const boost::shared_ptr<FilterWindow>& window);
    /// The window's outcome: cancelled unless its OK command was used.
    static bool IsCanceled(const boost::shared_ptr<FilterWindow>& window);
    /// Whether this build has the effect dialog.
    static bool Available();
};

} // namespace didora
