#pragma once
// The program's entry: everything `main` does, in the library so that tests
// can run its parts.

#include <functional>

namespace didora {

/// Runs `body` and returns its result. An exception that leaves it is shown
/// in a message box titled with the maker's name (through the message-box
/// seam, so without a window on stderr) and gives -1:
/// StandaloneHostApplicationInitException its own message, std::runtime_error,
/// std::bad_alloc and anything else fixed texts.
int RunWithStartupGuard(const std::function<int()>& body);

/// Chooses Qt's offscreen platform when no window can be shown: with
/// an argument beginning with "-no-ui" (which also sends every message box to
/// stderr) or when no display is named in the environment. An explicit
/// QT_QPA_PLATFORM is left alone.
void PrepareHeadlessPlatform(int argc, char** argv);

/// Registers the compiled resources of the application (style sheet, icons).
void InitApplicationResources();

/// The whole program: answers "--help", "-h" and "--version" on stdout and
/// returns 0 before anything else starts (CommandLine::InformationText);
/// otherwise installs the dialog assertion handler, builds the
/// application object, adds the program folder and its "plugins" folder in
/// front of Qt's library paths, runs the event loop and returns its result;
/// -1 when an exception ended the start or the loop.
int DidoraMain(int& argc, char** argv);

} // namespace didora
