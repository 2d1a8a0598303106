// Choosing presets, search, the effect filter and the keyboard walk.

#include "ui/presets/tests/PresetTestSupport.h"

#include "effects/framework/Filter.h"
#include "effects/framework/appcore/Analytics.h"

#include <QSignalSpy>
#include <QTest>

namespace didora::testing {
namespace {

// Drives a factory preset tree through clicks, searches, effect filters and the next/previous
// walk, and checks the outcome by its signals, its visible items and what reached the bridge. The
// fixture writes six presets for three effects, two of them without a category, and only then
// builds the tree, so that the tree is filled from those files. Applied presets and undo steps
// collect in the lists and counters inherited from PresetTreeTest, so a second tree made inside a
// test adds to the same record.
class PresetSelection : public PresetTreeTest {
protected:
    void SetUp() override
    {
        // The base comes first: WritePreset() needs its folders, and its bridge to name the folder
        // of each effect.
        PresetTreeTest::SetUp();
        WritePreset(FactoryFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Torch"),
                    QStringLiteral("A flame on a stick (hand-held) with 3.5 sparks"));
        WritePreset(FactoryFolder(), kFire, QStringLiteral("Glowing"), QStringLiteral("Submetal Metal"));
        WritePreset(FactoryFolder(), kGlow, QStringLiteral("Glowing"), QStringLiteral("Halo"),
                    QStringLiteral("Soft light"));
        WritePreset(FactoryFolder(), kGlow, QStringLiteral("Metals"), QStringLiteral("Gold"),
                    QStringLiteral("Warm \"liquid gold\" sheen"));
        WritePreset(FactoryFolder(), kBevel, QString(), QStringLiteral("Factory Default"));
        WritePreset(FactoryFolder(), kFire, QString(), QStringLiteral("Wildfire"), QStringLiteral("(bright) blaze"));
        // A current setting that no tree holds: nothing starts selected.
        bridge->filter->SetSettingName(QStringLiteral("Nothing"), CurrentEffect());
        factory = MakeTree(false);
        // The clicks need a laid-out, visible viewport, and the walk moves over to the user tree
        // when the factory tree is hidden.
        factory->show();
    }

    /// The texts of the shown items, categories with their shown children as
    /// "Category/Child".
    QStringList Shown() const
    {
        // Built in tree order, so a comparison with this list checks the order of the items as
        // well as their visibility.
        QStringList shown;
        for (int i = 0; i < factory->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = factory->topLevelItem(i);
            if (top->isHidden())
                continue;
            // An item without children is taken for an uncategorised preset. A category shows up
            // only through its visible children, so one whose children are all hidden adds
            // nothing.
            if (top->childCount() == 0)
                shown.append(top->text(0));
            for (int c = 0; c < top->childCount(); ++c) {
                if (!top->child(c)->isHidden())
                    shown.append(top->text(0) + QLatin1Char('/') + top->child(c)->text(0));
            }
        }
        return shown;
    }

    // Empty when nothing is current, which lets the step table below write that state as "".
    QString CurrentText() const { return factory->currentItem() ? factory->currentItem()->text(0) : QString(); }

    // MakeTree() hands the tree pointers to the fixture's dialogs and services. As a member of the
    // derived class it is destroyed before them.
    std::unique_ptr<SettingsTreeWidget> factory;
};

TEST_F(PresetSelection, ClickAppliesThePresetWithOneUndoStep)
{
    QTreeWidgetItem* torch = factory->ItemForSetting(QStringLiteral("Torch"), QStringLiteral("Glowing"));
    ASSERT_NE(torch, nullptr);
    // visualItemRect() is empty for an item inside a collapsed category, so the click would have
    // no target.
    factory->expandAll();
    const QRect area = factory->visualItemRect(torch);
    ASSERT_FALSE(area.isEmpty());
    // The usage count is compared as a difference, so the test does not depend on what was counted
    // before it.
    const int triedBefore = UiUsageCounts().value(QStringLiteral("FactorySettingsTried"));
    QSignalSpy loaded(factory.get(), &SettingsTreeWidget::SettingLoadedFromControl);

    QTest::mouseClick(factory->viewport(), Qt::LeftButton, Qt::NoModifier, area.center());
    // Fatal, because the checks below index applied[0] and appliedQuietly[0].
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(undoSteps, 1);
    EXPECT_EQ(services.undoSteps, 1); // the window's undo stack heard it too
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(UiUsageCounts().value(QStringLiteral("FactorySettingsTried")), triedBefore + 1);
    EXPECT_EQ(ParameterValueAsString(applied[0], FourCC("SEna")), QStringLiteral("Torch"));
    EXPECT_FALSE(ParameterValueAsBool(applied[0], FourCC("SEus")));
    EXPECT_FALSE(appliedQuietly[0]);
    // The bridge now holds the preset.
    EXPECT_EQ(CurrentEffect(), kFire);
    EXPECT_EQ(bridge->filter->SettingName(kFire), QStringLiteral("Torch"));
    EXPECT_EQ(factory->currentItem(), torch);

    // A click on the preset that is selected already applies it once more.
    QTest::mouseClick(factory->viewport(), Qt::LeftButton, Qt::NoModifier, area.center());
    EXPECT_EQ(applied.size(), 2);
    EXPECT_EQ(undoSteps, 2);

    // A category applies nothing and reports no preset.
    QSignalSpy selection(factory.get(), &SettingsTreeWidget::SelectionUpdated);
    const QRect category = factory->visualItemRect(torch->parent());
    QTest::mouseClick(factory->viewport(), Qt::LeftButton, Qt::NoModifier, category.center());
    EXPECT_EQ(applied.size(), 2);
    EXPECT_EQ(undoSteps, 2);
    ASSERT_FALSE(selection.isEmpty());
    EXPECT_FALSE(selection.last().at(1).toBool());
    // The category still counts as the last selected item, although it applied nothing.
    EXPECT_EQ(factory->LastSelectedItem(), torch->parent());
}

TEST_F(PresetSelection, AUserPresetClearsTheFactorySelection)
{
    // The file has to exist before MakeTree(), which fills the tree and waits for its writer.
    WritePreset(UserFolder(), kGlow, QString(), QStringLiteral("Mine"));
    auto user = MakeTree(true);
    // Making an item current applies it just as a click does, hence the one entry in `applied`.
    factory->setCurrentItem(factory->ItemForSetting(QStringLiteral("Gold"), QStringLiteral("Metals")));
    ASSERT_EQ(applied.size(), 1);
    // Set up after Gold was chosen, so the single signal expected below is the one that clears the
    // factory tree.
    QSignalSpy factorySelection(factory.get(), &SettingsTreeWidget::SelectionUpdated);
    user->setCurrentItem(user->ItemForSetting(QStringLiteral("Mine"), QString()));
    // Both trees record into the same list: Gold is entry 0 and Mine is entry 1. A third entry
    // would mean that clearing the factory selection had applied something.
    ASSERT_EQ(applied.size(), 2);
    EXPECT_TRUE(ParameterValueAsBool(applied[1], FourCC("SEus")));
    EXPECT_EQ(factory->currentItem(), nullptr);
    ASSERT_EQ(factorySelection.count(), 1);
    EXPECT_FALSE(factorySelection[0].at(1).toBool());
}

TEST_F(PresetSelection, Search)
{
    // The terms and rules are TreeSearch's (its own table); here the tree
    // searches its presets by name, description and category.
    struct Case {
        const char* text;
        QStringList shown;
    } cases[] = {
        {"torch.gold", {"Glowing/Torch", "Metals/Gold"}},
        {"\"liquid gold\"", {"Metals/Gold"}},
        {"hand", {"Glowing/Torch"}},
        {"blaze", {"Wildfire"}},
    };
    // The searches run on one tree without a reset, so each must also undo the hiding done by the
    // one before. "torch.gold" is two terms of which either may match, while the quoted phrase is
    // found in Gold's description and "hand" in Torch's "(hand-held)".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        factory->ApplyFilter(QString::fromUtf8(c.text));
        EXPECT_EQ(Shown(), c.shown);
    }
    // Blanks alone change nothing.
    factory->ApplyFilter(QStringLiteral("   "));
    // Still the result of the last case, "blaze". Had the blanks ended the search, all six presets
    // would be back.
    EXPECT_EQ(Shown(), QStringList{"Wildfire"});
}

TEST_F(PresetSelection, SearchAndEffectFilterTogether)
{
    // The window's change of effect filters the tree.
    emit services.FilterModeChanged(kGlow);
    EXPECT_EQ(Shown(), (QStringList{"Glowing/Halo", "Metals/Gold"}));
    // During a search, categorised presets still follow the effect filter;
    // uncategorised ones do not.
    factory->ApplyFilter(QStringLiteral("glowing wildfire"));
    // Halo, Torch and Submetal Metal all match "glowing" by their category, but the last two
    // belong to Fire and stay hidden under the Glow filter. Wildfire is a Fire preset too, yet it
    // has no category and is shown.
    EXPECT_EQ(Shown(), (QStringList{"Wildfire", "Glowing/Halo"}));
    // An effect of 0 lifts the effect filter while the search stays in force, so the two Fire
    // presets in Glowing come back.
    factory->setModeFilter(FourCC("FiMO"), 0);
    EXPECT_EQ(Shown(), (QStringList{"Wildfire", "Glowing/Halo", "Glowing/Submetal Metal", "Glowing/Torch"}));
    factory->ApplyFilter(QString());
    // An empty text ends the search, unlike blanks, and all six presets of SetUp() are visible
    // again.
    EXPECT_EQ(Shown().size(), 6);
}

TEST_F(PresetSelection, ClearingTheSearchRestoresExpansion)
{
    // Positions are kept instead of item pointers, because PopulateList() below replaces the
    // items. The order of the top level stays the same across the refill.
    const int glowing = TopLevel(*factory).indexOf(QStringLiteral("Glowing"));
    const int metals = TopLevel(*factory).indexOf(QStringLiteral("Metals"));
    factory->topLevelItem(glowing)->setExpanded(true);
    factory->ApplyFilter(QStringLiteral("gold"));
    // The search opened Metals to show its hit. That must not be taken for the state to restore
    // later.
    EXPECT_TRUE(factory->topLevelItem(metals)->isExpanded());
    // A refill during the search keeps the record by category name.
    factory->PopulateList();
    WaitForWriter(*factory);
    factory->ApplyFilter(QString());
    EXPECT_TRUE(factory->topLevelItem(glowing)->isExpanded());
    EXPECT_FALSE(factory->topLevelItem(metals)->isExpanded());
}

TEST_F(PresetSelection, NextAndPrevious)
{
    // Top level: Factory Default, Wildfire, Glowing (Halo, Submetal Metal,
    // Torch), Metals (Gold).
    ASSERT_EQ(TopLevel(*factory), (QStringList{"Factory Default", "Wildfire", "Glowing", "Metals"}));
    // With nothing selected, "previous" stays put and "next" goes to the second entry, Wildfire,
    // not to Factory Default. At either end of the list a further step leaves the current preset
    // as it is.
    struct Step {
        const char* move;
        const char* current;
    } steps[] = {
        {"previous", ""},
        {"next", "Wildfire"},
        {"next", "Halo"},
        {"next", "Submetal Metal"},
        {"next", "Torch"},
        {"next", "Gold"},
        {"next", "Gold"},
        {"previous", "Torch"},
        {"previous", "Submetal Metal"},
        {"previous", "Halo"},
        {"previous", "Wildfire"},
        {"previous", "Factory Default"},
        {"previous", "Factory Default"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.move) + " to " + s.current);
        if (QByteArray(s.move) == "next")
            factory->movetoNextSetting();
        else
            factory->movetoPreviousSetting();
        EXPECT_EQ(CurrentText(), QString::fromLatin1(s.current));
    }
    // Each step applied the preset it reached.
    EXPECT_EQ(applied.size(), 10);

    // From a category: next is its first preset, previous its last; hidden
    // presets are passed over.
    factory->setCurrentItem(factory->topLevelItem(2));
    factory->movetoNextSetting();
    EXPECT_EQ(CurrentText(), QStringLiteral("Halo"));
    // Hides Halo, the first preset of Glowing, so walking back from Submetal Metal has to leave
    // the category and reach Wildfire.
    factory->setModeFilter(FourCC("FiMO"), kFire);
    factory->setCurrentItem(factory->topLevelItem(2));
    factory->movetoPreviousSetting();
    EXPECT_EQ(CurrentText(), QStringLiteral("Torch"));
    factory->movetoPreviousSetting();
    EXPECT_EQ(CurrentText(), QStringLiteral("Submetal Metal"));
    factory->movetoPreviousSetting();
    EXPECT_EQ(CurrentText(), QStringLiteral("Wildfire"));
}

TEST_F(PresetSelection, TheLastSelectionOutlivesARefillOfTheList)
{
    QTreeWidgetItem* metal = factory->ItemForSetting(QStringLiteral("Submetal Metal"), QStringLiteral("Glowing"));
    ASSERT_NE(metal, nullptr);
    // Copied out now, because `metal` points to a deleted item once the list has been refilled.
    const QString path = metal->data(0, Qt::UserRole).toString();
    factory->setCurrentItem(metal);
    ASSERT_EQ(factory->LastSelectedItem(), metal);
    // The user changed a control since: the list shows no selection.
    bridge->filter->SetSettingModified(true, CurrentEffect());

    // The list is made anew from its cache (as when its writer finishes):
    // every item of the old list is gone.
    factory->PopulateList();
    QTreeWidgetItem* last = factory->LastSelectedItem();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->treeWidget(), factory.get());
    EXPECT_EQ(last->text(0), QStringLiteral("Submetal Metal"));
    // The file path shows that it is the same preset and not merely one with the same name.
    EXPECT_EQ(last->data(0, Qt::UserRole).toString(), path);
    // Next goes on from there, not from the top of the list.
    factory->movetoNextSetting();
    // A walk that had lost its place would start as if nothing were selected and land on Wildfire.
    EXPECT_EQ(CurrentText(), QStringLiteral("Torch"));

    // A preset taken out of the list is no last selection any more.
    factory->setCurrentItem(factory->ItemForSetting(QStringLiteral("Gold"), QStringLiteral("Metals")));
    factory->RemoveSettingItem(QStringLiteral("Metals"), QStringLiteral("Gold"));
    // Either outcome is accepted, no last item or another one, as long as it is a live item of
    // this tree and not the removed Gold.
    if (QTreeWidgetItem* left = factory->LastSelectedItem()) {
        EXPECT_EQ(left->treeWidget(), factory.get());
        EXPECT_NE(left->text(0), QStringLiteral("Gold"));
    }
}

TEST_F(PresetSelection, NextGoesToTheUserTreeWhileTheFactoryTreeIsHidden)
{
    WritePreset(UserFolder(), kGlow, QString(), QStringLiteral("Mine"));
    // Two presets are needed to see the move: with nothing selected, next passes over the first
    // entry, Mine, and takes Other.
    WritePreset(UserFolder(), kGlow, QString(), QStringLiteral("Other"));
    auto user = MakeTree(true);
    user->show();
    factory->hide();
    factory->movetoNextSetting();
    ASSERT_NE(user->currentItem(), nullptr);
    EXPECT_EQ(user->currentItem()->text(0), QStringLiteral("Other"));
    EXPECT_EQ(factory->currentItem(), nullptr);
}

TEST_F(PresetSelection, SelectSettingShowsTheCurrentSetting)
{
    struct Case {
        const char* what;
        bool load;
        bool modified;
        bool alreadyCurrent;
        int applies;
        bool selected;
    } cases[] = {
        {"load", true, false, false, 1, true},
        {"load what is current", true, false, true, 1, true},
        {"show a modified setting", false, true, false, 0, false},
        {"show what is current, modified", false, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Looked up anew in each round, so that no pointer is carried over from the round before.
        QTreeWidgetItem* gold = factory->ItemForSetting(QStringLiteral("Gold"), QStringLiteral("Metals"));
        factory->setCurrentItem(c.alreadyCurrent ? gold : nullptr);
        // Making Gold current has just applied it and named it in the bridge. A different name is
        // set, and the record cleared, so that the checks below see only the work of
        // SelectSetting().
        bridge->filter->SetSettingName(QStringLiteral("Other"), CurrentEffect());
        ClearApplied();
        QSignalSpy selected(factory.get(), &SettingsTreeWidget::SettingSelected);
        factory->SelectSetting(QStringLiteral("Metals"), QStringLiteral("Gold"), c.load, c.modified, false);
        EXPECT_EQ(applied.size(), c.applies);
        EXPECT_EQ(selected.count(), 1);
        EXPECT_EQ(factory->currentItem() == gold, c.selected);
        // A setting shown without loading gets its name when it was current.
        if (!c.load) {
            // When Gold was not current the name stays "Other"; when it was, SelectSetting() puts
            // "Gold" back.
            EXPECT_EQ(bridge->filter->SettingName(CurrentEffect()) == QStringLiteral("Gold"), c.alreadyCurrent);
        }
    }
    // A setting the tree does not hold changes nothing.
    QSignalSpy selected(factory.get(), &SettingsTreeWidget::SettingSelected);
    factory->SelectSetting(QStringLiteral("Metals"), QStringLiteral("Tin"), true, false, false);
    EXPECT_EQ(selected.count(), 0);
}

TEST_F(PresetSelection, DeferredSelectionTakesTheLastRequest)
{
    QSignalSpy selected(factory.get(), &SettingsTreeWidget::SettingSelected);
    factory->SelectSetting(QStringLiteral("Metals"), QStringLiteral("Gold"), false, false, true);
    factory->SelectSetting(QStringLiteral("Glowing"), QStringLiteral("Halo"), false, false, true);
    // The last argument defers the selection, so nothing may be reported before the event loop
    // runs.
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return selected.count() >= 1; }, 5000));
    ASSERT_NE(factory->currentItem(), nullptr);
    EXPECT_EQ(factory->currentItem()->text(0), QStringLiteral("Halo"));
}

TEST_F(PresetSelection, HoverAndExpandReportPresetFiles)
{
    QSignalSpy render(factory.get(), &SettingsTreeWidget::RequestingRenderingOfSettings);
    // Leaves Torch and Submetal Metal as the visible children of Glowing. Halo must not be among
    // the files requested on expanding.
    factory->setModeFilter(FourCC("FiMO"), kFire);
    QTreeWidgetItem* glowing = factory->topLevelItem(TopLevel(*factory).indexOf(QStringLiteral("Glowing")));
    glowing->setExpanded(true);
    // The spy was in place before the filter was set, so a count of one also shows that filtering
    // alone requests nothing.
    ASSERT_EQ(render.count(), 1);
    const QStringList paths = render[0].at(0).toStringList();
    EXPECT_EQ(paths, (QStringList{FactoryFolder() + "/Fire/Glowing__Submetal Metal.f1s",
                                  FactoryFolder() + "/Fire/Glowing__Torch.f1s"}));
}

} // namespace
} // namespace didora::testing
