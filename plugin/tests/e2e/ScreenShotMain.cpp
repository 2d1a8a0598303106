// Saves a picture of the whole screen of the X display it runs on: what a
// user of the plug-in's tests sees at that moment, every window included.
//
//   plugin_screen_shot OUT.png
//
// Exit status 0 when the picture was saved, 1 otherwise.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin_screen_shot OUT.png\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QPixmap picture = screen->grabWindow(0);
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
