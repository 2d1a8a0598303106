#pragma once
// The effect window's presets: the factory and user preset trees over the
// effect's preset folder, the tabs that hold them and, in the window's own
// left pane, a search field above each tree (the two fields show the same
// text). The trees apply their settings, record undo steps and save through
// the window's own slots; their texts are the window's (FilterWindow::tr).
// The widgets are the window's children once laid out; the window's product
// may lay the tabs and trees out in a left pane of its own (CreateTabs,
// CreateTrees).
// UI thread only.

class QWidget;

namespace didora {

class ButtonTabWidget;
class FilterWindow;
class LineEditWithButton;
class SettingsTreeWidget;

class PresetPane {
public:
    explicit PresetPane(FilterWindow& window) : window(window) {}
    PresetPane(const PresetPane&) = delete;
    PresetPane& operator=(const PresetPane&) = delete;

    /// The window's own preset pane in `content`: the tabs "Factory" and
    /// "User", each a search field (under the window's settings type
    /// filter, when it has one) above its tree. Once.
    void Build(QWidget* content);
    /// The empty tabs (no parent). Once, before the trees are placed.
    ButtonTabWidget* CreateTabs();
    /// The factory and user preset trees over the effect's preset folder,
    /// bound to the window (applying, undo steps, saving), and the first
    /// run's import of the previous version's user presets. Once.
    void CreateTrees();

    SettingsTreeWidget* FactoryTree() const { return factoryTree; }
    SettingsTreeWidget* UserTree() const { return userTree; }
    ButtonTabWidget* Tabs() const { return tabs; }
    /// Null where the window's product lays the trees out without them.
    LineEditWithButton* FactorySearchField() const { return factorySearchField; }
    LineEditWithButton* UserSearchField() const { return userSearchField; }

private:
    FilterWindow& window;
    SettingsTreeWidget* factoryTree = nullptr;
    SettingsTreeWidget* userTree = nullptr;
    ButtonTabWidget* tabs = nullptr;
    LineEditWithButton* factorySearchField = nullptr;
    LineEditWithButton* userSearchField = nullptr;
};

} // namespace didora
