#pragma once
// The factory reflection-map library: every map's category, name and
// description and the painter that draws it. The image file is named
// "<Category> - <Name>.jpg"; effect defaults refer to some of these names
// ("Indoor - Office Space.jpg", "Nature - Outdoor.jpg", "Nature - Beach.jpg",
// "Abstract - Penny.jpg"), so renaming an entry breaks those defaults.

#include "tools/reflectionmaps/MapCanvas.h"

#include <QString>

#include <functional>
#include <vector>

namespace didora {
namespace mapgen {

struct MapEntry {
    QString category;
    QString name;
    QString description;
    std::function<void(MapCanvas&)> paint;

    QString FileName() const { return category + QStringLiteral(" - ") + name + QStringLiteral(".jpg"); }
};

/// Every factory map, in a fixed order.
std::vector<MapEntry> FactoryMaps();

} // namespace mapgen
} // namespace didora
