#pragma once
// The one way GUI code shows a message box.
//
// Every message box of the program is described as a MessageBoxRequest and
// shown through MessageBoxSeam::Show. Tests install an answerer that replies
// without a window; without a window (the no-window mode, the offscreen or
// minimal platform, no widget application, a call off the UI thread) nothing
// waits on a modal dialog: the box is written to stderr and answered with its
// default button.

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace didora {

struct MessageBoxRequest {
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    /// Extra buttons, in order; answered as ExtraButtonAnswer(index).
    QStringList extraButtons;
    /// The role of each extra button by index (QMessageBox::ActionRole where
    /// none is given). A single extra button with the reject role also
    /// answers Escape and the window's close button.
    QList<QMessageBox::ButtonRole> extraButtonRoles;
    QWidget* parent = nullptr;
};

class MessageBoxSeam {
public:
    /// Answer value of the extra button `index` (outside the standard button values).
    static constexpr int ExtraButtonAnswer(int index) { return 0x10000000 + index; }

    /// Replies in place of a real box; runs on the caller's thread.
    using Answerer = std::function<int(const MessageBoxRequest&)>;

    /// Shows the box (or hands it to the answerer) and returns the button that
    /// closed it: a QMessageBox::StandardButton value or ExtraButtonAnswer(i).
    static int Show(const MessageBoxRequest& request);

    /// The box Show would run for `request`, not shown (for screenshots).
    static std::unique_ptr<QMessageBox> MakeBox(const MessageBoxRequest& request);

    /// Installs an answerer (an empty one restores the real boxes) and
    /// returns the previous one.
    static Answerer SetAnswerer(Answerer answerer);

    /// False in the no-window mode: boxes go to stderr. True by default; boxes
    /// still go to stderr when no window can be shown at all.
    static void SetInteractive(bool interactive);
    static bool IsInteractive();

    /// The answer a box gets when nobody can be asked: its default button, or
    /// the first of its buttons (Ok when it has none).
    static int DefaultAnswer(const MessageBoxRequest& request);
};

} // namespace didora
