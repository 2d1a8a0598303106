#pragma once
// The layer-fill choice: a fill mode and one or two colours, stored in a
// parameter map as the text "<mode>|<colour 0>" or "<mode>|<colour 0>|<colour 1>"
// (the mode as a signed decimal integer, each colour in KWColor's text form,
// which ends with a blank). Whether a value carries a second colour is fixed
// by the code that makes it (the effect's declaration or legacy reader),
// never by the text.
//
// Texts come from presets and the plug-in: reading never fails; whatever does
// not parse leaves the defaults, colours are clamped to their model's ranges
// and an unknown mode becomes 'fiB0'.

#include "image/core/FourCC.h"
#include "image/core/KWColor.h"

#include <QString>

#include <cstdint>

namespace didora {

/// The three choices of the layer-fill control.
constexpr int32_t kLayerFillMode0 = FourCC("fiB0");
constexpr int32_t kLayerFillMode1 = FourCC("fiB1");
constexpr int32_t kLayerFillMode2 = FourCC("fiB2");

/// True for 'fiB0', 'fiB1' and 'fiB2'.
bool IsLayerFillMode(int32_t mode);

class LayerFillValue {
public:
    /// Mode 0 (not yet a valid mode: parsing replaces it by 'fiB0'), both
    /// colours at the KWColor default, one colour.
    LayerFillValue() = default;
    /// Reads `text` (SetFromString) into a value with the given colour count.
    LayerFillValue(const QString& text, bool twoColors);
    static LayerFillValue FromString(const QString& text, bool twoColors) { return LayerFillValue(text, twoColors); }

    /// "%1|%2|%3" with two colours, "%1|%2" with one.
    QString ToString() const;

    /// Re-reads the value from `text`, keeping its colour count: mode and
    /// colours start from their defaults; with at least two "|"-separated
    /// parts the mode is part 0 (0 when not a decimal integer) and colour 0 is
    /// read from part 1, colour 1 from part 2 when the value has two colours
    /// and the text three parts. Then both colours are clamped and a mode
    /// other than the three choices becomes 'fiB0'. Fewer than two parts read
    /// nothing (mode 'fiB0', default colours).
    void SetFromString(const QString& text);

    /// Colour `index`; any index but 0 on a one-colour value gives colour 0.
    KWColor& Color(int index);
    const KWColor& Color(int index) const;

    int32_t mode = 0;
    KWColor color0;
    KWColor color1;
    bool twoColors = false;
};

} // namespace didora
