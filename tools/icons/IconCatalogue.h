#pragma once
// The icons and cursors of the user interface, each drawn once with QPainter
// into a logical canvas of its own size. The generator (DrawIcons.cpp) paints
// every entry at one and at two device pixels per logical pixel into
// "<name>.png" and "<name>@2x.png" and lists them in the resource file that
// becomes the library didora_icons (":/icons/<name>.png"); QIcon and QPixmap
// pick the @2x file on high-density screens by themselves.
//
// To add an icon, write it in one of the *Icons.cpp files of this folder (or
// a new one; the folder is globbed):
//
//   DIDORA_ICON(my_arrow, "my-arrow", 12, 8)
//   {
//       p.setBrush(IconInk());
//       p.drawPolygon(...); // logical coordinates, 0..12 x 0..8
//   }
//
// Draw with paths and shapes only: the generator runs without a window
// system and has no fonts.

#include <QColor>
#include <QPainter>
#include <QSizeF>

#include <vector>

namespace didora::icons {

struct IconDrawing {
    const char* name; ///< file name without ".png": lower case words joined by '-'
    int width;        ///< logical size in pixels
    int height;
    void (*draw)(QPainter& p, const QSizeF& size);
};

/// Every icon, in the order their files were linked.
std::vector<IconDrawing>& IconCatalogue();

struct IconRegistration {
    explicit IconRegistration(const IconDrawing& drawing) { IconCatalogue().push_back(drawing); }
};

/// The light grey of glyphs on the dark panels, and its disabled form.
inline QColor IconInk()
{
    return QColor(0xcc, 0xcc, 0xcc);
}
inline QColor IconInkDisabled()
{
    return QColor(0x77, 0x77, 0x77);
}

} // namespace didora::icons

#define DIDORA_ICON(id, name, width, height)                                                                           \
    static void DrawIcon_##id(QPainter& p, const QSizeF& size);                                                        \
    static const ::didora::icons::IconRegistration kIconRegistration_##id(                                             \
        ::didora::icons::IconDrawing{name, width, height, &DrawIcon_##id});                                            \
    static void DrawIcon_##id(QPainter& p, [[maybe_unused]] const QSizeF& size)
