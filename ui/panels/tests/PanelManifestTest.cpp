// The whole dialog against the list of what every panel must show, written
// by hand (tools/panel-manifest/panels.golden): every effect's panel, page by
// page and row by row, in the window's order.

#include "tools/panel-manifest/PanelManifest.h"
#include "effects/framework/EffectCatalog.h"
#include "image/core/FourCC.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/panels/tests/PanelWalkSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace didora {
namespace {

QStringList ReadGolden()
{
    QFile file(QStringLiteral(DIDORA_PANEL_MANIFEST_GOLDEN));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QStringList lines;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            lines << line;
    }
    return lines;
}

QString EffectOf(const QString& line)
{
    return line.section(QLatin1Char('\t'), 0, 0);
}

TEST(PanelManifest, EveryPanelShowsWhatTheListWrittenByHandSays)
{
    const QStringList golden = ReadGolden();
    ASSERT_FALSE(golden.isEmpty()) << DIDORA_PANEL_MANIFEST_GOLDEN;
    for (const QString& line : golden)
        ASSERT_EQ(line.count(QLatin1Char('\t')), 8) << qPrintable(line);

    testing::PanelWorld world;
    // The list names every effect of the catalogue, each once, in ascending
    // effect code.
    QStringList listed;
    for (const QString& line : golden) {
        if (!listed.contains(EffectOf(line)))
            listed << EffectOf(line);
    }
    std::vector<int32_t> catalogue;
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog())
        catalogue.push_back(entry.code);
    std::sort(catalogue.begin(), catalogue.end());
    QStringList catalogueCodes;
    for (int32_t code : catalogue)
        catalogueCodes << testing::CodeText(code);
    EXPECT_EQ(listed, catalogueCodes);
    EXPECT_EQ(listed.size(), 33);

    // Every effect has its panel, and the window builds them all, in
    // ascending effect code.
    QStringList installed;
    for (int32_t effect : RegisteredEffectPanels())
        installed << testing::CodeText(effect);
    EXPECT_EQ(installed, catalogueCodes);
    const QStringList expected = golden;
    const QStringList shown = PanelManifest(world.Window());
    for (const QString& line : expected)
        EXPECT_TRUE(shown.contains(line)) << "missing or different: " << qPrintable(line);
    for (const QString& line : shown)
        EXPECT_TRUE(expected.contains(line)) << "not in the list: " << qPrintable(line);
    EXPECT_EQ(shown, expected) << "the order differs";
}

} // namespace
} // namespace didora
