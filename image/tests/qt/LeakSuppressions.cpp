// The offscreen platform plug-in never deletes the screens it creates for a
// QApplication, which LeakSanitizer reports in sanitizer builds. Those
// allocations belong to Qt; leaks rooted in our own code are still reported,
// since their stacks start in our frames.
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}
