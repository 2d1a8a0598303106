#pragma once
// The effect window's actions and keyboard shortcuts and the tool bar below
// its preview: the preview's tools (Hand, Zoom and, for an effect with
// handles in the preview, Adjustment), the split mode, the Before button,
// the background of transparent images, the Flickr button and the help menu
// (Online Help, Preferences, About). The actions (1:1, Fit, Zoom In, Zoom
// Out), the shortcuts (undo, redo, neutral and last setting, save) and the
// tool bar's widgets are children of the window and send to the window's
// own slots; their texts are the window's (FilterWindow::tr), and so are the
// hooks the window's product may change (InPreviewToolTip,
// ShowsFlickrButton, CreatePreferencesDialog, ExtendToolBar).
// UI thread only.

class QAction;
class QComboBox;
class QShortcut;
class QToolBar;
class QToolButton;

namespace didora {

class CustomButton;
class FilterWindow;

class WindowToolBar {
public:
    explicit WindowToolBar(FilterWindow& window) : window(window) {}
    WindowToolBar(const WindowToolBar&) = delete;
    WindowToolBar& operator=(const WindowToolBar&) = delete;

    /// The actions and the shortcuts, bound to the window. Once, first.
    void CreateActions();
    /// The tool bar (no parent: the window lays it out). Once, after
    /// CreateActions.
    QToolBar* Build();

    /// Checks the button of `tool` (WindowTool) alone.
    void CheckTool(int tool);

    QAction* ActualPixelsAction() const { return actualPixelsAction; }
    QAction* FitAction() const { return fitAction; }
    QAction* ZoomInAction() const { return zoomInAction; }
    QAction* ZoomOutAction() const { return zoomOutAction; }
    QComboBox* SplitModeCombo() const { return splitModeCombo; }
    QComboBox* BackgroundStyleCombo() const { return backgroundStyleCombo; }
    QToolButton* BeforeButton() const { return beforeButton; }
    CustomButton* HandToolButton() const { return handToolButton; }
    CustomButton* ZoomToolButton() const { return zoomToolButton; }
    /// Null unless the effect works with handles in the preview.
    CustomButton* InPreviewToolButton() const { return inPreviewToolButton; }

private:
    FilterWindow& window;
    QAction* actualPixelsAction = nullptr;
    QAction* fitAction = nullptr;
    QAction* zoomInAction = nullptr;
    QAction* zoomOutAction = nullptr;
    QAction* onlineHelpAction = nullptr;
    QAction* preferencesAction = nullptr;
    QAction* reloadStyleAction = nullptr;
    QAction* clearStyleAction = nullptr;
    QShortcut* undoShortcut = nullptr;
    QShortcut* redoShortcut = nullptr;
    QShortcut* neutralSettingsShortcut = nullptr;
    QShortcut* lastSettingsShortcut = nullptr;
    QShortcut* saveShortcut = nullptr;
    QComboBox* splitModeCombo = nullptr;
    QToolButton* beforeButton = nullptr;
    QComboBox* backgroundStyleCombo = nullptr;
    CustomButton* handToolButton = nullptr;
    CustomButton* zoomToolButton = nullptr;
    CustomButton* inPreviewToolButton = nullptr;
};

} // namespace didora
