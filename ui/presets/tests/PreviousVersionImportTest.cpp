// The import of the previous version's presets: what is written where, and
// the report, against hand-written files of that version's format.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/PresetFile.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/presets/PreviousVersionImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace didora::testing {
namespace {

const int32_t kFlameWidth = FourCC("SMps");

QString Golden(const char* name)
{
    QString text = QString::fromUtf8(FileBytes(QStringLiteral(DIDORA_PRESETS_GOLDEN_DIR "/") + QLatin1String(name)));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

class PreviousVersionImport : public PresetTreeTest {
protected:
    void SetUp() override
    {
        PresetTreeTest::SetUp();
        appDataFire = dataHome + QStringLiteral("/Dodedida/Didora 6/Fire");
        userFire = userBase + QStringLiteral("/Dodedida/Didora 6/Fire");
        Copy("Warm Flame.f1s", appDataFire);
        Copy("Broken.f1s", appDataFire);
        Copy("Ember.f1s", userFire);
        // The same name and category as the first: never imported.
        Copy("Warm Flame again.f1s", userFire);
    }

    static void Copy(const char* fixture, const QString& folder, const QString& as = QString())
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QLatin1Char('/') + (as.isEmpty() ? QString::fromUtf8(fixture) : as);
        ASSERT_TRUE(QFile::copy(QStringLiteral(DIDORA_PRESETS_LEGACY_DIR "/") + QString::fromUtf8(fixture), target));
    }

    QString ImportedFire() const { return UserFolder() + QStringLiteral("/Fire"); }

    QString appDataFire;
    QString userFire;
};

TEST_F(PreviousVersionImport, FirstImportWritesUpgradedPresetsAndReportsEachFile)
{
    const auto oldFiles = Snapshot(root + QStringLiteral("/data/Dodedida/Didora 6"));
    const auto oldUserFiles = Snapshot(root + QStringLiteral("/user/Dodedida/Didora 6"));
    const int countBefore = UiUsageCounts().value(QStringLiteral("ImportedSettings"));
    QString report = QStringLiteral("<h1>Before</h1>");

    EXPECT_TRUE(ImportPreviousVersionPresets(QStringLiteral("Fire"), report));

    EXPECT_EQ(report, QStringLiteral("<h1>Before</h1>") + Golden("legacy-first-import.html"));
    // The broken file is listed, not imported; the second "Warm Flame" is
    // skipped because the first one took its place.
    EXPECT_EQ(QDir(ImportedFire()).entryList(QDir::Files, QDir::Name),
              (QStringList{"Soft - Upgraded__Warm Flame.f1s", "Upgraded__Ember.f1s"}));
    const ParameterMap warm = ReadPreset(ImportedFire() + QStringLiteral("/Soft - Upgraded__Warm Flame.f1s"));
    EXPECT_EQ(ParameterValueAsInt(warm, FourCC("FiMO")), kFire);
    EXPECT_EQ(ParameterValueAsInt(warm, kFlameWidth), 12);
    EXPECT_EQ(ParameterValueAsString(warm, FourCC("SEna")), QStringLiteral("Warm Flame"));
    EXPECT_EQ(ParameterValueAsString(warm, FourCC("SEca")), QStringLiteral("Soft - Upgraded"));
    const ParameterMap ember = ReadPreset(ImportedFire() + QStringLiteral("/Upgraded__Ember.f1s"));
    EXPECT_EQ(ParameterValueAsInt(ember, kFlameWidth), 4);
    EXPECT_EQ(ParameterValueAsString(ember, FourCC("SEde")), QStringLiteral("Low and red"));
    // Three files were tried (the skipped one is not counted); the old files
    // are only read.
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("ImportedSettings")) - countBefore, 3);
    EXPECT_EQ(Snapshot(root + QStringLiteral("/data/Dodedida/Didora 6")), oldFiles);
    EXPECT_EQ(Snapshot(root + QStringLiteral("/user/Dodedida/Didora 6")), oldUserFiles);

    // The user tree lists them under categories ending in "Upgraded".
    auto tree = MakeTree(true);
    EXPECT_EQ(Children(*tree, QStringLiteral("Soft - Upgraded")), QStringList{"Warm Flame"});
    EXPECT_EQ(Children(*tree, QStringLiteral("Upgraded")), QStringList{"Ember"});
}

TEST_F(PreviousVersionImport, LaterImportAddsOnlyWhatIsNewAndKeepsExistingPresets)
{
    QString first;
    ASSERT_TRUE(ImportPreviousVersionPresets(QStringLiteral("Fire"), first));
    // The user changed an imported preset meanwhile: a new import must not
    // put the old version back.
    const QString warm = ImportedFire() + QStringLiteral("/Soft - Upgraded__Warm Flame.f1s");
    ParameterMap changed = ReadPreset(warm);
    changed.insert(kFlameWidth, 77);
    ASSERT_TRUE(WritePresetFile(warm, changed, QStringLiteral("Didora")));
    const QByteArray changedBytes = FileBytes(warm);
    ScopedPreference imported(PreferenceKeys::FilterDialogGroup, PreferenceKeys::UserSettingsImported, true);

    QString report;
    EXPECT_FALSE(ImportPreviousVersionPresets(QStringLiteral("Fire"), report));
    // Both headings: one for the failures, one for "nothing new".
    EXPECT_EQ(report, Golden("legacy-later-import.html"));
    EXPECT_EQ(FileBytes(warm), changedBytes);

    // A new file is imported and reported in the later wording.
    Copy("Ember.f1s", appDataFire, QStringLiteral("Ember 2.f1s"));
    QFile::remove(appDataFire + QStringLiteral("/Broken.f1s"));
    QFile::remove(ImportedFire() + QStringLiteral("/Upgraded__Ember.f1s"));
    report.clear();
    EXPECT_TRUE(ImportPreviousVersionPresets(QStringLiteral("Fire"), report));
    EXPECT_EQ(report, QStringLiteral("<p style=\"font-size : large;\">Results for folder \"Fire\":</p>"
                                     "<p style=\"font-size : large;\">The following settings were upgraded "
                                     "successfully:</p><br> Ember 2<br><br>"));
}

TEST_F(PreviousVersionImport, NothingToImportReportsOnlyAfterTheFirstImport)
{
    struct Case {
        const char* effect;
        bool importedBefore;
        QString report;
    };
    const QString nothingNew = QStringLiteral("<p style=\"font-size : large;\">Results for folder \"Glow\":</p>"
                                              "<p style=\"font-size : large;\">No new settings were found.</p>");
    const Case cases[] = {
        {"Glow", false, QString()},
        {"Glow", true, nothingNew},
        // Not an effect's folder: nothing is looked at, nothing reported.
        {"../Fire", true, QString()},
        {"", true, QString()},
    };
    const auto before = Snapshot(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        ScopedPreference imported(PreferenceKeys::FilterDialogGroup, PreferenceKeys::UserSettingsImported,
                                  c.importedBefore);
        QString report;
        EXPECT_FALSE(ImportPreviousVersionPresets(QString::fromUtf8(c.effect), report));
        EXPECT_EQ(report, c.report);
    }
    auto after = Snapshot(root);
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace didora::testing
