// One load and one save of an image file, as the program does them around a
// render (metadata, temporary file and rename), with nothing in between:
//
//     bench_load_save in.jpg out.jpg
//
// The whole process is what is measured, so that it can be timed beside
// another program doing the same copy. Exits non-zero with the reason when
// the load or the save fails.

#include "app/ImageIO.h"
#include "app/ImageIOException.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    try {
        didora::ImageIO io;
        io.Load(in);
        io.Save(in, out, QMap<int, QVariant>(), io.image, 0.8f);
    } catch (const didora::ImageIOException& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message));
        return 1;
    }
    return 0;
}
