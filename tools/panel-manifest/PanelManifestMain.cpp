// panel-manifest: prints the manifest of every effect panel (PanelManifest.h)
// as the product window builds them, over a small generated photo in the
// standalone host. Runs without a display (offscreen) unless one is asked
// for; reads no settings of the user (private settings folders).
//
//   panel-manifest [output file]      (standard output without a file)

#include "app/StandaloneHostAdapter.h"
#include "effects/catalog/DidoraEffects.h"
#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "tools/panel-manifest/PanelManifest.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/panels/SubFilterUI.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using namespace didora;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "panel-manifest: no temporary folder\n");
        return 1;
    }
    // The window reads and writes settings; keep them away from the user's.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);

    QImage photo(96, 64, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 200));
    const QString path = home.filePath(QStringLiteral("photo.jpg"));
    if (!photo.save(path, "JPG")) {
        std::fprintf(stderr, "panel-manifest: cannot write the photo\n");
        return 1;
    }
    if (InstalledEffectCatalog().empty())
        InstallDidoraEffects();
    auto host = std::make_unique<StandaloneHostAdapter>();
    host->AddFiles({path});
    host->SetCurrentImage(host->ImageIds().value(0, -1), false);
    IGeneralFilter* bridge = CreateGeneralFilter(host.get(), 0);
    if (!bridge) {
        std::fprintf(stderr, "panel-manifest: no filter bridge\n");
        return 1;
    }
    InstallEffectPanels();
    QStringList lines;
    {
        DidoraUI window(nullptr);
        window.PrepareForShow();
        lines = PanelManifest(window);
    }
    DestroyGeneralFilter(bridge);

    QFile out;
    if (argc > 1) {
        out.setFileName(QString::fromLocal8Bit(argv[1]));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "panel-manifest: cannot write %s\n", argv[1]);
            return 1;
        }
    } else if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Text)) {
        return 1;
    }
    QTextStream stream(&out);
    stream.setCodec("UTF-8");
    for (const QString& line : lines)
        stream << line << '\n';
    stream.flush();
    return 0;
}
