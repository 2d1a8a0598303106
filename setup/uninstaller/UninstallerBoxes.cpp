/*
 * Shows the uninstaller's messages as windows or as lines on a terminal, and turns the reply into
 * a SetupAnswer. The window form translates a message into a request for the message-box seam and
 * maps the pressed button back; without a usable screen it writes to stderr instead. The terminal
 * form prints the text and reads a reply if the box is a question and someone can type one. Where
 * nobody can be asked, both fall back to DefaultAnswer.
 */
#include "setup/uninstaller/UninstallerBoxes.h"

#include <QGuiApplication>

#include <unistd.h>

namespace didora::setup {

namespace {

QMessageBox::Icon IconOf(SetupIcon icon)
{
    switch (icon) {
    case SetupIcon::Information:
        return QMessageBox::Information;
    case SetupIcon::Question:
        return QMessageBox::Question;
    case SetupIcon::Warning:
        return QMessageBox::Warning;
    case SetupIcon::Error:
        return QMessageBox::Critical;
    case SetupIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Takes an int because the seam's result may be a value other than the five buttons used here;
// such a value becomes None, which is neither Yes nor Retry.
SetupAnswer AnswerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return SetupAnswer::Ok;
    case QMessageBox::Cancel:
        return SetupAnswer::Cancel;
    case QMessageBox::Retry:
        return SetupAnswer::Retry;
    case QMessageBox::Yes:
        return SetupAnswer::Yes;
    case QMessageBox::No:
        return SetupAnswer::No;
    default:
        return SetupAnswer::None;
    }
}

} // namespace

MessageBoxRequest SetupMessageRequest(const SetupMessage& message)
{
    MessageBoxRequest request;
    request.title = message.title;
    request.text = message.text;
    request.icon = IconOf(message.icon);
    // The Ok and OkCancel forms leave the default button as the request has it; the two questions
    // set theirs.
    switch (message.buttons) {
    case SetupButtons::Ok:
        request.buttons = QMessageBox::Ok;
        break;
    case SetupButtons::OkCancel:
        request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case SetupButtons::YesNo:
        request.buttons = QMessageBox::Yes | QMessageBox::No;
        request.defaultButton = QMessageBox::Yes;
        break;
    case SetupButtons::RetryCancel:
        request.buttons = QMessageBox::Retry | QMessageBox::Cancel;
        request.defaultButton = QMessageBox::Retry;
        break;
    }
    return request;
}

SetupAnswer WindowMessageBoxes::Show(const SetupMessage& message)
{
    const QString platform = QGuiApplication::platformName();
    // The platform name is empty when no QGuiApplication has been created, and then no window can
    // be shown either.
    if (platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        StderrMessageBoxes().Show(message);
        return DefaultAnswer(message);
    }
    return AnswerOf(MessageBoxSeam::Show(SetupMessageRequest(message)));
}

SetupAnswer TerminalMessageBoxes::Show(const SetupMessage& message)
{
    const QByteArray text = message.title.toUtf8() + ": " + message.text.toUtf8();
    std::fprintf(m_out, "%s\n", text.constData());
    // OkCancel does not count as a question here: its text is printed and the default answer is
    // returned without reading.
    const bool question = message.buttons == SetupButtons::YesNo || message.buttons == SetupButtons::RetryCancel;
    if (!question || !(m_alwaysRead || isatty(fileno(m_in)))) {
        std::fflush(m_out);
        return DefaultAnswer(message);
    }
    const bool yesNo = message.buttons == SetupButtons::YesNo;
    // The capital letter marks the answer that an empty line gives.
    std::fprintf(m_out, "%s ", yesNo ? "[y/N]" : "[r/C]");
    std::fflush(m_out);
    char line[64] = {};
    // End of input or a read error counts as nobody answering.
    if (!std::fgets(line, sizeof line, m_in))
        return DefaultAnswer(message);
    // Setting bit 0x20 turns a capital letter into a small one: "Y" (0x59) becomes "y" (0x79). An
    // empty line begins with a newline (0x0a), which becomes 0x2a and matches neither letter, so
    // it means No or Cancel.
    const char first = line[0] | 0x20;
    if (yesNo)
        return first == 'y' ? SetupAnswer::Yes : SetupAnswer::No;
    return first == 'r' ? SetupAnswer::Retry : SetupAnswer::Cancel;
}

} // namespace didora::setup
