/*
 * Checks how the application names itself, finds its folders and language, addresses its stored
 * preferences, and turns some of them into style sheets and a preview background. The tests steer
 * the code from outside, through environment variables, the working directory and the settings
 * store, then compare what the functions return. All of these are shared by the whole process, so
 * the tests set them back or clear them afterwards. The brush tests also replace the global colour
 * conversion hook for their duration, which keeps RGB colours unchanged.
 */
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "effects/framework/tests/FrameworkTestSupport.h"
#include "image/core/ColorConversion.h"

#include <QBrush>
#include <QImage>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace didora {
namespace {

/// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    // Whether the variable existed is recorded before it is overwritten, because qgetenv gives an
    // empty array for an unset variable. The name is kept as a pointer, so it must outlive the
    // object; the tests pass literals.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was not set is removed again, since an empty value is not the same as
        // none.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Opens the store under the maker and product names that the application reports, so the tests and
// the tested functions meet in the same place. QSettings cannot be copied; returning it by value
// relies on the temporary being built directly in the caller.
QSettings Store()
{
    return QSettings(BaseGraphicsApplication::MakerName(), BaseGraphicsApplication::ProductFolderName());
}

TEST(ApplicationIdentity, NamesAndTags)
{
    EXPECT_EQ(BaseGraphicsApplication::ProductFolderName(), QStringLiteral("Didora 7"));
    EXPECT_EQ(BaseGraphicsApplication::MakerName(), QStringLiteral("Dodedida"));
    EXPECT_EQ(BaseGraphicsApplication::ProductDisplayName(), QStringLiteral("Didora"));
    EXPECT_EQ(BaseGraphicsApplication::DefaultSettingName(), QStringLiteral("Factory Default"));
    EXPECT_TRUE(BaseGraphicsApplication::DefaultSettingCategory().isEmpty());

    // A tag is in lower case with a hyphen, whichever separator and case come in.
    EXPECT_EQ(BaseGraphicsApplication::ToLanguageTag(QStringLiteral("EN_us")), QStringLiteral("en-us"));
    EXPECT_EQ(BaseGraphicsApplication::ToLanguageTag(QStringLiteral("en")), QStringLiteral("en"));
    EXPECT_EQ(BaseGraphicsApplication::ToLanguageTag(QStringLiteral("ja_JP")), QStringLiteral("ja-jp"));

    // The first language in the list wins. An empty list and the C locale name no language, and
    // both fall back to en-us.
    EXPECT_EQ(BaseGraphicsApplication::UiLanguageTagFrom({QStringLiteral("ja-JP"), QStringLiteral("en-US")}),
              QStringLiteral("ja-jp"));
    EXPECT_EQ(BaseGraphicsApplication::UiLanguageTagFrom({}), QStringLiteral("en-us"));
    EXPECT_EQ(BaseGraphicsApplication::UiLanguageTagFrom({QStringLiteral("C")}), QStringLiteral("en-us"));
    EXPECT_EQ(BaseGraphicsApplication::UiLanguageTagFrom({QStringLiteral("de_DE")}), QStringLiteral("de-de"));

    BaseGraphicsApplication::SetUiLanguageOverride(QStringLiteral("ja-jp"));
    EXPECT_EQ(BaseGraphicsApplication::UiLanguageTag(), QStringLiteral("ja-jp"));
    // An empty override switches back to the system's language. That depends on the machine, so
    // the check below asks just for a non-empty tag.
    BaseGraphicsApplication::SetUiLanguageOverride(QString());
    EXPECT_FALSE(BaseGraphicsApplication::UiLanguageTag().isEmpty());
    EXPECT_FALSE(ProductVersionString().isEmpty());
}

TEST(ApplicationIdentity, FoldersFollowXdg)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // Neither entry is expected to hold the product's folder, so the first is the answer, with
        // its trailing slash removed.
        ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/share/:/usr/share")));
        EXPECT_EQ(BaseGraphicsApplication::CommonAppDataFolder(), dir.path() + QStringLiteral("/share"));
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/share"))); // never created
    }
    {
        // A relative entry is taken from the working directory, as a user
        // who sets XDG_DATA_DIRS=build/share in a source tree means it.
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/tree/build/share/Dodedida/Didora 7")));
        const QString before = QDir::currentPath();
        // The working directory belongs to the whole process. Both answers are fetched while it is
        // the tree, and it is set back before they are compared.
        ASSERT_TRUE(QDir::setCurrent(dir.path() + QStringLiteral("/tree")));
        ScopedEnv dirs("XDG_DATA_DIRS", "/opt/data:build/share");
        const QString found = BaseGraphicsApplication::CommonAppDataFolder();
        // This object saves the value set by the one above. They are destroyed in reverse order,
        // so the variable passes back through that value to the original.
        ScopedEnv none("XDG_DATA_DIRS", "relative/share:/opt/data");
        const QString first = BaseGraphicsApplication::CommonAppDataFolder();
        ASSERT_TRUE(QDir::setCurrent(before));
        // The temporary folder may lie behind a symbolic link, while the working directory is
        // reported resolved, so the expected path is resolved too.
        EXPECT_EQ(found, QDir(dir.path() + QStringLiteral("/tree/build/share")).canonicalPath());
        // Only the base is resolved here: relative/share does not exist, and canonicalPath() of a
        // missing folder is empty.
        EXPECT_EQ(first, QDir(dir.path()).canonicalPath() + QStringLiteral("/tree/relative/share"));
    }
    {
        // An empty variable counts as unset, and the first folder of the standard's default list
        // is used.
        ScopedEnv dirs("XDG_DATA_DIRS", "");
        EXPECT_EQ(BaseGraphicsApplication::CommonAppDataFolder(), QStringLiteral("/usr/local/share"));
    }
    {
        // Every entry is searched in order; the first that holds the
        // product's folder wins, also behind entries that do not.
        const QString first = dir.path() + QStringLiteral("/first");
        const QString second = dir.path() + QStringLiteral("/second");
        const QString third = dir.path() + QStringLiteral("/third");
        ASSERT_TRUE(QDir().mkpath(first + QStringLiteral("/Dodedida")));       // maker's folder only
        ASSERT_TRUE(QDir().mkpath(second + QStringLiteral("/Dodedida/Didora 7")));
        ASSERT_TRUE(QDir().mkpath(third + QStringLiteral("/Dodedida/Didora 7")));
        // The first folder holds the maker's folder without the product's, so it is passed over.
        // The second and third both qualify, and the earlier one wins.
        ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(first + QLatin1Char(':') + second + QLatin1Char(':') + third));
        EXPECT_EQ(BaseGraphicsApplication::CommonAppDataFolder(), second);
        ScopedEnv none("XDG_DATA_DIRS", QFile::encodeName(first + QStringLiteral(":relative/none:") + dir.path()));
        EXPECT_EQ(BaseGraphicsApplication::CommonAppDataFolder(), first); // no entry holds it: the first
    }
    {
        const QString home = dir.path() + QStringLiteral("/home/data");
        // Unlike the common folder, the user's folder is written to, so asking for it also creates
        // it with its parents.
        ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(home));
        EXPECT_EQ(UserAppDataFolder(), home);
        EXPECT_TRUE(QFileInfo(home).isDir()); // created when missing
    }
    {
        // A relative path in this variable is ignored, not resolved as in XDG_DATA_DIRS, and the
        // folder is derived from HOME instead.
        ScopedEnv data("XDG_DATA_HOME", "not/absolute");
        ScopedEnv home("HOME", QFile::encodeName(dir.path()));
        EXPECT_EQ(UserAppDataFolder(), dir.path() + QStringLiteral("/.local/share"));
    }
}

TEST(ApplicationIdentity, MakePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.path() + QStringLiteral("/a/b/c");
    EXPECT_TRUE(BaseGraphicsApplication::MakePath(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(BaseGraphicsApplication::MakePath(deep)); // existing: true, unchanged
    EXPECT_TRUE(BaseGraphicsApplication::MakePathIn(QDir(dir.path()), QStringLiteral("x/y")));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/x/y")).isDir());
    QFile file(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file stands where a folder would be needed, so the path cannot be made. The caller
    // learns this from the result, as it does for an empty path.
    EXPECT_FALSE(BaseGraphicsApplication::MakePath(dir.path() + QStringLiteral("/file/below")));
    EXPECT_FALSE(BaseGraphicsApplication::MakePath(QString()));
}

// These texts are the addresses of values in the users' stores. Changing one would make the value
// saved under the old text unreachable, so they are compared literally.
TEST(SharedSettingsKeys, Texts)
{
    EXPECT_EQ(QString(PreferenceKeys::FavorSpeedFactor), QStringLiteral("Favor Speed Factor"));
    EXPECT_EQ(QString(PreferenceKeys::UserFolder), QStringLiteral("User Folder"));
    EXPECT_EQ(QString(PreferenceKeys::OutputOnNewLayer), QStringLiteral("Output On New Layer"));
    EXPECT_EQ(QString(PreferenceKeys::ForceSrgbDefaultColorSpace), QStringLiteral("Force sRGB Default Color Space"));
    EXPECT_EQ(QString(PreferenceKeys::FilterDialogGroup), QStringLiteral("FilterDialog"));
    EXPECT_EQ(QString(PreferenceKeys::RssFeed), QStringLiteral("RSSFeed"));
    EXPECT_EQ(QString(NotificationKeys::DismissGroup), QStringLiteral("NotificationDismiss"));
    EXPECT_EQ(QString(NotificationKeys::Warning), QStringLiteral("NotificationWarning"));
    EXPECT_EQ(QString(ReflectionMapKeys::FilterName), QStringLiteral("Reflection Maps"));
    EXPECT_EQ(QString(MainWindowKeys::BatchWidgetVisible), QStringLiteral("BatchWidget Visible"));
}

TEST(SharedSettingsKeys, EmptyStoreGivesTheDefaultsAndExportFoldersAreSeparate)
{
    QSettings s = Store();
    s.clear();
    EXPECT_EQ(s.value(PreferenceKeys::FavorSpeedFactor, 50).toInt(), 50);
    EXPECT_EQ(s.value(PreferenceKeys::JpegCompressionLevel, 80).toInt(), 80);
    // Groups nest, so the folder set below lands in FilterDialog/Didora/Export Folder.
    s.beginGroup(PreferenceKeys::FilterDialogGroup);
    EXPECT_FALSE(s.contains(PreferenceKeys::AnalyticsEnabled));
    s.beginGroup(QStringLiteral("Didora"));
    s.setValue(PreferenceKeys::ExportFolder, QStringLiteral("/presets"));
    // Both groups must be closed before the next begins; otherwise the reflection map folder would
    // be stored beneath FilterDialog/Didora.
    s.endGroup();
    s.endGroup();
    s.beginGroup(ReflectionMapKeys::Group);
    s.setValue(ReflectionMapKeys::ExportFolder, QStringLiteral("/maps"));
    s.endGroup();
    // The reads use full paths from the root, which shows that two equal last parts do not
    // overwrite each other.
    EXPECT_EQ(s.value(QStringLiteral("FilterDialog/Didora/Export Folder")).toString(), QStringLiteral("/presets"));
    EXPECT_EQ(s.value(QStringLiteral("ReflectionMaps/Export Folder")).toString(), QStringLiteral("/maps"));
    s.clear();
}

TEST(PreferenceStyles, FontStyleSheet)
{
    // The size is given in pixels and written in points at three quarters of it: 14 gives 10.5, 13
    // gives 9.75, and 12 gives 9 without decimals.
    EXPECT_EQ(MakeFontStyleSheet(QStringLiteral("QPushButton"), 14, QString()),
              QStringLiteral("QPushButton { font-size:10.5pt; }"));
    EXPECT_EQ(MakeFontStyleSheet(QStringLiteral("*"), 12, QString()), QStringLiteral("* { font-size:9pt; }"));
    EXPECT_EQ(MakeFontStyleSheet(QStringLiteral("QTabBar"), 13, QStringLiteral("color: red; ")),
              QStringLiteral("QTabBar { font-size:9.75pt; color: red; }"));
    // Percent signs in the arguments must come out as typed. Filling in one argument after another
    // would take the inserted %1 or %2 for a placeholder.
    EXPECT_EQ(MakeFontStyleSheet(QStringLiteral("%2"), 10, QStringLiteral("%1")), QStringLiteral("%2 { font-size:7.5pt; %1}"));
    // A style sheet needs a decimal point in every locale; 10,5pt would not be a valid size.
    testing::ScopedCommaLocale locale;
    EXPECT_EQ(MakeFontStyleSheet(QStringLiteral("*"), 14, QString()), QStringLiteral("* { font-size:10.5pt; }"));
}

TEST(PreferenceStyles, UserFolderSetting)
{
    QSettings s = Store();
    s.remove(PreferenceKeys::UserFolder);
    // Brings the removal to the file before the functions look the setting up.
    s.sync();
    EXPECT_EQ(UserFolderSetting(), UserAppDataFolder());
    EXPECT_EQ(BaseGraphicsApplication::UserFolder(), UserAppDataFolder());
    // A stored folder is returned as it is, without a check that it exists and without falling
    // back to the default.
    s.setValue(PreferenceKeys::UserFolder, QStringLiteral("/no/such/folder"));
    s.sync();
    EXPECT_EQ(UserFolderSetting(), QStringLiteral("/no/such/folder"));
    s.remove(PreferenceKeys::UserFolder);
}

} // namespace
} // namespace didora

namespace didora {
namespace {

// RGB to RGB unchanged; the host's hook decides every other pair.
void IdentityRgbHook(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target)
{
    // For other pairs the target is left untouched. Both arrays must have room for four values.
    if (sourceModel == 0 && targetModel == 0)
        for (int i = 0; i < 4; ++i)
            target[i] = source[i];
}

class BackgroundBrushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The exchange installs the test's hook and returns the former one in a single step.
        // TearDown needs that value to put it back.
        m_previousHook = ColorConversionHook.exchange(&IdentityRgbHook);
        Store().clear();
    }
    void TearDown() override
    {
        Store().clear();
        ColorConversionHook.store(m_previousHook);
    }
    // Stores a value under the group that the brush code reads, and writes it out before the next
    // brush is made.
    static void Set(const QString& key, const QVariant& value)
    {
        QSettings s = Store();
        s.setValue(QStringLiteral("FilterDialog/") + key, value);
        s.sync();
    }

    ColorConversionFunction m_previousHook = nullptr;
};

// The tile holds two squares of eight pixels each way. A pixel is light when x/8 + y/8, in whole
// numbers, is even: (8, 8) gives 2 and is light, (8, 0) gives 1 and is white.
TEST_F(BackgroundBrushTest, DefaultIsAnEightPixelCheckerboard)
{
    QBrush brush;
    MakePreviewBackgroundBrush(brush);
    // A brush of another style has no texture, and the pixel checks below would then run on a null
    // image.
    ASSERT_EQ(brush.style(), Qt::TexturePattern);
    const QImage tile = brush.textureImage();
    ASSERT_EQ(tile.size(), QSize(16, 16));
    const QRgb light = qRgb(204, 204, 204), white = qRgb(255, 255, 255);
    EXPECT_EQ(tile.pixel(0, 0), light);
    EXPECT_EQ(tile.pixel(7, 7), light);
    EXPECT_EQ(tile.pixel(8, 8), light);
    EXPECT_EQ(tile.pixel(15, 15), light);
    EXPECT_EQ(tile.pixel(8, 0), white);
    EXPECT_EQ(tile.pixel(15, 7), white);
    EXPECT_EQ(tile.pixel(0, 8), white);
    EXPECT_EQ(tile.pixel(7, 15), white);
}

TEST_F(BackgroundBrushTest, StylesFromThePreferences)
{
    struct Case {
        int matte;
        QColor color;
    };
    // Styles 1 to 3 are fixed colours. Style 4 is the custom colour, which is cyan as long as none
    // is stored.
    for (const Case& c : {Case{1, QColor(0, 0, 0)}, Case{2, QColor(160, 160, 164)}, Case{3, QColor(255, 255, 255)},
                          Case{4, QColor(0, 255, 255)}}) {
        Set(QStringLiteral("Preview Matte"), c.matte);
        QBrush brush;
        MakePreviewBackgroundBrush(brush);
        EXPECT_EQ(brush.style(), Qt::SolidPattern) << c.matte;
        EXPECT_EQ(brush.color(), c.color) << c.matte;
    }
    // The style is still 4 from the last pass of the loop, so the stored colour takes effect. Its
    // text is the three numbers after the RGB prefix.
    Set(QStringLiteral("Custom Matte Color"), QStringLiteral("RGB: 10 20 30 "));
    QBrush custom;
    MakePreviewBackgroundBrush(custom);
    EXPECT_EQ(custom.color(), QColor(10, 20, 30));

    // Outside 0..4 the caller's brush stays; a non-number is style 0.
    Set(QStringLiteral("Preview Matte"), 7);
    QBrush kept(Qt::red);
    MakePreviewBackgroundBrush(kept);
    EXPECT_EQ(kept.color(), QColor(Qt::red));
    // The text converts to 0, which selects the checkerboard, so the red brush that survived style
    // 7 is replaced now.
    Set(QStringLiteral("Preview Matte"), QStringLiteral("abc"));
    MakePreviewBackgroundBrush(kept);
    EXPECT_EQ(kept.style(), Qt::TexturePattern);
}

TEST_F(BackgroundBrushTest, CheckerSizeAndColoursFromThePreferences)
{
    // The size is the side of one square, so a size of 3 gives a tile of 6 by 6, and the second
    // colour starts at x = 3.
    Set(QStringLiteral("Preview Checkerboard Size"), 3);
    Set(QStringLiteral("Preview Checkerboard Color 1"), QStringLiteral("RGB: 1 2 3 "));
    Set(QStringLiteral("Preview Checkerboard Color 2"), QStringLiteral("RGB: 4 5 6 "));
    QBrush brush;
    MakePreviewBackgroundBrush(brush);
    const QImage tile = brush.textureImage();
    ASSERT_EQ(tile.size(), QSize(6, 6));
    EXPECT_EQ(tile.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(tile.pixel(3, 0), qRgb(4, 5, 6));
    // A huge stored size is held to the dialog's largest square; none gives an empty tile.
    Set(QStringLiteral("Preview Checkerboard Size"), 1000000);
    MakePreviewBackgroundBrush(brush);
    // The tile of 60 is two squares of 30, the largest side allowed; without the limit, a tile of
    // two million pixels each way would be requested.
    EXPECT_EQ(brush.textureImage().size(), QSize(60, 60));
    Set(QStringLiteral("Preview Checkerboard Size"), 0);
    MakePreviewBackgroundBrush(brush);
    // The brush held the tile of 60 before this call, so a null image shows that size 0 still
    // replaces it.
    EXPECT_TRUE(brush.textureImage().isNull());
}

} // namespace
} // namespace didora
