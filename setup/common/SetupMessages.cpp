#include "setup/common/SetupMessages.h"

#include "setup/common/SetupLayer.h"

#include <cstdio>

namespace didora::setup {

SetupAnswer DefaultAnswer(const SetupMessage& message)
{
    if (message.defaultAnswer != SetupAnswer::None)
        return message.defaultAnswer;
    // Without a chosen default, the answer that changes nothing: a run
    // without a window never agrees to something nobody was asked about,
    // and never loops on Retry.
    switch (message.buttons) {
    case SetupButtons::Ok:
        return SetupAnswer::Ok;
    case SetupButtons::OkCancel:
    case SetupButtons::RetryCancel:
        return SetupAnswer::Cancel;
    case SetupButtons::YesNo:
        return SetupAnswer::No;
    }
    return SetupAnswer::Ok;
}

SetupAnswer StderrMessageBoxes::Show(const SetupMessage& message)
{
    std::fprintf(stderr, "%s: %s\n", message.title.toUtf8().constData(), message.text.toUtf8().constData());
    return DefaultAnswer(message);
}

SetupAnswer ScriptedMessageBoxes::Show(const SetupMessage& message)
{
    m_shown.append(message);
    if (m_script.isEmpty())
        return DefaultAnswer(message);
    return m_script.takeFirst();
}

SetupAnswer ShowSetupMessage(const SetupMessage& message)
{
    return SetupLayer::Current().messages->Show(message);
}

} // namespace didora::setup
