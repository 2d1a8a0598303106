#pragma once
// The render server's copies of what the plug-in reports: the session
// (flags and the host's colours) and each image it announces.

#include "image/core/Rect.h"

#include <QString>

#include <cstdint>

namespace didora {

/// From the last msgSessionInfo.
struct SessionRecord {
    uint8_t standalone = 0;
    uint8_t reserved[3] = {0, 0, 0};
    uint8_t newLayerCapable = 0;
    uint8_t reserved9 = 0;
    uint8_t removalAllowed = 0;
    uint8_t reserved11 = 0;
    uint8_t transparencyIsMask = 0;
    uint8_t maskCoversAll = 0;
    uint8_t storedValues = 0;
    uint8_t smartLayer = 0;
    uint8_t playedBack = 0;
    uint16_t background[4] = {0, 0, 0, 0};
    uint16_t foreground[4] = {0, 0, 0, 0};
};

/// From msgAddImage / msgAddImageWithPixels.
struct ImageRecord {
    int32_t id = 0;
    uint8_t bytesPerSample = 0;
    bool hasMask = false;
    uint8_t hasSelection = 0;
    QString name;
    Rect imageRect;    ///< FilterBounds: the area read, rendered and written
    Rect documentRect; ///< ImageBounds
    Rect maskRect;     ///< SelectionBounds
    uint8_t colorModel = 0;
    uint8_t colorChannels = 0;
    uint8_t hasTransparency = 0;
};

/// The state tag of every announced image.
constexpr int kAnnouncedImageState = 10075;

} // namespace didora
