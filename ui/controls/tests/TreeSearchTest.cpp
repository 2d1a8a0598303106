// The text search, the next and previous items and the tooltip text shared
// by the preset trees and the reflection-map trees, on small trees of
// categories and uncategorised items:
//   Wildfire             (uncategorised, mode 2, "A blaze (hand made)")
//   Glowing              Halo (mode 1, "Soft ring"), Torch (mode 2,
//                        "Stick (hand held)"), Submetal Metal (mode 2)
//   Metals               Gold (mode 1, "Liquid gold")

#include "ui/controls/TreeSearch.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace didora {
namespace {

constexpr int kModeRole = Qt::UserRole + 1;

QTreeWidgetItem* Item(const char* text, int mode, const char* tooltip = "")
{
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text)));
    item->setData(0, kModeRole, mode);
    if (*tooltip)
        item->setData(0, Qt::ToolTipRole, QString::fromUtf8(tooltip));
    return item;
}

class TreeSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree = std::make_unique<QTreeWidget>();
        tree->addTopLevelItem(Item("Wildfire", 2, "A blaze (hand made)"));
        glowing = Item("Glowing", 0);
        glowing->addChildren(
            {Item("Halo", 1, "Soft ring"), Item("Torch", 2, "Stick (hand held)"), Item("Submetal Metal", 2)});
        metals = Item("Metals", 0);
        metals->addChild(Item("Gold", 1, "Liquid gold"));
        tree->addTopLevelItems({glowing, metals});
    }

    TreeSearch::Outcome Apply(const char* filter)
    {
        return search.Apply(*tree, QString::fromUtf8(filter), [this](const QTreeWidgetItem* item) {
            return mode == 0 || item->data(0, kModeRole).toInt() == mode;
        });
    }

    /// The shown items without children, as "Category/Item" or "Item".
    QStringList Shown() const
    {
        QStringList shown;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* top = tree->topLevelItem(i);
            if (top->isHidden())
                continue;
            if (top->childCount() == 0)
                shown << top->text(0);
            for (int c = 0; c < top->childCount(); ++c) {
                if (!top->child(c)->isHidden())
                    shown << top->text(0) + QLatin1Char('/') + top->child(c)->text(0);
            }
        }
        return shown;
    }

    std::unique_ptr<QTreeWidget> tree;
    QTreeWidgetItem* glowing = nullptr;
    QTreeWidgetItem* metals = nullptr;
    TreeSearch search;
    int mode = 0;
};

const QStringList kEverything{"Wildfire", "Glowing/Halo", "Glowing/Torch", "Glowing/Submetal Metal", "Metals/Gold"};

TEST(SearchTermsTest, BlanksAndStopsSeparateTermsOutsideQuotes)
{
    struct Case {
        const char* text;
        QStringList terms;
    } cases[] = {
        {"torch halo", {"torch", "halo"}},
        {" torch..halo. ", {"torch", "halo"}},
        {"\"liquid gold\"", {"liquid gold"}},
        // A quoted part keeps its blanks, stops and parentheses.
        {"\" stick (hand. \"", {" stick (hand. "}},
        // An empty quoted part is no term.
        {"\"\"", {}},
        {"\"\" gold", {"gold"}},
        // An unclosed quote runs to the end, trimmed there.
        {"\"stick ", {"stick"}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchTerms(QString::fromUtf8(c.text)), c.terms) << c.text;
}

TEST(SearchTermsTest, ATermMatchesWhereItsFirstOccurrenceBeginsAWord)
{
    struct Case {
        const char* term;
        const char* text;
        bool afterBlank;
        bool afterNonAlphanumeric;
    } cases[] = {
        {"gold", "Gold leaf", true, true},
        {"leaf", "Gold leaf", true, true},
        {"old", "Gold leaf", false, false},
        {"hand", "Stick (hand held)", false, true},
        {"held", "Stick-held", false, true},
        // Only the first occurrence counts: "Metal" after "Submetal" is not looked at.
        {"metal", "Submetal Metal", false, false},
        {"x", "no match here", false, false},
    };
    for (const Case& c : cases) {
        const QStringList terms{QString::fromUtf8(c.term)};
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(AnyTermMatches(terms, text, WordStart::AfterBlank), c.afterBlank) << c.term << " in " << c.text;
        EXPECT_EQ(AnyTermMatches(terms, text, WordStart::AfterNonAlphanumeric), c.afterNonAlphanumeric)
            << c.term << " in " << c.text;
    }
    EXPECT_TRUE(AnyTermMatches({"none", "leaf"}, "Gold leaf", WordStart::AfterBlank));
    EXPECT_FALSE(AnyTermMatches({}, "Gold leaf", WordStart::AfterBlank));
}

TEST_F(TreeSearchTest, ShowsTheItemsTheFilterFinds)
{
    using Outcome = TreeSearch::Outcome;
    struct Case {
        const char* filter;
        Outcome outcome;
        QStringList shown;
    } cases[] = {
        {"torch halo", Outcome::Searched, {"Glowing/Halo", "Glowing/Torch"}},
        {"torch.GOLD", Outcome::Searched, {"Glowing/Torch", "Metals/Gold"}},
        {"\"liquid gold\"", Outcome::Searched, {"Metals/Gold"}},
        {"\"liquid silver\"", Outcome::Searched, {}},
        // Items match on their tooltips, and an item of a category on the
        // category's text too.
        {"ring", Outcome::Searched, {"Glowing/Halo"}},
        {"metal", Outcome::Searched, {"Metals/Gold"}},
        {"glowing", Outcome::Searched, {"Glowing/Halo", "Glowing/Torch", "Glowing/Submetal Metal"}},
        // After "(" a word begins in an item of a category, not in an
        // uncategorised one.
        {"hand", Outcome::Searched, {"Glowing/Torch"}},
        {"blaze", Outcome::Searched, {"Wildfire"}},
        {"\"stick (hand\"", Outcome::Searched, {"Glowing/Torch"}},
        {"\"\" gold", Outcome::Searched, {"Metals/Gold"}},
        // Filters without a term change nothing.
        {"\"\"", Outcome::Unchanged, kEverything},
        {"   ", Outcome::Unchanged, kEverything},
        {"", Outcome::Cleared, kEverything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Apply("");
        EXPECT_EQ(Apply(c.filter), c.outcome);
        EXPECT_EQ(Shown(), c.shown);
    }
}

TEST_F(TreeSearchTest, TheItemFilterHoldsForItemsOfCategoriesAlways)
{
    mode = 1;
    EXPECT_EQ(Apply(""), TreeSearch::Outcome::Cleared);
    EXPECT_EQ(Shown(), (QStringList{"Glowing/Halo", "Metals/Gold"}));
    // In a search an uncategorised item follows the search alone.
    Apply("glowing wildfire");
    EXPECT_EQ(Shown(), (QStringList{"Wildfire", "Glowing/Halo"}));
    mode = 3;
    Apply("glowing wildfire");
    EXPECT_EQ(Shown(), QStringList{"Wildfire"});
    EXPECT_TRUE(glowing->isHidden());
}

TEST_F(TreeSearchTest, ClearingGivesTheCategoriesTheirExpansionBack)
{
    glowing->setExpanded(true);
    Apply("gold");
    EXPECT_TRUE(search.Searching());
    EXPECT_TRUE(metals->isExpanded());
    // A second search keeps the record of the first.
    Apply("halo");
    auto* late = Item("Late", 0);
    late->addChild(Item("Ember", 1));
    tree->addTopLevelItem(late);
    Apply("");
    EXPECT_FALSE(search.Searching());
    EXPECT_TRUE(glowing->isExpanded());
    EXPECT_FALSE(metals->isExpanded());
    // A category made during the search has no record: expanded.
    EXPECT_TRUE(late->isExpanded());
}

TEST_F(TreeSearchTest, TheRecordSurvivesATreeMadeAnewByTheCategoriesTexts)
{
    glowing->setExpanded(true);
    Apply("gold");
    const TreeSearch::RecordByText record = search.SaveByText(*tree);
    search.ForgetAll();
    tree->clear();
    SetUp();
    search.RestoreByText(*tree, record);
    EXPECT_TRUE(search.Searching());
    Apply("");
    EXPECT_TRUE(glowing->isExpanded());
    EXPECT_FALSE(metals->isExpanded());

    // Without a running search nothing is recorded.
    search.RestoreByText(*tree, search.SaveByText(*tree));
    EXPECT_FALSE(search.Searching());
}

TEST(AdjacentChoosableItemTest, StepsOverCategoriesHiddenAndDisabledItemsInReadingOrder)
{
    //   First
    //   Cat A: a1, a2 (hidden), a3 (disabled)
    //   Middle
    //   Cat B: b1 (hidden)
    //   Cat C: c1, c2
    //   Last
    QTreeWidget tree;
    std::map<std::string, QTreeWidgetItem*> items;
    const auto add = [&items](QTreeWidgetItem* parent, const char* text) {
        auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text)));
        if (parent)
            parent->addChild(item);
        items[text] = item;
        return item;
    };
    tree.addTopLevelItem(add(nullptr, "First"));
    QTreeWidgetItem* catA = add(nullptr, "Cat A");
    tree.addTopLevelItem(catA);
    add(catA, "a1");
    add(catA, "a2")->setHidden(true);
    add(catA, "a3")->setFlags(Qt::ItemIsSelectable);
    tree.addTopLevelItem(add(nullptr, "Middle"));
    QTreeWidgetItem* catB = add(nullptr, "Cat B");
    tree.addTopLevelItem(catB);
    add(catB, "b1")->setHidden(true);
    QTreeWidgetItem* catC = add(nullptr, "Cat C");
    tree.addTopLevelItem(catC);
    add(catC, "c1");
    add(catC, "c2");
    tree.addTopLevelItem(add(nullptr, "Last"));

    struct Case {
        const char* start; ///< "" for none
        bool forwards;
        const char* expected; ///< "" for none
    } cases[] = {
        // Without a start, forwards begins at the first item and passes it over.
        {"", true, "a1"},
        {"", false, ""},
        {"First", true, "a1"},
        {"a1", true, "Middle"},
        {"Middle", true, "c1"},
        {"c2", true, "Last"},
        {"Last", true, ""},
        {"Cat A", true, "a1"},
        // Backwards a category is entered at its last item.
        {"Last", false, "c2"},
        {"c1", false, "Middle"},
        {"Middle", false, "a1"},
        {"a1", false, "First"},
        // A category as the start is entered too, from its end.
        {"Cat A", false, "a1"},
        {"First", false, ""},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* start = *c.start ? items.at(c.start) : nullptr;
        QTreeWidgetItem* found = AdjacentChoosableItem(tree, start, c.forwards);
        EXPECT_EQ(found ? found->text(0) : QString(), QString::fromUtf8(c.expected))
            << c.start << (c.forwards ? " forwards" : " backwards");
    }
}

TEST(WrapToolTipTextTest, BreaksAfterTheBlankThatTakesALineBeyondFortyCharacters)
{
    struct Case {
        const char* text;
        const char* tooltip;
    } cases[] = {
        {"Thirty-nine characters long, unchanged.", "Thirty-nine characters long, unchanged."},
        {"Forty characters long and so it is wrapp", "Forty characters long and so it is wrapp \n"},
        {"A long description that runs well past the forty character mark here",
         "A long description that runs well past the \nforty character mark here "},
        // A line of exactly 40 characters with its blank is not broken.
        {"123456789 123456789 123456789 123456789 12345", "123456789 123456789 123456789 123456789 12345 \n"},
        // A part holding a line break starts the count after itself.
        {"The first line stops here\nand the second line runs on past the mark",
         "The first line stops here\nand the second line runs on past the mark "},
        // Empty parts between double blanks count.
        {"Two  blanks  in  a  row  count  as  parts  of  the  line  too",
         "Two  blanks  in  a  row  count  as  parts \n of  the  line  too "},
        {"word word word word word word word word word word word word word word word word word word word word",
         "word word word word word word word word word \nword word word word word word word word word \nword word "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapToolTipText(QString::fromUtf8(c.text)), QString::fromUtf8(c.tooltip)) << c.text;
}

} // namespace
} // namespace didora
