// Draws every icon of the catalogue into a folder, at one and two device
// pixels per logical pixel, and writes the resource file that lists them:
//   didora_draw_icons <output folder>
// Exit status 0 on success, 1 when a file cannot be written or two icons
// share a name.

#include "tools/icons/IconCatalogue.h"
#include "tools/icons/IconFiles.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>
#include <QTextStream>

#include <cstdio>

namespace didora::icons {

std::vector<IconDrawing>& IconCatalogue()
{
    static std::vector<IconDrawing> catalogue;
    return catalogue;
}

namespace {

QImage Paint(const IconDrawing& icon, int scale)
{
    QImage image(icon.width * scale, icon.height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.scale(scale, scale);
    icon.draw(p, QSizeF(icon.width, icon.height));
    p.end();
    return image;
}

} // namespace
} // namespace didora::icons

int main(int argc, char** argv)
{
    using namespace didora::icons;
    if (argc != 2) {
        std::fprintf(stderr, "usage: didora_draw_icons <output folder>\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "didora_draw_icons: cannot make %s\n", argv[1]);
        return 1;
    }
    QByteArray qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/icons\">\n";
    QSet<QString> names;
    for (const IconDrawing& icon : IconCatalogue()) {
        const QString name = QString::fromLatin1(icon.name);
        if (names.contains(name)) {
            std::fprintf(stderr, "didora_draw_icons: two icons named %s\n", icon.name);
            return 1;
        }
        names.insert(name);
        for (int scale : {1, 2}) {
            const QString file =
                name + (scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale)) + QStringLiteral(".png");
            if (!WriteIfChanged(out.filePath(file), PngBytes(Paint(icon, scale)))) {
                std::fprintf(stderr, "didora_draw_icons: cannot write %s\n", qPrintable(out.filePath(file)));
                return 1;
            }
            qrc += "    <file>" + file.toUtf8() + "</file>\n";
        }
    }
    qrc += "</qresource>\n</RCC>\n";
    if (!WriteIfChanged(out.filePath(QStringLiteral("icons.qrc")), qrc)) {
        std::fprintf(stderr, "didora_draw_icons: cannot write the resource list\n");
        return 1;
    }
    return 0;
}
