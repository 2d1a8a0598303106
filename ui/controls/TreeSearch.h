#pragma once
// The text search of the two-level trees of the effect dialog (the preset
// trees and the reflection-map trees): top-level items are categories (with
// children) or uncategorised items (without). A search hides what does not
// match, expands every category and remembers which categories were
// collapsed before it; clearing the search shows every item the item filter
// passes and gives the categories their expansion back.
//
// Search terms: blanks and full stops separate terms outside double quotes;
// a quoted part is one term, blanks and stops included and untrimmed; an
// empty quoted part is no term. A term matches a text where its first
// occurrence (case-insensitive) begins a word (WordStart).
//
// UI thread only.

#include <QHash>
#include <QMap>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace didora {

/// The search terms of `text`.
QStringList SearchTerms(const QString& text);

/// Where a word begins besides the start of the text.
enum class WordStart {
    AfterBlank,           ///< after a blank " "
    AfterNonAlphanumeric, ///< after any character that is neither letter nor digit
};

/// Whether the first occurrence of one of the terms in `text` begins a word.
bool AnyTermMatches(const QStringList& terms, const QString& text, WordStart rule);

class TreeSearch {
public:
    /// Whether an item passes the tree's own filter (the effect or mode
    /// filter); it applies to the items of categories, and without a search
    /// to uncategorised items too.
    using ItemFilter = std::function<bool(const QTreeWidgetItem*)>;

    enum class Outcome {
        Unchanged, ///< a filter of blanks, or without terms: nothing changed
        Searched,  ///< the matches are shown, every category expanded
        Cleared,   ///< an empty filter: the item filter alone decides
    };

    /// Applies `filter` to `tree`. An uncategorised item matches on its text
    /// and tooltip with words after blanks; an item of a category matches on
    /// the category's text and tooltip followed by its own, with words after
    /// any non-alphanumeric character, and must pass `passes`. A category is
    /// shown while one of its items is.
    Outcome Apply(QTreeWidget& tree, const QString& filter, const ItemFilter& passes);

    /// True between a search and the next Cleared.
    bool Searching() const { return !m_collapsedBeforeSearch.isEmpty(); }
    /// Forgets a top-level item that is being removed.
    void Forget(QTreeWidgetItem* item) { m_collapsedBeforeSearch.remove(item); }
    /// Forgets every item (the tree is cleared).
    void ForgetAll() { m_collapsedBeforeSearch.clear(); }

    /// The record of a running search by the categories' texts, for a tree
    /// whose items are all made anew; RestoreByText gives the new items the
    /// record (collapsed false for a text without one). Nothing while no
    /// search runs.
    struct RecordByText {
        bool searching = false;
        QHash<QString, bool> collapsed;
    };
    RecordByText SaveByText(const QTreeWidget& tree) const;
    void RestoreByText(const QTreeWidget& tree, const RecordByText& record);

private:
    QMap<QTreeWidgetItem*, bool> m_collapsedBeforeSearch;
};

/// Where the next and previous commands of a two-level tree move from
/// `start`: the next (`forwards`) or previous item in reading order that can
/// be chosen (without children, shown and enabled), a category entered at
/// its first item going forwards and at its last going backwards. Without a
/// start, forwards begins at the first top-level item (which is passed over
/// itself) and backwards finds nothing. Null when there is no such item.
QTreeWidgetItem* AdjacentChoosableItem(const QTreeWidget& tree, QTreeWidgetItem* start, bool forwards);

/// A description as a tooltip: a text shorter than 40 characters unchanged;
/// a longer one rebuilt from its parts between single blanks, each followed
/// by a blank, with a line break after the blank that takes a line beyond 40
/// characters (a part holding a line break starts a new line after it). The
/// result ends in a blank or a line break.
QString WrapToolTipText(const QString& text);

} // namespace didora
