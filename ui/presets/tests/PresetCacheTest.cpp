// Filling the trees from their caches, and the cache writer.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/PresetFile.h"
#include "ui/presets/CacheThread.h"
#include "ui/presets/PresetCache.h"
#include "ui/presets/SettingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>

#include <atomic>

namespace didora::testing {
namespace {

// Writes preset files to disk, fills a tree from them and compares what the tree and its XML cache
// then hold. Tests that change files after MakeTree call rebuildSettingCache and then
// WaitForWriter, because the cache is written on a thread of its own and the tree is refilled when
// that ends. One test calls WriteCacheFile and ReadCacheFile directly, with no tree. The last two
// put a hook into CacheThread that stops the writer in the middle of its walk, so that the tree
// can be rebuilt or destroyed at a known moment.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    // QFile does not create missing parent folders when it opens a file for writing; mkpath also
    // succeeds if the folder is already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

using PresetCache = PresetTreeTest;

TEST_F(PresetCache, UserCacheEqualsTheGoldenFileAndFillsTheTree)
{
    // Loose presets move into their effect's folder; one without an effect
    // code stays and is listed from where it lies, before the sub-folders.
    WritePreset(UserFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Torch"),
                QStringLiteral("Hot \"blue\" flame & <smoke>\nsecond line of it"), QString(""));
    WritePreset(UserFolder(), 0, QString(), QStringLiteral("No Mode"), QString(), QString(""));
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Ember"));
    WritePreset(UserFolder(), kGlow, QStringLiteral("Soft"), QStringLiteral("Halo"), QStringLiteral("Wide"));
    WritePreset(UserFolder(), kFire, QStringLiteral("Recently Used"), QStringLiteral("2024.05.01 10:00:00"),
                QStringLiteral("Based on Torch"), EffectFolder(kFire) + QStringLiteral("/Recently Used"),
                QStringLiteral("2024_05_01_10_00_00.f1s"));
    // Neither a preset of another filter nor a damaged file is listed.
    {
        ParameterMap map = NewParameterMap();
        map.insert(FourCC("SEls"), QVariantMap{{QStringLiteral("en-us"), QStringLiteral("Map")}});
        ASSERT_TRUE(
            WritePresetFile(UserFolder() + QStringLiteral("/Fire/Amap.f1s"), map, QStringLiteral("Reflection Maps")));
    }
    // The bytes end inside an attribute name, so the XML parser meets an unfinished element and
    // the file must be passed over without losing the others.
    WriteAll(UserFolder() + QStringLiteral("/Fire/Broken.f1s"), "<setting set=\"Didora 7\" kwxml_ver");

    auto tree = MakeTree(true);

    QByteArray golden = FileBytes(QStringLiteral(DIDORA_PRESETS_GOLDEN_DIR "/userCache.xml"));
    // An empty golden text would let an empty cache pass the comparison below.
    ASSERT_FALSE(golden.isEmpty());
    // The cache holds absolute paths, which differ with the folder the test runs in, so the golden
    // file carries a placeholder for the user folder.
    golden.replace("@USER@", QFile::encodeName(UserFolder()));
    EXPECT_EQ(QString::fromUtf8(FileBytes(dataHome + QStringLiteral("/Dodedida/Didora 7/userCache.xml"))),
              QString::fromUtf8(golden));

    EXPECT_EQ(TopLevel(*tree), (QStringList{"Recently Used", "Ember", "No Mode", "Glowing", "Soft"}));
    const QTreeWidgetItem* torch = tree->ItemForSetting(QStringLiteral("Torch"), QStringLiteral("Glowing"));
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(torch->data(0, Qt::UserRole).toString(), UserFolder() + QStringLiteral("/Fire/Glowing__Torch.f1s"));
    EXPECT_EQ(torch->data(0, Qt::UserRole + 1).toInt(), kFire);
    // Quotes, the ampersand and angle brackets come back from the cache as they were typed. The
    // space at the end is not in the description: wrapping the tooltip adds it.
    EXPECT_EQ(torch->toolTip(0), QStringLiteral("Hot \"blue\" flame & <smoke>\nsecond line of it "));
    const QTreeWidgetItem* ember = tree->ItemForSetting(QStringLiteral("Ember"), QString());
    ASSERT_NE(ember, nullptr);
    EXPECT_TRUE(ember->toolTip(0).isEmpty());
    EXPECT_EQ(tree->ItemForSetting(QStringLiteral("No Mode"), QString())->data(0, Qt::UserRole + 1).toInt(), 0);
}

TEST_F(PresetCache, TreeOrder)
{
    // Categories in code-unit order, presets in a category in the locale's
    // order, uncategorised presets between the history and the categories,
    // the history newest first.
    for (const char* category : {"b", "B", "a"})
        WritePreset(FactoryFolder(), kFire, QString::fromLatin1(category), QStringLiteral("One"));
    for (const char* name : {"b", "B", "a"})
        WritePreset(FactoryFolder(), kGlow, QStringLiteral("Mixed"), QString::fromLatin1(name));
    WritePreset(FactoryFolder(), kGlow, QString(), QStringLiteral("zz Loose"));
    WritePreset(FactoryFolder(), kGlow, QString(), QStringLiteral("Aa Loose"));
    for (const char* stamp : {"2024_01_02_00_00_00", "2024_03_01_00_00_00", "2023_12_31_23_59_59"}) {
        const QString name = QString::fromLatin1(stamp).replace(QLatin1Char('_'), QLatin1Char('.'));
        WritePreset(FactoryFolder(), kFire, QStringLiteral("Recently Used"), name, QString(),
                    EffectFolder(kFire) + QStringLiteral("/Recently Used"), QString::fromLatin1(stamp) + ".f1s");
    }
    auto tree = MakeTree(false);
    // By code unit "B" (0x42) comes before "M" (0x4D), "a" (0x61) and "b" (0x62), so the capitals
    // lead. A locale's order would put "a" first.
    EXPECT_EQ(TopLevel(*tree), (QStringList{"Recently Used", "Aa Loose", "zz Loose", "B", "Mixed", "a", "b"}));
    // The same three letters by the locale's rules: "b" stands next to "B" and after "a", where
    // code units would give "B", "a", "b".
    EXPECT_EQ(Children(*tree, QStringLiteral("Mixed")), (QStringList{"a", "b", "B"}));
    // Expected by date, newest first, though the files were written in another order. Name and
    // file name carry the same stamp, so the list does not show which of them is sorted on.
    EXPECT_EQ(Children(*tree, QStringLiteral("Recently Used")),
              (QStringList{"2024.03.01.00.00.00", "2024.01.02.00.00.00", "2023.12.31.23.59.59"}));
}

TEST_F(PresetCache, RefillKeepsExpansionByName)
{
    WritePreset(UserFolder(), kFire, QStringLiteral("Open"), QStringLiteral("One"));
    WritePreset(UserFolder(), kFire, QStringLiteral("Shut"), QStringLiteral("Two"));
    auto tree = MakeTree(true);
    // "Open" is at index 0 here and moves to index 1 once "New" is listed before it. A refill that
    // kept expansion by position would open "New" instead.
    tree->topLevelItem(TopLevel(*tree).indexOf(QStringLiteral("Open")))->setExpanded(true);
    WritePreset(UserFolder(), kFire, QStringLiteral("New"), QStringLiteral("Three"));
    tree->rebuildSettingCache();
    WaitForWriter(*tree);
    ASSERT_EQ(TopLevel(*tree), (QStringList{"New", "Open", "Shut"}));
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(tree->topLevelItem(2)->isExpanded());
}

TEST_F(PresetCache, WriterOrderAndEmptyOrMissingFolders)
{
    const QString folder = root + QStringLiteral("/order");
    WritePreset(folder, kFire, QString(), QStringLiteral("b"), QString(), QString(""));
    WritePreset(folder, kFire, QString(), QStringLiteral("a"), QString(), QString(""));
    WritePreset(folder, kFire, QString(), QStringLiteral("c"), QString(), QStringLiteral("sub"));
    const QString cache = root + QStringLiteral("/cache.xml");
    ASSERT_EQ(WriteCacheFile(cache, folder, QStringLiteral("Didora")), CacheWriteResult::Written);
    QStringList names;
    // Entries are read back in the order the writer put them in the file, so this list is the
    // order of the walk: "a" and "b" sorted by name although written the other way round, then "c"
    // from the sub-folder.
    for (const PresetCacheEntry& entry : ReadCacheFile(cache, folder))
        names.append(entry.name);
    EXPECT_EQ(names, (QStringList{"a", "b", "c"}));

    struct Case {
        const char* what;
        bool makeFolder;
        CacheWriteResult result;
        bool complete;
    } cases[] = {
        {"empty folder", true, CacheWriteResult::Written, true},
        {"missing folder", false, CacheWriteResult::FolderMissing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString empty = root + QStringLiteral("/") + QString::fromLatin1(c.what);
        if (c.makeFolder) {
            ASSERT_TRUE(QDir().mkpath(empty));
        }
        // All rows write to the same cache path, which starts out with the three entries from
        // above. The missing folder therefore shows that the old cache is replaced by an opened
        // but unclosed root element, not left in place.
        EXPECT_EQ(WriteCacheFile(cache, empty, QStringLiteral("Didora")), c.result);
        const QByteArray text = FileBytes(cache);
        EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cached")) << text.constData();
        // An XML writer may close an empty root either way, so both spellings count as complete.
        EXPECT_EQ(text.contains("</cached>") || text.contains("<cached/>"), c.complete) << text.constData();
        EXPECT_TRUE(ReadCacheFile(cache, folder).isEmpty());
    }
}

TEST_F(PresetCache, TwoQuickRebuildsLeaveOneWriter)
{
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("First"));
    auto tree = MakeTree(true);
    const QByteArray before = FileBytes(tree->CacheFile());

    // The first writer is held inside its walk until it is asked to stop.
    QSemaphore started;
    // Only the first call of the hook gets true from the exchange and stays; later calls, the
    // second writer's included, pass straight through. It is atomic because the hook runs on the
    // writer threads.
    std::atomic<bool> holding{true};
    // The hook captures local variables by reference, so both writers must be gone before the test
    // returns; the wait near the end sees to that.
    CacheThread::SetFileHookForTesting([&](const QString&) {
        if (!holding.exchange(false))
            return;
        started.release();
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::yieldCurrentThread();
    });
    tree->rebuildSettingCache();
    const QPointer<CacheThread> first = tree->RunningCacheWriter();
    ASSERT_TRUE(first);
    // Waits until the first writer is really inside its walk. Without this the second rebuild
    // might stop a thread that had not yet reached a file, and the test would prove nothing.
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Second"));
    tree->rebuildSettingCache();
    const QPointer<CacheThread> second = tree->RunningCacheWriter();
    ASSERT_TRUE(second);
    // Holds even if the first writer has already been deleted: its QPointer is then null while the
    // second is not.
    EXPECT_NE(second.data(), first.data());
    // The stopped writer left the cache as it was.
    EXPECT_EQ(FileBytes(tree->CacheFile()), before);

    WaitForWriter(*tree);
    // A QPointer turns null when its object is destroyed. qWaitFor runs the event loop meanwhile,
    // which deferred deletion of the thread objects needs.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !first && !second; }, 10000));
    EXPECT_EQ(TopLevel(*tree), (QStringList{"First", "Second"}));
    EXPECT_TRUE(tree->findChildren<CacheThread*>().isEmpty());
}

TEST_F(PresetCache, TreeDestroyedWhileItsWriterRunsEndsCleanly)
{
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("First"));
    auto tree = MakeTree(true);
    const QString cacheFile = tree->CacheFile();
    // Taken while the cache lists "First" alone. As "Second" is added to disk afterwards, a writer
    // that finished its work would leave different bytes.
    const QByteArray before = FileBytes(cacheFile);
    WritePreset(UserFolder(), kFire, QString(), QStringLiteral("Second"));

    // A writer stuck in a slow read: it does not notice the stop request
    // until the read is over.
    QSemaphore started;
    QSemaphore release;
    CacheThread::SetFileHookForTesting([&](const QString&) {
        started.release();
        release.acquire();
    });
    // The tree waits this long for its writer to stop before it gives up on it; one millisecond
    // makes sure the blocked writer outlasts the wait.
    CacheThread::SetStopWaitMsForTesting(1);
    tree->rebuildSettingCache();
    const QPointer<CacheThread> writer = tree->RunningCacheWriter();
    ASSERT_TRUE(started.tryAcquire(1, 10000));
    tree.reset();

    // Detached, not destroyed: it finishes on its own copies.
    ASSERT_TRUE(writer);
    // A child would be deleted along with the tree, and destroying a QThread that is still running
    // brings the program down.
    EXPECT_EQ(writer->parent(), nullptr);
    EXPECT_TRUE(writer->isRunning());
    // The hook takes one permit per call, so the number only has to exceed the calls that two
    // preset files can cause.
    release.release(1000);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !writer; }, 10000));
    // It had been asked to stop: the cache is the one from before.
    EXPECT_EQ(FileBytes(cacheFile), before);
}

} // namespace
} // namespace didora::testing
