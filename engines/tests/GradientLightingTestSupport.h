#pragma once
// A deterministic colour-conversion hook and a comma-decimal locale guard for
// the gradient and lighting tests.

#include "image/core/ColorConversion.h"
#include "image/core/PixelFormat.h"

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <random>
#include <string>

namespace didora {
namespace testing_support {

/// Equal models copy; Gray to RGB replicates; HSB (h, s, b) to RGB gives
/// (b, s, h / 2), recognisably not the identity; RGB to Gray averages.
/// Other pairs leave the output alone (zeros after ConvertColorThroughHook).
inline void FakeHostConversion(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    if (sourceModel == targetModel) {
        for (int i = 0; i < 4; ++i)
            target[i] = source[i];
        return;
    }
    if (targetModel == ColorModelRGB && sourceModel == ColorModelGray) {
        target[0] = target[1] = target[2] = source[0];
        return;
    }
    if (targetModel == ColorModelRGB && sourceModel == ColorModelHSB) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = static_cast<int16_t>(source[0] / 2);
        return;
    }
    if (targetModel == ColorModelGray && sourceModel == ColorModelRGB) {
        target[0] = static_cast<int16_t>((source[0] + source[1] + source[2]) / 3);
        return;
    }
}

/// Installs FakeHostConversion for the test and restores the previous hook.
class ColorHookTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = ColorConversionHook.exchange(&FakeHostConversion); }
    void TearDown() override { ColorConversionHook.store(m_previous); }

private:
    ColorConversionFunction m_previous = nullptr;
};

/// `text` with one to six random edits (insertions, replacements, deletions)
/// of characters drawn from `alphabet`: a damaged preset value.
inline QString MutatedText(const QString& text, const QString& alphabet, std::mt19937& random)
{
    QString result = text;
    const int edits = 1 + int(random() % 6u);
    for (int e = 0; e < edits; ++e) {
        const int pos = int(random() % uint32_t(result.size() + 1));
        const QChar c = alphabet.at(int(random() % uint32_t(alphabet.size())));
        switch (random() % 3u) {
        case 0:
            result.insert(pos, c);
            break;
        case 1:
            if (pos < result.size())
                result[pos] = c;
            break;
        default:
            result.remove(pos, 1);
            break;
        }
    }
    return result;
}

/// Switches Qt's default locale to German and, when the machine has it, the C
/// library's locale to de_DE.UTF-8 (comma as decimal point); restores both.
class CommaDecimalLocale {
public:
    CommaDecimalLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previousC = current ? current : "C";
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_haveCLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, m_previousC.c_str());
        QLocale::setDefault(QLocale::c());
    }
    /// True when the C library's numbers now use a comma.
    bool HaveCLocale() const { return m_haveCLocale; }

private:
    std::string m_previousC;
    bool m_haveCLocale = false;
};

} // namespace testing_support
} // namespace didora
