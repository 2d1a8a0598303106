#pragma once
// The uninstaller's message boxes: windows through the program's message-box
// seam when a display is at hand, else questions on the terminal.

#include "image/qt/MessageBoxSeam.h"
#include "setup/common/SetupMessages.h"

#include <cstdio>

namespace didora::setup {

/// The window form of a setup box. A question's focused button is the one
/// that goes on (Yes, Retry); the answer when nobody can be asked stays
/// the one that changes nothing.
MessageBoxRequest SetupMessageRequest(const SetupMessage& message);

/// Boxes as windows. On a platform without a screen (offscreen, minimal)
/// a box is written to stderr and answered as nobody can answer it.
class WindowMessageBoxes : public ISetupMessageBoxes {
public:
    SetupAnswer Show(const SetupMessage& message) override;
};

/// Boxes on the terminal: each is written to `out`; a question is answered
/// from a line of `in` ("y" for Yes, "r" for Retry, anything else for No or
/// Cancel) when `in` is a terminal (or `alwaysRead`), else as nobody can
/// answer it.
class TerminalMessageBoxes : public ISetupMessageBoxes {
public:
    explicit TerminalMessageBoxes(FILE* in = stdin, FILE* out = stderr, bool alwaysRead = false)
        : m_in(in), m_out(out), m_alwaysRead(alwaysRead)
    {
    }
    SetupAnswer Show(const SetupMessage& message) override;

private:
    FILE* m_in;
    FILE* m_out;
    bool m_alwaysRead;
};

} // namespace didora::setup
