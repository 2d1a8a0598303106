#pragma once
// The value of the "Reflection Map" parameter of Chrome ('CHrm'), Diamond
// Plate ('MErm'), Glass ('GLrm') and Ripples ('RIrm'): whether a map image is
// used, which file, from the factory or the user's maps, and how strongly and
// how blurred it is reflected. Parameter maps hold it as text: five fields
// joined by "*^*" (source, factory 1/0, strength and blur in general format
// with six significant digits, name), e.g. "1*^*1*^*50*^*50*^*Indoor - Office Space.jpg".
//
// The name is a file name relative to a "ReflectionMaps" folder (or a path):
// whoever opens it must resolve it inside that folder. Texts are read
// leniently and locale-independently; reading never fails.

#include "effects/framework/parameters/ParameterMap.h"

#include <QString>

#include <cstdint>

namespace didora {

class ReflectionMapSpec {
public:
    /// Source 0, not from the factory, strength and blur 0, empty names.
    ReflectionMapSpec() = default;
    /// The default value, then FromString when `text` is not empty.
    explicit ReflectionMapSpec(const QString& text);

    /// A value with these fields (the base name derived from the name).
    static ReflectionMapSpec Of(int32_t source, bool factory, double strength, double blur, const QString& name);

    /// The five-field text form.
    QString ToString() const;
    /// With fewer than five parts the whole value becomes the default value;
    /// otherwise the five fields are read (a part that is no number reads as
    /// 0, a non-zero factory number means true, parts after the fifth are
    /// ignored) and `baseName` is left as it was.
    void FromString(const QString& text);

    /// Sets `name` and derives `baseName` from it.
    void SetName(const QString& fileName);
    /// The name without its extension: the part before the last "." when that
    /// dot is not the first character, else the whole name.
    static QString BaseNameOf(const QString& fileName);

    /// Equal for map preparation: every field but `baseName`.
    bool SameMap(const ReflectionMapSpec& o) const;
    bool operator==(const ReflectionMapSpec& o) const { return SameMap(o) && baseName == o.baseName; }
    bool operator!=(const ReflectionMapSpec& o) const { return !(*this == o); }

    int32_t source = 0;   ///< 0 no reflection map, 1 a map from a file
    bool factory = false; ///< resolve `name` in the factory maps, else the user's
    double strength = 0.0; ///< percent
    double blur = 0.0;     ///< percent
    QString name;
    QString baseName; ///< never written to the text
};

/// Fills `spec` from an older preset that kept the map settings in five keys:
/// source 1 when the enabled key's integer is not 0; name (and base name) from
/// the name key's text; strength and blur as numbers; factory as a boolean.
/// Missing keys read as 0, empty or false.
void ReadReflectionMapSpec(const ParameterMap& map, int32_t enabledKey, int32_t nameKey, int32_t strengthKey,
                           int32_t blurKey, int32_t factoryKey, ReflectionMapSpec& spec);

/// Stores an older preset's five map keys into `map` before the preset is
/// read, so that the reader takes them when the preset has them: the enabled
/// and factory keys as the booleans given, the name as an empty text,
/// strength and blur as the int 0 (values already there are replaced).
void SeedLegacyReflectionMapKeys(ParameterMap& map, int32_t enabledKey, int32_t nameKey, int32_t strengthKey,
                                 int32_t blurKey, int32_t factoryKey, bool enabled, bool factory);

} // namespace didora
