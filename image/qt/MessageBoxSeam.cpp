/*
 * Answers message box requests from one of three sources, tried in order by Show: an installed
 * answerer, a real modal box, or the default answer with the text written to stderr. The answerer
 * sits behind a mutex and the interactive flag is atomic, so both may be changed from other
 * threads. Extra buttons travel as an index stored on the button and come back through
 * ExtraButtonAnswer, apart from the standard button codes.
 */
#include "image/qt/MessageBoxSeam.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace didora {

namespace {

// A function-local static is built on first use, so the lock also works for callers that run
// during static initialisation.
std::mutex& SeamMutex()
{
    static std::mutex m;
    return m;
}

MessageBoxSeam::Answerer& AnswererSlot()
{
    static MessageBoxSeam::Answerer answerer;
    return answerer;
}

std::atomic<bool> g_interactive{true};

constexpr const char* kExtraIndexProperty = "didoraExtraButtonIndex";

bool CanShowWindow()
{
    if (!g_interactive.load())
        return false;
    // The cast gives null both without an application object and with one that is not a
    // QApplication; widgets need the latter, and only on its own thread.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return false;
    // Nobody can answer a modal box on these platforms.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void WriteToStderr(const MessageBoxRequest& r)
{
    QByteArray out = r.title.toUtf8() + ": " + r.text.toUtf8();
    if (!r.informativeText.isEmpty())
        out += "\n" + r.informativeText.toUtf8();
    out += "\n";
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    std::fflush(stderr);
}

} // namespace

int MessageBoxSeam::DefaultAnswer(const MessageBoxRequest& request)
{
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    // Without a named default the lowest set bit wins, whatever order the buttons were requested
    // in: Yes | No gives Yes, because its bit is the lower one.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (request.buttons & bit)
            return static_cast<int>(bit);
    }
    return request.extraButtons.isEmpty() ? QMessageBox::Ok : ExtraButtonAnswer(0);
}

MessageBoxSeam::Answerer MessageBoxSeam::SetAnswerer(Answerer answerer)
{
    // Taking the old answerer and storing the new one under one lock keeps Show from seeing the
    // moved-from slot. The caller gets the old one back and can reinstall it later; an empty
    // answerer removes the current one.
    std::lock_guard<std::mutex> lock(SeamMutex());
    Answerer previous = std::move(AnswererSlot());
    AnswererSlot() = std::move(answerer);
    return previous;
}

void MessageBoxSeam::SetInteractive(bool interactive)
{
    g_interactive.store(interactive);
}

bool MessageBoxSeam::IsInteractive()
{
    return g_interactive.load();
}

std::unique_ptr<QMessageBox> MessageBoxSeam::MakeBox(const MessageBoxRequest& request)
{
    auto box =
        std::make_unique<QMessageBox>(request.icon, request.title, request.text, request.buttons, request.parent);
    if (!request.informativeText.isEmpty())
        box->setInformativeText(request.informativeText);
    if (request.defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(request.defaultButton);
    for (int i = 0; i < request.extraButtons.size(); ++i) {
        // Roles may be fewer than texts: with three texts and one role, the second and third
        // button get ActionRole.
        const QMessageBox::ButtonRole role =
            i < request.extraButtonRoles.size() ? request.extraButtonRoles[i] : QMessageBox::ActionRole;
        box->addButton(request.extraButtons[i], role)->setProperty(kExtraIndexProperty, i);
    }
    return box;
}

int MessageBoxSeam::Show(const MessageBoxRequest& request)
{
    Answerer answerer;
    {
        // The answerer is copied under the lock and called after its release, so it may itself
        // call Show or SetAnswerer without deadlock. A call already under way can outlast its
        // replacement.
        std::lock_guard<std::mutex> lock(SeamMutex());
        answerer = AnswererSlot();
    }
    if (answerer)
        return answerer(request);

    if (!CanShowWindow()) {
        WriteToStderr(request);
        return DefaultAnswer(request);
    }

    const std::unique_ptr<QMessageBox> box = MakeBox(request);
    const int code = box->exec();
    // The box lists its buttons by role, so each extra one carries its index.
    const QVariant extra = box->clickedButton() ? box->clickedButton()->property(kExtraIndexProperty) : QVariant();
    // For a button added by text, the value from exec() does not identify it, so the stored index
    // takes precedence over the code.
    if (extra.isValid())
        return ExtraButtonAnswer(extra.toInt());
    return code;
}

} // namespace didora
