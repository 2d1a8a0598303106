/*
 * Filters a two-level tree by typed words, walks its choosable items and wraps tooltip texts.
 * Apply splits the filter with SearchTerms and hides the items that AnyTermMatches turns down. The
 * map of collapsed flags doubles as the search state: a search runs while it has entries, and
 * clearing the filter uses them up. Its keys are item pointers, so an item must be forgotten when
 * it is removed, and a rebuilt tree needs SaveByText before and RestoreByText after.
 */
#include "ui/controls/TreeSearch.h"

#include <QTreeWidget>

namespace didora {

namespace {

QString ToolTipOf(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::ToolTipRole).toString();
}

/// The text a top-level item is searched by; an item of a category appends
/// its own to its category's.
QString SearchText(const QTreeWidgetItem* item)
{
    return item->text(0) + QLatin1Char(' ') + ToolTipOf(item);
}

} // namespace

// Reads the text once, gathering characters into a word. For example, red "dark blue".x gives the
// terms red, dark blue and x. An opening quote does not end the word before it, so ab"c d" is the
// single term abc d. A quote left open runs to the end of the text and is trimmed there.
QStringList SearchTerms(const QString& text)
{
    QStringList terms;
    bool inQuotes = false;
    QString word;
    const auto endWord = [&](bool trim) {
        const QString term = trim ? word.trimmed() : word;
        // An empty term would be found at position 0 of every text and so match everything.
        if (!term.isEmpty())
            terms.append(term);
        word.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            if (inQuotes)
                endWord(false);
            inQuotes = !inQuotes;
        } else if (inQuotes) {
            word += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('.')) {
            endWord(true);
        } else {
            word += c;
        }
    }
    endWord(true);
    return terms;
}

bool AnyTermMatches(const QStringList& terms, const QString& text, WordStart rule)
{
    for (const QString& term : terms) {
        // Searching for art in "smart art" finds position 2, after an m, so the term fails
        // although a later word begins with it.
        const int at = text.indexOf(term, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        if (at == 0)
            return true;
        const QChar before = text.at(at - 1);
        if (rule == WordStart::AfterNonAlphanumeric ? !before.isLetterOrNumber() : before == QLatin1Char(' '))
            return true;
    }
    return false;
}

TreeSearch::Outcome TreeSearch::Apply(QTreeWidget& tree, const QString& filter, const ItemFilter& passes)
{
    if (filter.isEmpty()) {
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree.topLevelItem(i);
            bool shown = false;
            if (top->childCount() == 0) {
                shown = passes(top);
            } else {
                for (int c = 0; c < top->childCount(); ++c) {
                    const bool childShown = passes(top->child(c));
                    top->child(c)->setHidden(!childShown);
                    shown = shown || childShown;
                }
            }
            top->setHidden(!shown);
            // A category made during the search has no record: expanded.
            if (Searching())
                top->setExpanded(!m_collapsedBeforeSearch.value(top, false));
        }
        // Emptied only after the loop, which needs both Searching() and the recorded flags for
        // each item.
        m_collapsedBeforeSearch.clear();
        return Outcome::Cleared;
    }
    const QStringList terms = SearchTerms(filter.trimmed());
    if (terms.isEmpty())
        return Outcome::Unchanged;
    // Read once before the loop, because the first insert already makes Searching() true. Later
    // filters of the same search must not record: expandAll has opened the categories by then, and
    // their collapsed flags would be lost.
    const bool record = !Searching();
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree.topLevelItem(i);
        if (record)
            m_collapsedBeforeSearch.insert(top, !top->isExpanded());
        const QString topText = SearchText(top);
        if (top->childCount() == 0) {
            top->setHidden(!AnyTermMatches(terms, topText, WordStart::AfterBlank));
            continue;
        }
        bool shown = false;
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            const bool childShown =
                passes(child) && AnyTermMatches(terms, topText + SearchText(child), WordStart::AfterNonAlphanumeric);
            child->setHidden(!childShown);
            shown = shown || childShown;
        }
        top->setHidden(!shown);
    }
    tree.expandAll();
    return Outcome::Searched;
}

TreeSearch::RecordByText TreeSearch::SaveByText(const QTreeWidget& tree) const
{
    RecordByText saved;
    saved.searching = Searching();
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree.topLevelItem(i);
        const auto found = m_collapsedBeforeSearch.constFind(item);
        if (found != m_collapsedBeforeSearch.constEnd())
            saved.collapsed.insert(item->text(0), found.value());
    }
    return saved;
}

void TreeSearch::RestoreByText(const QTreeWidget& tree, const RecordByText& record)
{
    m_collapsedBeforeSearch.clear();
    if (!record.searching)
        return;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree.topLevelItem(i);
        // Each top-level item gets an entry, so the search still counts as running and the next
        // Apply does not record the new tree's expansion over it.
        m_collapsedBeforeSearch.insert(item, record.collapsed.value(item->text(0), false));
    }
}

QTreeWidgetItem* AdjacentChoosableItem(const QTreeWidget& tree, QTreeWidgetItem* start, bool forwards)
{
    if (!start) {
        if (!forwards || tree.topLevelItemCount() == 0)
            return nullptr;
        start = tree.topLevelItem(0);
    }
    const int direction = forwards ? 1 : -1;
    const auto topLevel = [&tree](int index) {
        return index >= 0 && index < tree.topLevelItemCount() ? tree.topLevelItem(index) : nullptr;
    };
    const auto step = [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
        if (QTreeWidgetItem* parent = item->parent()) {
            const int index = parent->indexOfChild(item) + direction;
            if (index >= 0 && index < parent->childCount())
                return parent->child(index);
            // Going backwards from a category's first child, this gives the top-level item before
            // the category; if that is a category too, the next step enters it at its last child.
            return topLevel(tree.indexOfTopLevelItem(parent) + direction);
        }
        if (item->childCount() > 0)
            return item->child(forwards ? 0 : item->childCount() - 1);
        return topLevel(tree.indexOfTopLevelItem(item) + direction);
    };
    for (QTreeWidgetItem* item = step(start); item; item = step(item)) {
        // Categories are stepped through but not returned. The item's own hidden flag is enough
        // after Apply, which hides a category only when all its children are hidden.
        if (item != start && item->childCount() == 0 && !item->isHidden() && (item->flags() & Qt::ItemIsEnabled))
            return item;
    }
    return nullptr;
}

QString WrapToolTipText(const QString& text)
{
    const int kLineLength = 40;
    if (text.size() < kLineLength)
        return text;
    QString result;
    int lineStart = 0;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        result += part;
        if (part.contains(QLatin1Char('\n')))
            lineStart = result.size();
        result += QLatin1Char(' ');
        // Tested after the part is added, so a line may pass 40 characters. With five words of
        // nine letters, four and their blanks make exactly 40 and stay; the fifth brings the line
        // to 50, and the break follows it.
        if (result.size() - lineStart > kLineLength) {
            result += QLatin1Char('\n');
            lineStart = result.size();
        }
    }
    return result;
}

} // namespace didora
