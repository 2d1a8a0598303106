#pragma once
// The maker's mark, drawn wherever the maker's logo appears (the installer's
// pages, the about box).

#include <QPainter>

namespace didora::icons {

/// The mark filling a square canvas of side `s` from its top left corner.
void DrawMakerMark(QPainter& p, qreal s);

} // namespace didora::icons
