#pragma once
// Message boxes of the setup programs, behind an interface: the installer's
// window shows them, a run without a window answers them from a script (the
// tests) or with each box's default answer (writing the box to stderr).

#include <QList>
#include <QString>

namespace didora::setup {

enum class SetupIcon { None, Information, Question, Warning, Error };
enum class SetupButtons { Ok, OkCancel, YesNo, RetryCancel };
/// The answers carry the dialog result numbers of the boxes they stand for.
enum class SetupAnswer { None = 0, Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

struct SetupMessage {
    QString title;
    QString text;
    SetupIcon icon = SetupIcon::Information;
    SetupButtons buttons = SetupButtons::Ok;
    /// The answer when nobody can be asked; None means the answer that
    /// changes nothing (Ok, Cancel or No).
    SetupAnswer defaultAnswer = SetupAnswer::None;
};

/// The answer a box gets when nobody is asked.
SetupAnswer DefaultAnswer(const SetupMessage& message);

class ISetupMessageBoxes {
public:
    virtual ~ISetupMessageBoxes() = default;
    /// Shows the box and returns the button that closed it.
    virtual SetupAnswer Show(const SetupMessage& message) = 0;
};

/// Writes each box to stderr and answers it with its default.
class StderrMessageBoxes : public ISetupMessageBoxes {
public:
    SetupAnswer Show(const SetupMessage& message) override;
};

/// Answers boxes from a script, in order, and keeps every box it was shown.
/// Once the script is used up, boxes get their default answer.
class ScriptedMessageBoxes : public ISetupMessageBoxes {
public:
    explicit ScriptedMessageBoxes(QList<SetupAnswer> script = {}) : m_script(std::move(script)) {}
    SetupAnswer Show(const SetupMessage& message) override;

    const QList<SetupMessage>& Shown() const { return m_shown; }
    void Append(SetupAnswer answer) { m_script.append(answer); }

private:
    QList<SetupAnswer> m_script;
    QList<SetupMessage> m_shown;
};

/// Shows a box through the current setup layer.
SetupAnswer ShowSetupMessage(const SetupMessage& message);

} // namespace didora::setup
