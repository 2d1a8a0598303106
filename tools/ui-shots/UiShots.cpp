// Shows screenshot sheets as windows and grabs each into a PNG file:
//   didora_ui_shots --out <folder> [<area> [<sheet>...]]
//   didora_ui_shots --list
// Without an area every sheet is drawn; with sheet names only those, and a
// name without a sheet is an error. Each picture is read back and checked:
// it must exist, have its window's size and not be one flat colour. Exit
// status 0 when every picture passed, 1 otherwise, 2 for a usage error.
// Under a window system the window's pixels are grabbed from the screen;
// without one (offscreen platform) the widget draws itself into the picture.

#include "app/ApplicationMain.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "tools/ui-shots/UiSheets.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace didora::uishots {

std::vector<UiSheet>& UiSheets()
{
    static std::vector<UiSheet> sheets;
    return sheets;
}

namespace {

QPixmap Grab(QWidget* window)
{
    const bool windowSystem = QGuiApplication::platformName() == QLatin1String("xcb");
    if (windowSystem && window->windowHandle() && window->windowHandle()->screen())
        return window->windowHandle()->screen()->grabWindow(window->winId());
    return window->grab();
}

/// Empty when the picture is right; otherwise what is wrong with it.
QString Check(const QString& path, const QSize& expected)
{
    QImage image;
    if (!image.load(path))
        return QStringLiteral("cannot be read back");
    if (image.size() != expected)
        return QStringLiteral("is %1 x %2 pixels, its window %3 x %4")
            .arg(image.width())
            .arg(image.height())
            .arg(expected.width())
            .arg(expected.height());
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first)
                return QString();
    return QStringLiteral("is one flat colour");
}

bool Shoot(const UiSheet& sheet, const QDir& out)
{
    std::unique_ptr<QWidget> window(sheet.make());
    window->setWindowTitle(QStringLiteral("%1/%2").arg(QLatin1String(sheet.area), QLatin1String(sheet.name)));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::fprintf(stderr, "ui-shots: %s/%s: the window was never shown\n", sheet.area, sheet.name);
        return false;
    }
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
    window->repaint();
    const QPixmap picture = Grab(window.get());
    const QString folder = out.filePath(QLatin1String(sheet.area));
    const QString path = folder + QLatin1Char('/') + QLatin1String(sheet.name) + QStringLiteral(".png");
    if (!QDir().mkpath(folder) || !picture.save(path, "PNG")) {
        std::fprintf(stderr, "ui-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    const QString problem = Check(path, window->size() * window->devicePixelRatioF());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "ui-shots: %s %s\n", qPrintable(path), qPrintable(problem));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace
} // namespace didora::uishots

int main(int argc, char** argv)
{
    using namespace didora::uishots;
    didora::InitApplicationResources();
    didora::BaseGraphicsApplication app(argc, argv);
    didora::InstallDidoraEffects();

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--list")) {
        for (const UiSheet& sheet : UiSheets())
            std::printf("%s/%s\n", sheet.area, sheet.name);
        return 0;
    }
    if (args.size() < 2 || args[0] != QLatin1String("--out")) {
        std::fprintf(stderr, "usage: didora_ui_shots --out <folder> [<area> [<sheet>...]] | --list\n");
        return 2;
    }
    const QDir out(args[1]);
    const QString area = args.value(2);
    const QStringList names = args.mid(3);

    bool ok = true;
    QStringList shot;
    for (const UiSheet& sheet : UiSheets()) {
        if (!area.isEmpty() && area != QLatin1String(sheet.area))
            continue;
        if (!names.isEmpty() && !names.contains(QLatin1String(sheet.name)))
            continue;
        ok = Shoot(sheet, out) && ok;
        shot << QLatin1String(sheet.name);
    }
    for (const QString& name : names) {
        if (!shot.contains(name)) {
            std::fprintf(stderr, "ui-shots: no sheet %s/%s\n", qPrintable(area), qPrintable(name));
            ok = false;
        }
    }
    if (shot.isEmpty() && names.isEmpty()) {
        std::fprintf(stderr, "ui-shots: no sheets in area %s\n", qPrintable(area));
        ok = false;
    }
    return ok ? 0 : 1;
}
