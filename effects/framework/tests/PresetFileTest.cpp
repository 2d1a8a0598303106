/*
 * Checks that a parameter map written as preset XML, to a file or to a string, comes back as the
 * expected map, and pins what happens to the caller's map and outputs when a document is bad. The
 * fixture registers a small set of effects first, because the registry decides which codes are
 * written, under which display name, and how a value's text is typed on reading. Tests then either
 * send a ready-made map through the writer or compose XML by hand and put its bytes in a temporary
 * file for the readers. The UI language is pinned to en-us, since reading also picks the one name,
 * category and description to show from the language lists. An older XML form has a reader of its
 * own with different rules, tested near the end.
 */
#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "image/core/FourCC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace didora {
namespace {

const int32_t kBacklight = FourCC("lmbL");
// A second effect whose parameter GLgr is put into the Backlight setting, so the tests can tell
// that the writer leaves out parameters belonging to another effect.
const int32_t kOther = FourCC("lmgL");

// A Backlight-like effect: one parameter of every kind, one not saved.
void DeclarePresetTestEffects()
{
    DeclareEffectCommonParameters(kBacklight);
    RegisterParameter(FourCC("BLbl"), kTypeString, QStringLiteral("5 1179869540"), QStringLiteral("Blur"), kBacklight,
                      true);
    RegisterParameter(FourCC("BLds"), kTypeString, QStringLiteral("10 1179869540"), QStringLiteral("Streak Size"),
                      kBacklight, true);
    RegisterParameter(FourCC("BLin"), kTypeInt, 50, QStringLiteral("Intensity"), kBacklight, true);
    RegisterParameter(FourCC("BLon"), kTypeBool, false, QStringLiteral("Enabled"), kBacklight, true);
    RegisterParameter(FourCC("BLop"), kTypeDouble, 1.0, QStringLiteral("Opacity"), kBacklight, true);
    // The last argument says whether the parameter is saved. BLtm is the one registered with
    // false, so it must be missing from both written forms even when the map holds a value for it.
    RegisterParameter(FourCC("BLtm"), kTypeInt, 0, QStringLiteral("Scratch"), kBacklight, false);
    RegisterParameter(FourCC("BLxx"), kTypeString, QString(), QString(), kBacklight, true); // no display name
    DeclareEffectCommonParameters(kOther);
    RegisterParameter(FourCC("GLgr"), kTypeString, QStringLiteral("10 1179869540"), QStringLiteral("Glow Radius"),
                      kOther, true);
    DeclareCommonParameters();
}

// Gives a code the way the XML carries it, as a decimal number. The array reference accepts just
// four characters plus the terminator, so a literal of another length does not compile; code held
// as a plain pointer goes through testing::Code instead.
QString KeyId(const char (&code)[5])
{
    return QString::number(FourCC(code));
}

// The sample setting mixes what must be written with what must not: BLtm is unsaved, GLgr belongs
// to the other effect, and RndS, NLnl and KWsf stay out once an effect is named. Parameter values
// differ from their registered defaults, so a default slipping in would show.
// ExpectedBacklightFile and the round-trip test depend on these exact values.
ParameterMap TwoLanguageBacklightSetting()
{
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("ja-jp"), QStringLiteral("バット")},
                                           {QStringLiteral("en-us"), QStringLiteral("Bat Signal")}});
    map.insert(FourCC("SElc"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("White")},
                                           {QStringLiteral("ja-jp"), QStringLiteral("白")}});
    // English alone has a description. The Japanese entry is therefore written with an empty desc
    // and reads back as an empty text rather than as a missing key. The quotes, angle brackets and
    // ampersand exercise attribute escaping.
    map.insert(FourCC("SEld"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("A \"quoted\" <desc> & more")}});
    map.insert(FourCC("FiMO"), kBacklight);
    map.insert(FourCC("FSmo"), FourCC("FSad"));
    // These two flags are written in the string form but left out of the file form.
    map.insert(FourCC("SEmo"), true);
    map.insert(FourCC("SEus"), false);
    map.insert(FourCC("SEna"), QStringLiteral("Bat Signal"));
    map.insert(FourCC("SEca"), QStringLiteral("White"));
    // This text occurs in neither description list. After a round trip SEde holds the English
    // description, which shows that the value is derived from the lists on reading and not carried
    // over from here.
    map.insert(FourCC("SEde"), QStringLiteral("x"));
    map.insert(FourCC("RndS"), 5);
    map.insert(FourCC("NLnl"), 1);
    map.insert(FourCC("KWsf"), false);
    map.insert(FourCC("BLbl"), QStringLiteral("12.5 1179870840"));
    map.insert(FourCC("BLds"), QStringLiteral("50 1179869540"));
    map.insert(FourCC("BLin"), -3);
    map.insert(FourCC("BLon"), true);
    map.insert(FourCC("BLop"), 0.1);
    map.insert(FourCC("BLtm"), 9);
    map.insert(FourCC("BLxx"), QStringLiteral("v"));
    map.insert(FourCC("GLgr"), QStringLiteral("3 1179869540"));
    return map;
}

// The complete file expected for TwoLanguageBacklightSetting, compared character by character, so
// indentation, order and comments all count. Parameters come in ascending code order: the BL codes
// first, then FSmo before FiMO, because S is below i in ASCII. Locales are written with an
// underscore although the map's tags use a hyphen.
QString ExpectedBacklightFile()
{
    // Filled with the three-argument form of arg, which replaces the placeholders in one pass, so
    // a percent sign inside a value would not be taken for another placeholder.
    const QString p = QStringLiteral("        <!--%1-->\n        <param keyid=\"%2\">%3</param>\n");
    QString doc;
    doc += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    doc += QStringLiteral("<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\">\n");
    doc += QStringLiteral("    <languages>\n");
    doc += QStringLiteral("        <lang locale=\"en_us\" name=\"Bat Signal\" category=\"White\" "
                          "desc=\"A &quot;quoted&quot; &lt;desc&gt; &amp; more\"/>\n");
    doc += QStringLiteral("        <lang locale=\"ja_jp\" name=\"バット\" category=\"白\" desc=\"\"/>\n");
    doc += QStringLiteral("    </languages>\n");
    doc += QStringLiteral("    <parameters>\n");
    doc += p.arg(QStringLiteral("Blur"), KeyId("BLbl"), QStringLiteral("12.5 1179870840"));
    doc += p.arg(QStringLiteral("Streak Size"), KeyId("BLds"), QStringLiteral("50 1179869540"));
    doc += p.arg(QStringLiteral("Intensity"), KeyId("BLin"), QStringLiteral("-3"));
    doc += p.arg(QStringLiteral("Enabled"), KeyId("BLon"), QStringLiteral("true"));
    // 0.1 has no exact binary form; the writer must give the short text that reads back to the
    // same double, not a long run of digits.
    doc += p.arg(QStringLiteral("Opacity"), KeyId("BLop"), QStringLiteral("0.1"));
    // A parameter without a display name gets no comment.
    doc += QStringLiteral("        <param keyid=\"%1\">v</param>\n").arg(KeyId("BLxx"));
    doc += p.arg(QStringLiteral("Scaling Mode"), QStringLiteral("1179872623"), QString::number(FourCC("FSad")));
    doc += p.arg(QStringLiteral("Filter Mode"), QStringLiteral("1181306191"), QString::number(kBacklight));
    doc += QStringLiteral("    </parameters>\n");
    doc += QStringLiteral("</setting>\n");
    return doc;
}

// Opens without the Text flag, so carriage returns survive and the layout test can look for them.
// A file that cannot be opened gives a null string, which then fails the caller's comparison.
QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Replaces an existing file of that name and succeeds only if the full byte count was accepted.
// Taking bytes rather than text lets tests store malformed or non-UTF-8 content.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Wraps parameter elements in a valid document. The language entry named N is needed: without a
// named language a read fails, and tests aimed at parameters would fail for the wrong reason. The
// version is a parameter so that VersionRules can vary it.
QByteArray Document(const QString& params, const QString& version = QStringLiteral("1"))
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<setting set=\"Didora 7\" "
                                 "filter=\"Didora\" kwxml_version=\"%1\">\n<languages>\n"
                                 "<lang locale=\"en_US\" name=\"N\" category=\"C\" desc=\"D\"/>\n</languages>\n"
                                 "<parameters>\n%2</parameters>\n</setting>\n")
                      .arg(version, params);
    return doc.toUtf8();
}

// The text goes in unescaped, so callers can pass entities or CDATA as markup and must escape a
// literal ampersand or angle bracket themselves.
QString Param(const char (&code)[5], const QString& text)
{
    return QStringLiteral("<param keyid=\"%1\">%2</param>\n").arg(KeyId(code), text);
}

// GoogleTest builds a new fixture for each test, so each starts with an empty directory of its own
// and freshly registered effects.
class PresetFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeclarePresetTestEffects();
        // Reading chooses SEna, SEca and SEde by UI language. Without this override the expected
        // texts would depend on the machine's language settings.
        BaseGraphicsApplication::SetUiLanguageOverride(QStringLiteral("en-us"));
        ASSERT_TRUE(m_dir.isValid());
    }
    // Withdraws the override after each test, including one changed inside a test body, as
    // SelectSettingLanguageRules does.
    void TearDown() override { BaseGraphicsApplication::SetUiLanguageOverride(QString()); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    /// Reads `bytes` as a preset file into a map holding a marker value.
    bool ReadBytes(const QByteArray& bytes, ParameterMap& map)
    {
        // The name is the same on each call, so a later call replaces the earlier document.
        // HostileDocumentsFailCleanly relies on this: it reads the header from in.f1s right after
        // calling this helper.
        const QString path = Path(QStringLiteral("in.f1s"));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function returning bool.
        EXPECT_TRUE(WriteBytes(path, bytes));
        return ReadPresetFile(path, map);
    }

    // Removes the directory and its contents when the fixture is destroyed, so tests need not
    // delete their files, fifos or oversized documents.
    QTemporaryDir m_dir;
};

TEST_F(PresetFileTest, FileHasTheDocumentedLayout)
{
    const QString path = Path(QStringLiteral("White__Bat Signal.f1s"));
    ASSERT_TRUE(WritePresetFile(path, TwoLanguageBacklightSetting(), QStringLiteral("Didora")));
    const QString text = ReadText(path);
    EXPECT_EQ(text, ExpectedBacklightFile());
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    // No byte-order mark: the file starts with the declaration.
    QFile f(path);
    // The raw bytes are examined here because QString::fromUtf8, used by ReadText, drops a leading
    // byte-order mark and would hide it.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("<?xml"));
}

// The string form differs from the file form in carrying SEmo and SEus. Without a filter argument
// the root says Didora; a third argument replaces that name.
TEST_F(PresetFileTest, TextFormKeepsModifiedAndUserFlags)
{
    QString text;
    EXPECT_TRUE(WritePresetString(text, TwoLanguageBacklightSetting()));
    EXPECT_TRUE(text.contains(QStringLiteral("filter=\"Didora\"")));
    const QString modified = QStringLiteral("<param keyid=\"%1\">true</param>").arg(KeyId("SEmo"));
    const QString user = QStringLiteral("<param keyid=\"%1\">false</param>").arg(KeyId("SEus"));
    EXPECT_TRUE(text.contains(modified)) << text.toStdString();
    EXPECT_TRUE(text.contains(user));
    // These codes must not appear as parameters: the language lists have their own element, the
    // chosen name, category and description are derived from them, and the rest are unsaved,
    // foreign to the effect or left out when an effect is named.
    for (const char* never : {"SEna", "SEca", "SEde", "SEls", "SElc", "SEld", "RndS", "NLnl", "KWsf", "BLtm", "GLgr"})
        EXPECT_FALSE(text.contains(QStringLiteral("keyid=\"%1\"").arg(QString::number(testing::Code(never)))))
            << never;
    QString custom;
    WritePresetString(custom, TwoLanguageBacklightSetting(), QStringLiteral("Reflection Maps"));
    EXPECT_TRUE(custom.contains(QStringLiteral("filter=\"Reflection Maps\"")));
}

TEST_F(PresetFileTest, FileReadsBackToAnEqualMap)
{
    const QString path = Path(QStringLiteral("p.f1s"));
    const ParameterMap source = TwoLanguageBacklightSetting();
    ASSERT_TRUE(WritePresetFile(path, source, QStringLiteral("Didora")));

    // The expected map is built from an empty one instead of copying the source, because reading
    // back does not restore what the writer left out, such as BLtm, GLgr, RndS and the two flags.
    ParameterMap expected = NewParameterMap();
    for (const char* code : {"SEls", "SElc", "BLbl", "BLds", "BLin", "BLon", "BLop", "BLxx", "FSmo", "FiMO"})
        expected.insert(testing::Code(code), source.value(testing::Code(code)));
    // Every language gets its three entries, missing ones as empty text.
    expected.insert(FourCC("SEld"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("A \"quoted\" <desc> & more")},
                                                {QStringLiteral("ja-jp"), QString()}});
    expected.insert(FourCC("SEna"), QStringLiteral("Bat Signal"));
    expected.insert(FourCC("SEca"), QStringLiteral("White"));
    expected.insert(FourCC("SEde"), QStringLiteral("A \"quoted\" <desc> & more"));

    ParameterMap read = NewParameterMap();
    ASSERT_TRUE(ReadPresetFile(path, read));
    EXPECT_EQ(read, expected);
    // Comparing maps is not enough for types: QVariant equality can convert between numeric kinds,
    // so an int stored where a double belongs might still compare equal.
    EXPECT_EQ(read.value(FourCC("BLop")).userType(), int(QMetaType::Double));
    EXPECT_EQ(read.value(FourCC("BLin")).userType(), int(QMetaType::Int));
    EXPECT_EQ(read.value(FourCC("BLon")).userType(), int(QMetaType::Bool));

    // The text form round-trips too, flags included.
    QString text;
    WritePresetString(text, source);
    ParameterMap fromText = NewParameterMap();
    ASSERT_TRUE(ReadPresetString(text, fromText));
    // The same expectation serves for the string form once the two flags, which only that form
    // carries, are added.
    expected.insert(FourCC("SEmo"), true);
    expected.insert(FourCC("SEus"), false);
    EXPECT_EQ(fromText, expected);
}

// Numbers in presets use a dot whatever the process locale is. If either side followed the locale,
// 1234.5678 could be written with a comma or cut to 1234 on reading, and presets would not move
// between machines.
TEST_F(PresetFileTest, WritingAndReadingIgnoreACommaDecimalLocale)
{
    const QString path = Path(QStringLiteral("p.f1s"));
    testing::ScopedCommaLocale locale;
    ParameterMap source = TwoLanguageBacklightSetting();
    source.insert(FourCC("BLop"), 1234.5678);
    ASSERT_TRUE(WritePresetFile(path, source, QStringLiteral("Didora")));
    EXPECT_TRUE(ReadText(path).contains(QStringLiteral(">1234.5678</param>")));
    ParameterMap read = NewParameterMap();
    ASSERT_TRUE(ReadPresetFile(path, read));
    EXPECT_EQ(read.value(FourCC("BLop")).toDouble(), 1234.5678);
    // Version 1.0 and value 3.9 both contain a dot, so the version check is tried under the comma
    // locale too. The int parameter drops the fraction and becomes 3.
    ASSERT_TRUE(ReadBytes(Document(Param("BLin", QStringLiteral("3.9")), QStringLiteral("1.0")), read));
    EXPECT_EQ(read.value(FourCC("BLin")).toInt(), 3);
}

// The version is compared as a number, so 1 and 1.0 both pass while 0, 2, empty and non-numeric
// text fail. It is checked before anything is stored: after a refusal BLin is still 77 and no name
// has been set.
TEST_F(PresetFileTest, VersionRules)
{
    struct Case {
        const char* version;
        bool ok;
    };
    for (const Case& c : {Case{"1", true}, Case{"1.0", true}, Case{"2", false}, Case{"0", false}, Case{"", false},
                          Case{"abc", false}}) {
        SCOPED_TRACE(c.version);
        ParameterMap map = NewParameterMap();
        map.insert(FourCC("BLin"), 77);
        const bool ok = ReadBytes(Document(Param("BLin", QStringLiteral("5")), QString::fromUtf8(c.version)), map);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(map.value(FourCC("BLin")).toInt(), c.ok ? 5 : 77);
        if (!c.ok) {
            EXPECT_FALSE(map.contains(FourCC("SEna")));
        }
    }
    // A missing attribute fails the same way and leaves the map untouched.
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("BLin"), 77);
    const ParameterMap before = map;
    QByteArray doc = Document(Param("BLin", QStringLiteral("5")));
    // The leading space is removed with the attribute so that the element stays well formed and
    // the missing version is the sole reason for failure.
    doc.replace(" kwxml_version=\"1\"", "");
    EXPECT_FALSE(ReadBytes(doc, map));
    EXPECT_EQ(map, before);
}

// A bad keyid is treated more harshly than a bad version: the map is emptied, losing both the 5
// just read from the document and the 77 the caller had put there. Callers that need the old
// values must keep a copy. 4294967296 is one more than a 32-bit unsigned number can hold.
TEST_F(PresetFileTest, KeyIdRules)
{
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("BLin"), 77);
    // A keyid that is no unsigned decimal number fails the read and empties the map.
    for (const char* bad : {"abc", "-5", "0x10", "", "4294967296"}) {
        SCOPED_TRACE(bad);
        ParameterMap m = map;
        const QString params =
            Param("BLin", QStringLiteral("5")) + QStringLiteral("<param keyid=\"%1\">1</param>\n").arg(QString::fromUtf8(bad));
        EXPECT_FALSE(ReadBytes(Document(params), m));
        EXPECT_TRUE(m.isEmpty());
    }
    // Unregistered codes are passed over.
    ParameterMap m = map;
    ASSERT_TRUE(ReadBytes(Document(QStringLiteral("<param keyid=\"123456\">9</param>\n") +
                                   Param("BLin", QStringLiteral("6"))),
                          m));
    EXPECT_FALSE(m.contains(123456));
    EXPECT_EQ(m.value(FourCC("BLin")).toInt(), 6);
}

// An int is parsed as a real number, cut toward zero and clamped, so 3.9 gives 3, -3.9 gives -3
// and 1e20 gives 2147483647. Only the exact text true makes a bool true. Text that is no finite
// number leaves int and double values alone, and empty text leaves a string alone. SEls ends up
// with the document's language list, not with a parameter's text.
TEST_F(PresetFileTest, ValuesAreTypedByTheRegistry)
{
    struct Case {
        const char code[5];
        const char* text;
        // The starting value is chosen to differ from a wrong outcome: True and 1 begin at true
        // and must turn false, while unreadable numbers begin at 77 or 1.0 and must stay there.
        QVariant before;
        QVariant after;
    };
    const Case cases[] = {
        {"BLin", "3.9", 77, 3},
        {"BLin", "-3.9", 77, -3},
        {"BLin", "12", 77, 12},
        {"BLin", "x", 77, 77},
        {"BLin", "nan", 77, 77},
        {"BLin", "1e20", 77, 2147483647},
        {"BLon", "true", false, true},
        {"BLon", "True", true, false},
        {"BLon", "1", true, false},
        {"BLop", "2.5e3", 1.0, 2500.0},
        {"BLop", "0.1", 1.0, 0.1},
        {"BLop", "inf", 1.0, 1.0},
        {"BLop", "oops", 1.0, 1.0},
        {"BLbl", "a &amp; b", QStringLiteral("old"), QStringLiteral("a & b")},
        {"BLbl", "x<![CDATA[<y>]]>z", QStringLiteral("old"), QStringLiteral("x<y>z")},
        {"BLbl", "", QStringLiteral("old"), QStringLiteral("old")},
        {"SEls", "text", QVariantMap(), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("N")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.text);
        ParameterMap map = NewParameterMap();
        map.insert(FourCC(c.code), c.before);
        ASSERT_TRUE(ReadBytes(Document(Param(c.code, QString::fromUtf8(c.text))), map));
        EXPECT_EQ(map.value(FourCC(c.code)), c.after);
    }
    // A self-closed param changes nothing either.
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("BLin"), 77);
    ASSERT_TRUE(ReadBytes(Document(QStringLiteral("<param keyid=\"%1\"/>\n").arg(KeyId("BLin"))), map));
    EXPECT_EQ(map.value(FourCC("BLin")).toInt(), 77);
}

// The effect code names the effect that renders the setting: a preset whose
// 'FiMO' cannot be read as one cannot be read at all (it must never fall back
// to the default effect).
TEST_F(PresetFileTest, UnreadableEffectCodeFailsTheRead)
{
    // Five thousand digits are a well-formed number far outside any integer or double range, so
    // this tests overflow and not syntax.
    const QString longText(5000, QLatin1Char('7'));
    // Out-of-range codes fail here, whereas an ordinary int is clamped: 1e20 is accepted for BLin
    // but refused for FiMO, since a clamped code would name some other effect. -3000000000 lies
    // below the smallest 32-bit integer, -2147483648.
    for (const QString& bad : {QString(), QStringLiteral(" "), QStringLiteral("nan"), QStringLiteral("inf"),
                               QStringLiteral("-inf"), QStringLiteral("Backlight"),
                               QStringLiteral("1e20"), QStringLiteral("-3000000000"), longText,
                               QStringLiteral("x").repeated(5000)}) {
        SCOPED_TRACE(bad.left(40).toStdString());
        ParameterMap map = NewParameterMap();
        EXPECT_FALSE(ReadBytes(Document(Param("FiMO", bad) + Param("BLin", QStringLiteral("5"))), map));
        EXPECT_TRUE(map.isEmpty());
    }
    // A self-closed element changes nothing for BLin, but for FiMO it counts as an unreadable code
    // and fails the read.
    ParameterMap selfClosed = NewParameterMap();
    EXPECT_FALSE(ReadBytes(Document(QStringLiteral("<param keyid=\"%1\"/>\n").arg(KeyId("FiMO"))), selfClosed));

    // Surrounding blanks are ignored and a fraction is cut, so the code followed by .7 still gives
    // the code itself.
    for (const QString& good : {QString::number(kBacklight), QStringLiteral(" %1 ").arg(kBacklight),
                                QStringLiteral("%1.7").arg(kBacklight)}) {
        SCOPED_TRACE(good.toStdString());
        ParameterMap map = NewParameterMap();
        ASSERT_TRUE(ReadBytes(Document(Param("FiMO", good)), map));
        EXPECT_EQ(map.value(FourCC("FiMO")).toInt(), kBacklight);
    }
}

TEST_F(PresetFileTest, CrLfFilesRead)
{
    // Both the breaks between elements and those in the header become CR LF; neither may end up in
    // a value or in the chosen name.
    QByteArray doc = Document(Param("BLin", QStringLiteral("4")) + Param("BLbl", QStringLiteral("7 1179870840")));
    doc.replace("\n", "\r\n");
    ParameterMap map = NewParameterMap();
    ASSERT_TRUE(ReadBytes(doc, map));
    EXPECT_EQ(map.value(FourCC("BLin")).toInt(), 4);
    EXPECT_EQ(map.value(FourCC("BLbl")).toString(), QStringLiteral("7 1179870840"));
    EXPECT_EQ(map.value(FourCC("SEna")).toString(), QStringLiteral("N"));
}

// Entries lacking a name or a locale are dropped one by one without failing the read, as long as a
// usable one remains. Here just the first survives, and it also supplies the category.
TEST_F(PresetFileTest, LanguageEntries)
{
    // "en_US" and "en-US" both give the tag "en-us"; a lang without a name is ignored.
    const QByteArray doc =
        "<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\"><languages>"
        "<lang locale=\"en-US\" name=\"Upper\" category=\"c1\" desc=\"d1\"/>"
        "<lang locale=\"ja_JP\" name=\"\" category=\"c2\" desc=\"d2\"/>"
        "<lang locale=\"\" name=\"NoLocale\"/>"
        "</languages><parameters/></setting>";
    ParameterMap map = NewParameterMap();
    ASSERT_TRUE(ReadBytes(doc, map));
    EXPECT_EQ(map.value(FourCC("SEls")).toMap(), (QVariantMap{{QStringLiteral("en-us"), QStringLiteral("Upper")}}));
    EXPECT_EQ(map.value(FourCC("SEca")).toString(), QStringLiteral("c1"));

    // With its single entry dropped for want of a name, no language is left and the whole read
    // fails.
    const QByteArray nameless = "<setting set=\"Didora 7\" filter=\"Didora\" kwxml_version=\"1\"><languages>"
                                "<lang locale=\"en_US\" name=\"\"/></languages><parameters/></setting>";
    ParameterMap m = NewParameterMap();
    EXPECT_FALSE(ReadBytes(nameless, m));
}

// With no FiMO in the map there is no effect to filter by, so RndS is written here although it is
// left out of a Backlight setting. The unregistered code 123456 is written too, and comes first
// because it is smaller than the four-letter codes.
TEST_F(PresetFileTest, EmptyLanguagesAndMapsWithoutAnEffect)
{
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("BLin"), 8);
    map.insert(FourCC("RndS"), 4);
    map.insert(FourCC("NLnl"), 1);
    map.insert(123456, QStringLiteral("unknown"));
    const QString path = Path(QStringLiteral("noeffect.f1s"));
    ASSERT_TRUE(WritePresetFile(path, map, QStringLiteral("Didora")));
    const QString text = ReadText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("    <languages/>\n")));
    // Every unmarked code is written; the unknown one without a comment.
    EXPECT_TRUE(text.contains(QStringLiteral("<!--Random Seed-->")));
    EXPECT_TRUE(text.contains(QStringLiteral("    <parameters>\n        <param keyid=\"123456\">unknown</param>\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("<!--Create New Layer-->")));

    ParameterMap read = NewParameterMap();
    // Failing for want of a named language neither empties nor restores the map: parameters read
    // before that point stay. This differs from a wrong version, which leaves the map untouched,
    // and from a bad keyid, which empties it. A false result therefore says nothing about the
    // map's content by itself.
    EXPECT_FALSE(ReadPresetFile(path, read)); // no named language
    EXPECT_EQ(read.value(FourCC("BLin")).toInt(), 8);
    EXPECT_EQ(read.value(FourCC("RndS")).toInt(), 4);
    EXPECT_FALSE(read.contains(123456));
}

// The requested language wins, then en-us. With neither present another entry serves: of zz-zz and
// fr-fr it is fr-fr, the first in key order. The category is looked up under the language chosen
// for the name, so F gets an empty category because the category list has no fr-fr.
TEST_F(PresetFileTest, SelectSettingLanguageRules)
{
    const QVariantMap both{{QStringLiteral("en-us"), QStringLiteral("E")}, {QStringLiteral("ja-jp"), QStringLiteral("J")}};
    const QVariantMap cats{{QStringLiteral("en-us"), QStringLiteral("EC")}, {QStringLiteral("ja-jp"), QStringLiteral("JC")}};
    struct Case {
        const char* ui;
        QVariantMap names;
        bool ok;
        const char* name;
        const char* category;
    };
    const Case cases[] = {
        {"de-de", both, true, "E", "EC"},
        {"ja-jp", both, true, "J", "JC"},
        {"de-de", QVariantMap{{QStringLiteral("ja-jp"), QStringLiteral("J")}}, true, "J", "JC"},
        {"de-de", QVariantMap{{QStringLiteral("zz-zz"), QStringLiteral("Z")}, {QStringLiteral("fr-fr"), QStringLiteral("F")}},
         true, "F", ""},
        {"de-de", QVariantMap(), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ui);
        ParameterMap map = NewParameterMap();
        map.insert(FourCC("SEls"), c.names);
        map.insert(FourCC("SElc"), cats);
        map.insert(FourCC("SEna"), QStringLiteral("old"));
        map.insert(FourCC("SEde"), QStringLiteral("old description"));
        EXPECT_EQ(SelectSettingLanguage(map, QString::fromUtf8(c.ui)), c.ok);
        EXPECT_EQ(map.value(FourCC("SEna")).toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(map.value(FourCC("SEca")).toString(), QString::fromUtf8(c.category));
        // With no names to choose from, the old name is cleared but the description stays. On
        // success the description is replaced as well, and becomes empty here because the map has
        // no SEld.
        if (!c.ok) {
            EXPECT_EQ(map.value(FourCC("SEde")).toString(), QStringLiteral("old description"));
        } else {
            EXPECT_TRUE(map.value(FourCC("SEde")).toString().isEmpty());
        }
    }
    // Without a tag the UI language decides.
    BaseGraphicsApplication::SetUiLanguageOverride(QStringLiteral("ja-jp"));
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("SEls"), both);
    ASSERT_TRUE(SelectSettingLanguage(map));
    EXPECT_EQ(map.value(FourCC("SEna")).toString(), QStringLiteral("J"));
}

// The header reader returns name, category and description without filling a map. The filter
// argument narrows which kind of file is accepted, and the effect pointer is optional.
TEST_F(PresetFileTest, HeaderReading)
{
    const QString didora = Path(QStringLiteral("d.f1s"));
    ASSERT_TRUE(WritePresetFile(didora, TwoLanguageBacklightSetting(), QStringLiteral("Didora")));
    const QString maps = Path(QStringLiteral("m.f1s"));
    ParameterMap mapSetting = NewParameterMap();
    mapSetting.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("Sky")}});
    ASSERT_TRUE(WritePresetFile(maps, mapSetting, QStringLiteral("Reflection Maps")));

    QString name, category, description;
    int32_t effect = 0;
    ASSERT_TRUE(ReadPresetHeader(didora, QStringLiteral("Didora"), name, category, description, &effect));
    EXPECT_EQ(name, QStringLiteral("Bat Signal"));
    EXPECT_EQ(category, QStringLiteral("White"));
    EXPECT_EQ(description, QStringLiteral("A \"quoted\" <desc> & more"));
    EXPECT_EQ(effect, kBacklight);

    // An empty filter name accepts both kinds; "Didora" refuses the map description.
    EXPECT_TRUE(ReadPresetHeader(didora, QString(), name, category, description));
    EXPECT_TRUE(ReadPresetHeader(maps, QString(), name, category, description));
    EXPECT_EQ(name, QStringLiteral("Sky"));
    EXPECT_FALSE(ReadPresetHeader(maps, QStringLiteral("Didora"), name, category, description));
    // The outputs still held Sky from the preceding call, so this shows that a refused file clears
    // them instead of leaving another preset's texts behind.
    EXPECT_TRUE(name.isEmpty());
    EXPECT_TRUE(category.isEmpty());

    // Wrong product, wrong version, missing file, no language.
    const QString other = Path(QStringLiteral("o.f1s"));
    QByteArray doc = Document(QString());
    // The replacement works on a copy, which keeps doc intact for the nameless case further down.
    ASSERT_TRUE(WriteBytes(other, QByteArray(doc).replace("Didora 7", "Didora 6")));
    EXPECT_FALSE(ReadPresetHeader(other, QString(), name, category, description));
    ASSERT_TRUE(WriteBytes(other, Document(QString(), QStringLiteral("2"))));
    EXPECT_FALSE(ReadPresetHeader(other, QString(), name, category, description));
    EXPECT_FALSE(ReadPresetHeader(Path(QStringLiteral("missing.f1s")), QString(), name, category, description));
    ASSERT_TRUE(WriteBytes(other, QByteArray(doc).replace("name=\"N\"", "name=\"\"")));
    EXPECT_FALSE(ReadPresetHeader(other, QString(), name, category, description));

    // The effect code is only examined when asked for.
    ASSERT_TRUE(WriteBytes(other, Document(QStringLiteral("<param keyid=\"x\">1</param>\n") +
                                           Param("FiMO", QStringLiteral("oops")))));
    EXPECT_TRUE(ReadPresetHeader(other, QString(), name, category, description));
    // Passing the pointer makes the reader go through the parameters, so the malformed keyid x,
    // unnoticed a moment ago, now fails the call. The next document drops that keyid to show that
    // an unreadable FiMO is enough on its own.
    effect = 0;
    EXPECT_FALSE(ReadPresetHeader(other, QString(), name, category, description, &effect));
    ASSERT_TRUE(WriteBytes(other, Document(Param("FiMO", QStringLiteral("oops")))));
    EXPECT_FALSE(ReadPresetHeader(other, QString(), name, category, description, &effect));
    ASSERT_TRUE(WriteBytes(other, Document(Param("FiMO", QStringLiteral("1818386519.7")))));
    EXPECT_TRUE(ReadPresetHeader(other, QString(), name, category, description, &effect));
    EXPECT_EQ(effect, 1818386519);
    // No 'FiMO': the output keeps its value.
    effect = 42;
    ASSERT_TRUE(WriteBytes(other, Document(QString())));
    EXPECT_TRUE(ReadPresetHeader(other, QString(), name, category, description, &effect));
    EXPECT_EQ(effect, 42);
}

// The older reader is more lenient in some ways and stricter in others. It accepts a missing
// version, reads True as true and succeeds without a language, but an empty element or an
// unreadable number stops it, where the current reader would keep the old value and go on.
TEST_F(PresetFileTest, OlderXmlForm)
{
    const int32_t kInt = FourCC("LGin"), kReal = FourCC("LGdb"), kText = FourCC("LGtx"), kFlag = FourCC("LGbo");
    // The map is filled first because its entries decide which codes are known and what type each
    // has. 999 is not among them and is therefore reported in the log instead of stored.
    auto seeded = [&]() {
        ParameterMap map = NewParameterMap();
        map.insert(kInt, 0);
        map.insert(kReal, 0.0);
        map.insert(kText, QString());
        map.insert(kFlag, false);
        return map;
    };
    auto param = [](int32_t code, const char* text) {
        return QStringLiteral("<param keyid=\"%1\">%2</param>").arg(QString::number(code), QString::fromUtf8(text));
    };

    // No version: name and category from the root, under the UI language;
    // lang locales kept as written; missing codes logged, reading goes on.
    {
        ParameterMap map = seeded();
        // The log starts non-empty to show that messages are appended and earlier text is kept.
        QString log = QStringLiteral("start\n");
        const QString xml = QStringLiteral("<setting name=\"Old\" category=\"Cat\"><languages>"
                                           "<lang locale=\"ja_JP\" name=\"J\" category=\"JC\" desc=\"JD\"/></languages>"
                                           "<parameters>") +
                            param(kInt, "7.9") + param(999, "1") + param(kReal, "2.5") + param(kText, "hello") +
                            param(kFlag, "True") + QStringLiteral("</parameters></setting>");
        ASSERT_TRUE(ReadLegacySettingsXml(xml, map, log));
        EXPECT_EQ(log, QStringLiteral("start\nkeyid 999 does not exist in the new settings\n"));
        EXPECT_EQ(map.value(kInt), QVariant(7));
        EXPECT_EQ(map.value(kReal), QVariant(2.5));
        EXPECT_EQ(map.value(kText), QVariant(QStringLiteral("hello")));
        EXPECT_EQ(map.value(kFlag), QVariant(true));
        const QVariantMap names = map.value(FourCC("SEls")).toMap();
        EXPECT_EQ(names.value(QStringLiteral("en-us")).toString(), QStringLiteral("Old"));
        EXPECT_EQ(names.value(QStringLiteral("ja_JP")).toString(), QStringLiteral("J"));
        EXPECT_EQ(map.value(FourCC("SElc")).toMap().value(QStringLiteral("en-us")).toString(), QStringLiteral("Cat"));
        EXPECT_EQ(map.value(FourCC("SEld")).toMap().value(QStringLiteral("ja_JP")).toString(), QStringLiteral("JD"));
        EXPECT_FALSE(map.contains(999));
    }
    // With a version the root's name is not taken.
    {
        ParameterMap map = seeded();
        QString log;
        ASSERT_TRUE(ReadLegacySettingsXml(QStringLiteral("<setting kwxml_version=\"1\" name=\"Old\"/>"), map, log));
        EXPECT_TRUE(map.value(FourCC("SEls")).toMap().isEmpty());
    }
    // Booleans: false for empty, "0" and "false" in any case, true otherwise.
    for (const auto& c : {std::pair<const char*, bool>{"FALSE", false}, {"0", false}, {"no", true}, {"1", true}}) {
        ParameterMap map = seeded();
        // Starts from the opposite of the expected result, so a value that was never stored cannot
        // pass.
        map.insert(kFlag, !c.second);
        QString log;
        ASSERT_TRUE(ReadLegacySettingsXml(QStringLiteral("<setting>") + param(kFlag, c.first) +
                                              QStringLiteral("</setting>"),
                                          map, log));
        EXPECT_EQ(map.value(kFlag).toBool(), c.second) << c.first;
    }
    // Failures and their messages; values stored before a failure stay.
    struct Failure {
        QString body;
        QString message;
    };
    // The text x%2 must reach the log unchanged: a message built by successive arg calls could
    // treat it as a placeholder and put the key number there. In the expected string arg fills
    // just %1, the lowest placeholder, and leaves %2 standing.
    const Failure failures[] = {
        {param(kText, "kept") + QStringLiteral("<param keyid=\"abc\">1</param>"),
         QStringLiteral("keyid \"abc\" was not a number\n")},
        {param(kText, "kept") + QStringLiteral("<param keyid=\"%1\"></param>").arg(kInt),
         QStringLiteral("There were no characters for keyid \"%1\" \n").arg(kInt)},
        {param(kText, "kept") + param(kInt, "x%2"),
         QStringLiteral("could not convert \"x%2\" to int for key %1\n").arg(kInt)},
        {param(kText, "kept") + param(kReal, "y"), QStringLiteral("could not convert \"y\" to double for key %1\n").arg(kReal)},
        {param(kText, "kept") + QStringLiteral("<unclosed"),
         QStringLiteral("Error found while trying to read setting\n")},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.message.toStdString());
        ParameterMap map = seeded();
        QString log;
        EXPECT_FALSE(ReadLegacySettingsXml(QStringLiteral("<setting>") + f.body + QStringLiteral("</setting>"), map, log));
        EXPECT_EQ(log, f.message);
        EXPECT_EQ(map.value(kText).toString(), QStringLiteral("kept"));
    }
}

// A write that fails halfway must leave the old file complete and add no partial file beside it,
// so the new content may not go straight over the old.
TEST_F(PresetFileTest, FailedWriteKeepsTheOldPreset)
{
    const QString path = Path(QStringLiteral("keep.f1s"));
    ASSERT_TRUE(WritePresetFile(path, TwoLanguageBacklightSetting(), QStringLiteral("Didora")));
    const QString before = ReadText(path);

    // A full disk: the file-size limit makes every write past it fail.
    ParameterMap big = TwoLanguageBacklightSetting();
    // 100000 characters are far above the 4096-byte limit set below, so the write must run into
    // it.
    big.insert(FourCC("BLbl"), QString(100000, QLatin1Char('x')));
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write call return an error that the writer can report.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WritePresetFile(path, big, QStringLiteral("Didora"));
    // Limit and handler are restored before the expectations run. A failing one prints, and with
    // output sent to a file that printing would itself be subject to the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.f1s")});

    // Paths that cannot be written report failure.
    EXPECT_FALSE(WritePresetFile(QString(), big, QStringLiteral("Didora")));
    // Two more targets that cannot be written: an existing folder with the preset's name, and a
    // path whose parent is a regular file, so no folder can be created there.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.f1s")));
    EXPECT_FALSE(WritePresetFile(Path(QStringLiteral("folder.f1s")), big, QStringLiteral("Didora")));
    EXPECT_FALSE(WritePresetFile(Path(QStringLiteral("keep.f1s/below.f1s")), big, QStringLiteral("Didora")));
}

TEST_F(PresetFileTest, WriteCreatesFoldersAndKeepsPermissions)
{
    const QString path = Path(QStringLiteral("Didora/Backlight/new.f1s"));
    ASSERT_TRUE(WritePresetFile(path, TwoLanguageBacklightSetting(), QStringLiteral("Didora")));
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The umask can be read only by setting it, so it is changed and put back at once. With a mask
    // of 022, for instance, a new preset must have mode 0644.
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // 0640 differs from what a new file gets under common masks. Saving again must keep it, which
    // matters if the writer replaces the file with a new one rather than rewriting it in place.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(WritePresetFile(path, NewParameterMap(), QStringLiteral("Didora")));
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PresetFileTest, WrittenTextsAlwaysReadBack)
{
    ParameterMap map = TwoLanguageBacklightSetting();
    // XML 1.0 does not allow these control characters, so the writer drops them and abc is left.
    // The literal is split because b and c are hex digits and would otherwise be taken into the
    // escapes before them.
    map.insert(FourCC("BLbl"), QStringLiteral("a\x01" "b\x1f" "c"));
    map.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("n\x02me")}});
    // An XML comment may not contain two hyphens in a row or end with one. This display name does
    // both, and written as it stands it would make the file unreadable.
    RegisterParameter(FourCC("BLds"), kTypeString, QString(), QStringLiteral("Streak -- Size-"), kBacklight, true);
    const QString path = Path(QStringLiteral("odd.f1s"));
    ASSERT_TRUE(WritePresetFile(path, map, QStringLiteral("Didora")));
    // The registry is shared state, so the normal name is put back before reading; the values must
    // be found by keyid alone, whatever the comment said.
    RegisterParameter(FourCC("BLds"), kTypeString, QStringLiteral("10 1179869540"), QStringLiteral("Streak Size"),
                      kBacklight, true);
    ParameterMap read = NewParameterMap();
    ASSERT_TRUE(ReadPresetFile(path, read));
    EXPECT_EQ(read.value(FourCC("BLbl")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(read.value(FourCC("SEna")).toString(), QStringLiteral("nme"));
}

// What a language entry may carry is bounded: a preset beyond the bounds is
// refused as a whole and said to be so, for the lists to name it (a name of
// megabytes would be laid out for every row of a preset tree). What the
// writer writes stays within them.
TEST_F(PresetFileTest, LanguageEntriesBeyondTheBoundsAreRefusedAsAWhole)
{
    const auto lang = [](const QString& locale, int nameLength, int categoryLength, int descriptionLength) {
        return QStringLiteral("<lang locale=\"%1\" name=\"%2\" category=\"%3\" desc=\"%4\"/>\n")
            .arg(locale, QString(nameLength, QLatin1Char('n')), QString(categoryLength, QLatin1Char('c')),
                 QString(descriptionLength, QLatin1Char('d')));
    };
    const auto document = [](const QString& langs) {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<setting set=\"Didora 7\" "
                               "filter=\"Didora\" kwxml_version=\"1\">\n<languages>\n") +
                langs + QStringLiteral("</languages>\n<parameters>\n") + Param("BLin", QStringLiteral("7")) +
                QStringLiteral("</parameters>\n</setting>\n"))
            .toUtf8();
    };
    QString manyLanguages;
    // Runs up to and including the maximum, which makes one language too many, each with a
    // distinct locale.
    for (int i = 0; i <= kMaxPresetLanguages; ++i)
        manyLanguages += lang(QStringLiteral("x%1").arg(i), 1, 1, 1);
    const int n = kMaxPresetNameLength;
    const int d = kMaxPresetDescriptionLength;
    // Each refused case breaks a single bound, and the first case sits exactly on the text bounds
    // to show that they are inclusive. The de_de case shows that an entry is checked even when
    // another language would be displayed.
    struct Case {
        const char* what;
        QString langs;
        bool reads;
    } cases[] = {
        {"texts at the bounds", lang(QStringLiteral("en_us"), n, n, d), true},
        {"a name of five megabytes", lang(QStringLiteral("en_us"), 5 * 1024 * 1024, 1, 1), false},
        {"a name one beyond", lang(QStringLiteral("en_us"), n + 1, 1, 1), false},
        {"a category one beyond", lang(QStringLiteral("en_us"), 1, n + 1, 1), false},
        {"a description one beyond", lang(QStringLiteral("en_us"), 1, 1, d + 1), false},
        {"a long text in another language",
         lang(QStringLiteral("en_us"), 1, 1, 1) + lang(QStringLiteral("de_de"), n + 1, 1, 1), false},
        {"a locale of 65 characters", lang(QString(65, QLatin1Char('e')), 1, 1, 1), false},
        {"one language more than allowed", manyLanguages, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Path(QStringLiteral("bounds.f1s"));
        ASSERT_TRUE(WriteBytes(path, document(c.langs)));
        ParameterMap map = NewParameterMap();
        // Starts as the opposite of the expected answer, so the check passes only if the reader
        // really sets the flag, on success as well as on refusal.
        bool beyond = c.reads;
        EXPECT_EQ(ReadPresetFile(path, map, &beyond), c.reads);
        EXPECT_EQ(beyond, !c.reads);
        // The document carries BLin after the languages; its absence shows that a refused preset
        // leaves none of its parameters in the map.
        EXPECT_EQ(map.contains(FourCC("BLin")), c.reads);
        QString name, category, description;
        beyond = c.reads;
        EXPECT_EQ(ReadPresetHeader(path, QString(), name, category, description, nullptr, &beyond), c.reads);
        EXPECT_EQ(beyond, !c.reads);
        // The one case that reads has a name of exactly the maximum length; in the others the
        // output must be empty, not a shortened name.
        EXPECT_EQ(name.size(), c.reads ? n : 0);
    }

    // A file that is not a regular file and one larger than any preset are
    // beyond the bounds too; a missing file and a broken one are not.
    const QString fifo = Path(QStringLiteral("fifo.f1s"));
    // Opening a fifo for reading normally waits for a writer, and none exists here, so a reader
    // that does not check the file type first would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = Path(QStringLiteral("huge.f1s"));
    ASSERT_TRUE(WriteBytes(huge, QByteArray(kMaxPresetDocumentSize + 1, ' ')));
    const QString broken = Path(QStringLiteral("broken.f1s"));
    ASSERT_TRUE(WriteBytes(broken, "<setting kwxml_version=\"1\"><languages><lang"));
    const struct {
        QString path;
        bool beyond;
    } files[] = {{fifo, true}, {huge, true}, {Path(QStringLiteral("missing.f1s")), false}, {broken, false}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.path.toStdString());
        ParameterMap map = NewParameterMap();
        // Again begins with the wrong answer. A missing or broken file must set the flag to false,
        // so that lists do not report it as exceeding the bounds.
        bool beyond = !f.beyond;
        EXPECT_FALSE(ReadPresetFile(f.path, map, &beyond));
        EXPECT_EQ(beyond, f.beyond);
        QString name, category, description;
        beyond = !f.beyond;
        EXPECT_FALSE(ReadPresetHeader(f.path, QString(), name, category, description, nullptr, &beyond));
        EXPECT_EQ(beyond, f.beyond);
    }

    // The writer cuts texts to the bounds, so what it writes reads back.
    ParameterMap overlong = NewParameterMap();
    // Each text is 50 characters too long. The writer shortens it and still succeeds, because
    // refusing or writing it in full would leave the user with a preset that cannot be loaded.
    overlong.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("en-us"), QString(n + 50, QLatin1Char('N'))}});
    overlong.insert(FourCC("SElc"), QVariantMap{{QStringLiteral("en-us"), QString(n + 50, QLatin1Char('C'))}});
    overlong.insert(FourCC("SEld"), QVariantMap{{QStringLiteral("en-us"), QString(d + 50, QLatin1Char('D'))}});
    const QString written = Path(QStringLiteral("written.f1s"));
    ASSERT_TRUE(WritePresetFile(written, overlong, QStringLiteral("Didora")));
    ParameterMap read = NewParameterMap();
    ASSERT_TRUE(ReadPresetFile(written, read));
    EXPECT_EQ(read.value(FourCC("SEna")).toString(), QString(n, QLatin1Char('N')));
    EXPECT_EQ(read.value(FourCC("SEca")).toString(), QString(n, QLatin1Char('C')));
    EXPECT_EQ(read.value(FourCC("SEde")).toString(), QString(d, QLatin1Char('D')));
}

TEST_F(PresetFileTest, HostileDocumentsFailCleanly)
{
    // Nested entities: each level repeats the one below a dozen times or more, so less than a
    // kilobyte of text would expand to megabytes if the parser followed it through.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE setting [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<setting set=\"Didora 7\" kwxml_version=\"1\"><parameters><param keyid=\"1\">&e;&e;&e;&e;&e;</param>"
        "</parameters></setting>";
    // The garbage input needs its explicit length of 10, since it begins with a zero byte and
    // would otherwise count as empty. The repeated elements are opened 50000 deep and never
    // closed, which would strain a reader that recurses per level.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("\x00\x01\x02garbage", 10),
        QByteArray("<setting kwxml_version=\"1\"><languages><lang"),
        QByteArray(20000, '<'),
        QByteArray("<a>") .repeated(50000),
        laughs,
    };
    // Each input goes to all three readers. The header call takes no bytes of its own but reads
    // the in.f1s that ReadBytes has just written, so the order of the two matters.
    for (const QByteArray& input : inputs) {
        ParameterMap map = NewParameterMap();
        EXPECT_FALSE(ReadBytes(input, map));
        QString name, category, description;
        int32_t effect = 0;
        EXPECT_FALSE(ReadPresetHeader(Path(QStringLiteral("in.f1s")), QString(), name, category, description, &effect));
        QString log;
        ParameterMap legacy = NewParameterMap();
        EXPECT_FALSE(ReadLegacySettingsXml(QString::fromUtf8(input), legacy, log));
    }

    // Not a regular file: refused without blocking; the map is untouched.
    const QString fifo = Path(QStringLiteral("fifo.f1s"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ParameterMap map = NewParameterMap();
    map.insert(FourCC("BLin"), 5);
    const ParameterMap before = map;
    EXPECT_FALSE(ReadPresetFile(fifo, map));
    // A directory is refused in the same way as the fifo.
    EXPECT_FALSE(ReadPresetFile(m_dir.path(), map));
    EXPECT_EQ(map, before);

    // Oversized documents are not read.
    const QString huge = Path(QStringLiteral("huge.f1s"));
    QByteArray doc = Document(Param("BLin", QStringLiteral("6")));
    // Blanks after the root element are valid XML, so the document is correct apart from its size
    // and the size limit is the only ground for refusing it. BLin staying at 5 instead of 6 shows
    // that nothing was parsed into the map.
    doc.append(QByteArray(kMaxPresetDocumentSize, ' '));
    ASSERT_TRUE(WriteBytes(huge, doc));
    EXPECT_FALSE(ReadPresetFile(huge, map));
    EXPECT_EQ(map, before);
}

} // namespace
} // namespace didora
