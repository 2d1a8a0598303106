// Walks through the installer's window as a user does (clicks and keys),
// on fixture machines in a temporary root, and grabs each page:
//   didora7_installer_walk --out <folder>
// writes <folder>/setup/{licence,hosts,options,progress,done,error,not-admin}.png
// and checks each picture (it exists, has the window's size and is not one
// flat colour). Exit status 0 when every page was reached and every picture
// passed. Run it under a display: scripts/xvfb-ui.sh.

#include "setup/common/testing/SetupFixture.h"
#include "setup/common/tests/InstallSupport.h"
#include "setup/installer/InstallerWindow.h"
#include "setup/installer/tests/InstallerSupport.h"
#include "tools/icons/IconResources.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdio>

namespace {

using namespace didora::setup;
using namespace didora::setup::testing;

// Set once in main before the first walk starts; Shoot resolves each picture's path below it.
QDir g_out;
// Failed checks are gathered here and the walk goes on, so one run reports what went wrong on
// later pages too. main prints the list and derives the exit status from it.
QStringList g_failures;

// On xcb the pixels are read from the screen, so the picture shows what the X server really
// displays. On other platforms, or before a native window exists, the widget paints itself into a
// pixmap instead.
QPixmap Grab(QWidget* window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window->windowHandle() &&
        window->windowHandle()->screen())
        return window->windowHandle()->screen()->grabWindow(window->winId());
    return window->grab();
}

// Compares each pixel with the top left one and stops at the first that differs, so a normal page
// ends the scan early. It needs at least one pixel; Shoot calls it after the image has loaded and
// its size has been checked.
bool IsFlat(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = argb.pixel(0, 0);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (argb.pixel(x, y) != first)
                return false;
    return true;
}

// Saves one page and records at most one failure for it: the checks form a chain, so a picture of
// the wrong size is not also tested for flatness. The path goes to stdout when all of them pass.
void Shoot(QWidget* window, const char* name)
{
    // The first round handles events still queued from the last click, repaint() then paints at
    // once, and the second round handles what the repaint queued. Without them the grab could show
    // the page before.
    QCoreApplication::processEvents();
    window->repaint();
    QCoreApplication::processEvents();
    const QString path = g_out.filePath(QStringLiteral("setup/%1.png").arg(QLatin1String(name)));
    QImage image;
    // The picture is loaded back from the file, so the checks below judge what was written to disk
    // and not the pixmap in memory.
    if (!Grab(window).save(path, "PNG") || !image.load(path))
        g_failures << path + QStringLiteral(" cannot be written");
    else if (image.size() != window->size() * window->devicePixelRatioF())
        g_failures << path + QStringLiteral(" does not have the window's size");
    else if (IsFlat(image))
        g_failures << path + QStringLiteral(" is one flat colour");
    else
        std::printf("%s\n", qPrintable(path));
}

void Expect(bool condition, const char* what)
{
    if (!condition)
        g_failures << QString::fromLatin1(what);
}

// Not being exposed in time counts as a failure. Not becoming active does not: that wait's result
// is dropped on purpose.
void ShowWindow(Installer& installer)
{
    CMainWnd* window = installer.window.get();
    window->show();
    QApplication::setActiveWindow(window);
    Expect(QTest::qWaitForWindowExposed(window), "the window is shown");
    (void)QTest::qWaitForWindowActive(window);
}

void Click(QAbstractButton* button)
{
    // A check box takes clicks on its mark and its text only.
    const bool box = qobject_cast<QCheckBox*>(button) != nullptr;
    // A wide check box can have its centre beyond the end of its text, so the click goes 8 pixels
    // from the left edge at half height: (8, 10) for a box 20 high. Other buttons are hit in the
    // middle.
    QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(8, button->height() / 2) : button->rect().center());
    // Lets work queued by the click run before the caller looks at the state or grabs the page.
    QCoreApplication::processEvents();
}

/// Two hosts; the licence, the hosts, a folder of one's own, the install and its end.
void WalkWithHosts()
{
    // Declared before the installer that is built on it, so the root is destroyed after the
    // installer.
    SetupTestRoot root;
    AddTestPayload(root);
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/editor-2023/Plug-ins"), true,
                 root.Path() + QStringLiteral("/apps/Photo Editor 2023"));
    RegisterHost(QStringLiteral("130.0"), root.Path() + QStringLiteral("/editor-2024/Plug-ins"), true,
                 root.Path() + QStringLiteral("/apps/Photo Editor 2024"));
    const QString custom = root.Path() + QStringLiteral("/home/alice/Plug-ins");
    QDir().mkpath(custom);
    Installer installer(root, QStringLiteral("/home/alice/Downloads/didora7-installer"));
    // Answers Yes to every message box, so the walk does not stop to wait for a user.
    installer.boxes->answer = [](const SetupMessage&) { return SetupAnswer::Yes; };
    CMainWnd* window = installer.window.get();
    ShowWindow(installer);

    Click(installer.PageOf<LicenseView>(StateLicense)->AcceptBox());
    Shoot(window, "licence");
    Click(window->NextButton());
    Expect(installer.State() == StateChooseHost, "the host page follows the licence");
    Shoot(window, "hosts");

    // Alt+C: none ticked, then Custom Install for a folder of one's own.
    QTest::keyClick(window, Qt::Key_C, Qt::AltModifier);
    Click(window->CustomButton());
    Expect(installer.State() == StateCustomInstall, "Custom Install leads to the folder page");
    // Must be set before the Browse button is clicked: the chooser then hands back the prepared
    // folder and no folder dialog opens.
    window->CustomPage()->SetFolderChooser([&](QWidget*, const QString&, const QString&) { return custom; });
    Click(window->CustomPage()->InstallBox());
    Click(window->CustomPage()->BrowseButton());
    Shoot(window, "options");

    bool shot = false;
    // The progress page can only be grabbed from inside the running install, so the picture is
    // taken at the loop's 20th pump. An install that ends in fewer pumps leaves shot false, and
    // the check after the click records that.
    installer.loop.onPump = [&](int pumps) {
        if (pumps == 20 && !shot) {
            shot = true;
            Shoot(window, "progress");
        }
    };
    // The checks below follow with no further waiting, so the install has to run to its end within
    // this click.
    Click(window->NextButton());
    Expect(shot, "the install page was grabbed while it ran");
    Expect(installer.State() == StateComplete, "the install completed");
    Expect(QFileInfo::exists(custom + QStringLiteral("/Dodedida/Didora 7/didora7-filter.so")),
           "the plug-in is in the chosen folder");
    Shoot(window, "done");
    window->close();
}

/// The program's archive missing: the error page.
void WalkToTheErrorPage()
{
    SetupTestRoot root;
    AddTestPayload(root);
    RegisterHost(QStringLiteral("120.0"), root.Path() + QStringLiteral("/editor/Plug-ins"), true,
                 root.Path() + QStringLiteral("/apps/Photo Editor 2024"));
    Installer installer(root);
    // The archive is hidden before the install is started, so the failure comes up while
    // installing and not on an earlier page.
    installer.resources->hidden << QStringLiteral("ZIP_FILE_PROGRAMFILES");
    installer.boxes->answer = [](const SetupMessage&) { return SetupAnswer::Yes; };
    ShowWindow(installer);
    Click(installer.PageOf<LicenseView>(StateLicense)->AcceptBox());
    // The first Next leaves the licence page, the second starts the install with the hosts as they
    // were offered.
    Click(installer.window->NextButton());
    Click(installer.window->NextButton());
    Expect(installer.State() == StateInstallError, "a missing archive ends on the error page");
    Shoot(installer.window.get(), "error");
    installer.window->close();
}

/// Started without root: the commands to start it with.
void WalkWithoutRoot()
{
    SetupTestRoot root;
    AddTestPayload(root);
    // The fixture's platform is changed before the installer is built, because the state is
    // checked right after the window is shown, without a click.
    root.Platform().effectiveUid = 1000;
    root.Platform().environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    root.Platform().environment.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/home/alice/.Xauthority"));
    Installer installer(root, QStringLiteral("/home/alice/Downloads/didora7-installer"));
    ShowWindow(installer);
    Expect(installer.State() == StateNotAdmin, "the first page without root");
    Shoot(installer.window.get(), "not-admin");
    installer.window->close();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    didora::InitIconResources();
    // QApplication has already taken out Qt's own options, so "-platform offscreen --out x" still
    // leaves the two arguments expected here.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 2 || args[0] != QLatin1String("--out")) {
        std::fprintf(stderr, "usage: didora7_installer_walk --out <folder>\n");
        return 2;
    }
    g_out = QDir(args[1]);
    // Made before any walk, since saving a picture does not create its folder. Failing here gives
    // status 1, like a failed check; wrong usage gives 2.
    if (!g_out.mkpath(QStringLiteral("setup"))) {
        std::fprintf(stderr, "installer walk: cannot make %s/setup\n", qPrintable(args[1]));
        return 1;
    }
    // Each walk builds its own root and installer, so none depends on what another has installed;
    // they share just the output folder and the failure list.
    WalkWithHosts();
    WalkToTheErrorPage();
    WalkWithoutRoot();
    for (const QString& failure : g_failures)
        std::fprintf(stderr, "installer walk: %s\n", qPrintable(failure));
    return g_failures.isEmpty() ? 0 : 1;
}
