/*
 * Checks the text form of a ReflectionMapSpec in both directions, its base names, its two kinds of
 * equality and the reading of the same settings from a ParameterMap. The text holds source,
 * factory, strength, blur and name, joined by *^*, and the expected strings and numbers are worked
 * out by hand. The base name is not part of that text, so the tests set and check it apart. Each
 * test builds its own values; the locale test alone changes process-wide state, and puts it back.
 */
#include "surfaces/ReflectionMapSpec.h"

#include "image/core/FourCC.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace didora {
namespace {

const QString kSep = QStringLiteral("*^*");

QString Join(const QStringList& parts)
{
    return parts.join(kSep);
}

TEST(ReflectionMapSpec, DefaultValueAndItsText)
{
    const ReflectionMapSpec spec;
    EXPECT_EQ(spec.source, 0);
    EXPECT_FALSE(spec.factory);
    EXPECT_EQ(spec.strength, 0.0);
    EXPECT_EQ(spec.blur, 0.0);
    EXPECT_TRUE(spec.name.isEmpty());
    EXPECT_TRUE(spec.baseName.isEmpty());
    EXPECT_EQ(spec.ToString(), QStringLiteral("0*^*0*^*0*^*0*^*"));
    EXPECT_EQ(ReflectionMapSpec(QString()), spec);
}

TEST(ReflectionMapSpec, WritesTheFiveFields)
{
    ReflectionMapSpec chrome;
    chrome.source = 1;
    chrome.factory = true;
    chrome.strength = 50;
    chrome.blur = 50;
    chrome.SetName(QStringLiteral("Indoor - Office Space.jpg"));
    EXPECT_EQ(chrome.ToString(), QStringLiteral("1*^*1*^*50*^*50*^*Indoor - Office Space.jpg"));

    ReflectionMapSpec odd;
    odd.source = 1;
    odd.strength = 33.333333;
    odd.blur = 12.5;
    odd.name = QStringLiteral("sky.jpg");
    EXPECT_EQ(odd.ToString(), QStringLiteral("1*^*0*^*33.3333*^*12.5*^*sky.jpg"));
    // Numbers are written with six significant digits, so 33.333333 becomes 33.3333 and the value
    // read back is the shortened one.
    EXPECT_EQ(ReflectionMapSpec(odd.ToString()).strength, 33.3333);
}

TEST(ReflectionMapSpec, ReadsLeniently)
{
    struct Case {
        QStringList parts;
        int32_t source;
        bool factory;
        double strength;
        double blur;
        const char* name;
    };
    // Text that is no number reads as 0, and so do nan, inf and a decimal comma. A factory field
    // of 2 counts as true, and parts after the fifth are dropped.
    const Case cases[] = {
        {{"1", "1", "0.5", "2", "sky.jpg"}, 1, true, 0.5, 2.0, "sky.jpg"},
        {{"1", "0", "0.5", "2", "a", "b"}, 1, false, 0.5, 2.0, "a"},
        {{"x", "2", "y", "10", "m"}, 0, true, 0.0, 10.0, "m"},
        {{"1", "1", "nan", "inf", ""}, 1, true, 0.0, 0.0, ""},
        {{"1", "1", "0,5", "2", "n"}, 1, true, 0.0, 2.0, "n"},
        // Fewer than five parts: the default value.
        {{"1", "1", "0.5", "2"}, 0, false, 0.0, 0.0, ""},
        {{""}, 0, false, 0.0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Join(c.parts).toStdString());
        ReflectionMapSpec spec;
        // The numbers 7 and 9 and the name old.jpg match no expected result, so a field that
        // reading failed to overwrite would show.
        spec.source = 7;
        spec.factory = true;
        spec.strength = 9;
        spec.blur = 9;
        spec.SetName(QStringLiteral("old.jpg"));
        spec.FromString(Join(c.parts));
        EXPECT_EQ(spec.source, c.source);
        EXPECT_EQ(spec.factory, c.factory);
        EXPECT_EQ(spec.strength, c.strength);
        EXPECT_EQ(spec.blur, c.blur);
        EXPECT_EQ(spec.name, QString::fromUtf8(c.name));
        // Reading leaves the base name alone unless the value was reset.
        EXPECT_EQ(spec.baseName, c.parts.size() >= 5 ? QStringLiteral("old") : QString());
    }
}

TEST(ReflectionMapSpec, NameHoldingTheSeparatorIsCut)
{
    ReflectionMapSpec spec;
    spec.source = 1;
    spec.name = QStringLiteral("a*^*b.jpg");
    // The text splits into six parts, 1, 0, 0, 0, a and b.jpg, and the fifth becomes the name.
    EXPECT_EQ(ReflectionMapSpec(spec.ToString()).name, QStringLiteral("a"));
}

TEST(ReflectionMapSpec, BaseNames)
{
    EXPECT_EQ(ReflectionMapSpec::BaseNameOf(QStringLiteral("Nature - Beach.jpg")), QStringLiteral("Nature - Beach"));
    EXPECT_EQ(ReflectionMapSpec::BaseNameOf(QStringLiteral("noext")), QStringLiteral("noext"));
    // A dot in first place does not start an extension; otherwise the last dot cuts, so a.b.c
    // loses only .c.
    EXPECT_EQ(ReflectionMapSpec::BaseNameOf(QStringLiteral(".hidden")), QStringLiteral(".hidden"));
    EXPECT_EQ(ReflectionMapSpec::BaseNameOf(QStringLiteral("a.b.c")), QStringLiteral("a.b"));
}

TEST(ReflectionMapSpec, PreparationEqualityIgnoresTheBaseName)
{
    ReflectionMapSpec a(QStringLiteral("1*^*1*^*50*^*0*^*x.jpg"));
    ReflectionMapSpec b = a;
    b.baseName = QStringLiteral("other");
    EXPECT_TRUE(a.SameMap(b));
    EXPECT_NE(a, b);
    b.blur = 1;
    EXPECT_FALSE(a.SameMap(b));
}

TEST(ReflectionMapSpec, LegacyKeys)
{
    const int32_t en = FourCC("RIru"), file = FourCC("RIrf"), str = FourCC("RIrs"), blur = FourCC("RIrb"),
                  fac = FourCC("RIfr");
    ParameterMap map;
    // A stored 2 has to come out as source 1, and the blur arrives as text, so reading converts
    // values instead of copying them.
    map.insert(en, 2);
    map.insert(file, QStringLiteral("Nature - Beach.jpg"));
    map.insert(str, 25.0);
    map.insert(blur, QStringLiteral("3.5"));
    map.insert(fac, true);
    ReflectionMapSpec spec;
    ReadReflectionMapSpec(map, en, file, str, blur, fac, spec);
    EXPECT_EQ(spec.source, 1);
    EXPECT_TRUE(spec.factory);
    EXPECT_EQ(spec.strength, 25.0);
    EXPECT_EQ(spec.blur, 3.5);
    EXPECT_EQ(spec.name, QStringLiteral("Nature - Beach.jpg"));
    EXPECT_EQ(spec.baseName, QStringLiteral("Nature - Beach"));

    // Starts from a filled value, so keys absent from the map must reset the fields, not leave
    // them.
    ReflectionMapSpec empty(QStringLiteral("1*^*1*^*5*^*5*^*x.jpg"));
    ReadReflectionMapSpec(ParameterMap(), en, file, str, blur, fac, empty);
    EXPECT_EQ(empty, ReflectionMapSpec());
}

TEST(ReflectionMapSpec, CommaDecimalLocaleChangesNothing)
{
    const QLocale previous;
    // Copied into a string at once, because the storage setlocale points to may be overwritten by
    // the next call.
    const std::string cPrevious = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    ReflectionMapSpec spec;
    spec.strength = 12.5;
    spec.blur = 0.25;
    // Writing and parsing both run while the German default is in force; a conversion that
    // followed it would write 12,5.
    const QString text = spec.ToString();
    const ReflectionMapSpec back(QStringLiteral("1*^*1*^*12.5*^*0.25*^*n"));
    QLocale::setDefault(previous);
    std::setlocale(LC_ALL, cPrevious.c_str());
    EXPECT_EQ(text, QStringLiteral("0*^*0*^*12.5*^*0.25*^*"));
    EXPECT_EQ(back.strength, 12.5);
    EXPECT_EQ(back.blur, 0.25);
}

} // namespace
} // namespace didora
