#pragma once
// How the application shell reaches the effect dialog's window
// (FilterWindow), which is built above it (ui/mainwindow): the program
// installs the window's operations once at start (InstallFilterWindow, as it
// installs the effects and the render server); without them no window is
// made and a windowed start says that the dialog is not part of the build.
//
// Threads: installed before the application object exists; used on the UI thread.

#include <QObject>

#include <boost/shared_ptr.hpp>

#include <functional>

class QWidget;

namespace didora {

class FilterWindow;

/// What the user interface supplies of its window.
struct FilterWindowOperations {
    /// A new effect dialog with `parent`, or a plain window with `plain`.
    std::function<boost::shared_ptr<FilterWindow>(QWidget* parent, bool plain)> create;
    /// Calls `closed` when the window has closed (its mainWindowClosed()),
    /// as long as `context` lives.
    std::function<void(const boost::shared_ptr<FilterWindow>&, QObject* context, std::function<void()> closed)>
        connectClosed;
    /// Runs the window's PrepareForShow, then shows it.
    std::function<void(const boost::shared_ptr<FilterWindow>&)> prepareAndShow;
    /// Brings the window to the front with the keyboard (the plug-in asks for
    /// it whenever its waiting box is activated).
    std::function<void(const boost::shared_ptr<FilterWindow>&)> activate;
    /// Whether the window is still visible.
    std::function<bool(const boost::shared_ptr<FilterWindow>&)> isVisible;
    /// The window's outcome: cancelled unless its OK command was used.
    std::function<bool(const boost::shared_ptr<FilterWindow>&)> isCanceled;
    /// Optional: the history entry an accepted window left to be written once
    /// its render is on disk (empty when it wrote it itself or has none).
    std::function<std::function<void()>(const boost::shared_ptr<FilterWindow>&)> takeHistoryEntry;
    /// Optional: makes the window's current setting the one it started with
    /// (its first undo step), after a preset named at start replaced it.
    std::function<void(const boost::shared_ptr<FilterWindow>&)> startFromCurrentSetting;
};

/// Installs the window's operations (every one must be set).
void InstallFilterWindow(const FilterWindowOperations& operations);

class FilterWindowAccess {
public:
    /// A new window from the installed operations; empty without them.
    static boost::shared_ptr<FilterWindow> Create(QWidget* parent, bool plain);
    static void ConnectClosed(const boost::shared_ptr<FilterWindow>& window, QObject* context,
                              std::function<void()> closed);
    static void PrepareAndShow(const boost::shared_ptr<FilterWindow>& window);
    /// Nothing for an empty window or without the operations.
    static void Activate(const boost::shared_ptr<FilterWindow>& window);
    /// False for an empty window or without the operations.
    static bool IsVisible(const boost::shared_ptr<FilterWindow>& window);
    /// True for an empty window or without the operations.
    static bool IsCanceled(const boost::shared_ptr<FilterWindow>& window);
    /// The window's deferred history entry (see FilterWindowOperations);
    /// empty without one.
    static std::function<void()> TakeHistoryEntry(const boost::shared_ptr<FilterWindow>& window);
    /// Nothing for an empty window or without the operation.
    static void StartFromCurrentSetting(const boost::shared_ptr<FilterWindow>& window);
    /// Whether the operations are installed.
    static bool Available();
};

} // namespace didora
