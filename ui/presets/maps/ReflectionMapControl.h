#pragma once
// The control of a reflection-map parameter ('CHrm', 'MErm', 'GLrm',
// 'RIrm'): inside a section "Reflection Map", an optional choice between no
// map and a map from file, the factory and the user's ("Imported") map trees
// on two tabs, import and delete buttons in the section header, and optional
// "Reflection Strength" and "Blur" sliders. Its value is the map text of
// ReflectionMapSpec ("source*^*factory*^*strength*^*blur*^*file").
//
// Edits emit ValueChanged(key, text) and then AddUndoStep(): a radio choice,
// each strength value and each map a tree reports; a blur value records no
// step itself, the blur slider's own undo signal does. SetValueWithKey shows
// a text without emitting; the tree that selects the map may report it back.
// The tabs, trees and sliders are enabled exactly while the source is 1.
// UI thread only.

#include "surfaces/ReflectionMapSpec.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/ParameterControl.h"

class QAction;
class QRadioButton;

namespace didora {

class IntSliderControl;
class KWRollUpControl;
class ReflectionMapTreeWidget;
class TabWidget;

class ReflectionMapControl : public ParameterControl {
    Q_OBJECT
public:
    ReflectionMapControl(int key, bool showSourceButtons, bool showStrength, bool showBlur);
    ~ReflectionMapControl() override;

    QVector<int> ParameterKeys() const override;

    const ReflectionMapSpec& Spec() const { return spec; }
    ReflectionMapTreeWidget* FactoryTree() const { return factoryTree; }
    ReflectionMapTreeWidget* UserTree() const { return userTree; }
    ButtonTabWidget* Tabs() const { return tabs; }
    QRadioButton* NoneButton() const { return noneButton; }
    QRadioButton* FileButton() const { return fileButton; }
    QAction* ImportAction() const { return importAction; }
    QAction* DeleteAction() const { return deleteAction; }
    IntSliderControl* StrengthSlider() const { return strengthSlider; }
    IntSliderControl* BlurSlider() const { return blurSlider; }
    KWRollUpControl* Section() const { return section; }

public slots:
    void SetValueWithKey(int in_key, QVariant val) override;
    void onRadioNoneChanged(bool on);
    void onRadioFileChanged(bool on);
    void onSliderStrengthChanged(int, QVariant val);
    void onSliderBlurChanged(int, QVariant val);
    void onSliderBlurUndo();
    void onButtonAddClicked();
    void onButtonDeleteClicked();
    void onButtonExportClicked();
    void onButtonEditClicked();
    void onFactoryMapSelected(const QString& file);
    void onUserMapSelected(const QString& file);
    void onUserMapSelectionRemoved();
    void UserFolderPathChanged();

signals:
    void AddUndoStep();

private:
    void ApplyEnabledState();
    void EmitEdit();
    void FallBackToDefaultMap();

    int key;
    bool showSourceButtons;
    bool showStrength;
    bool showBlur;
    ReflectionMapSpec spec;
    KWRollUpControl* section = nullptr;
    QRadioButton* noneButton = nullptr;
    QRadioButton* fileButton = nullptr;
    ButtonTabWidget* tabs = nullptr;
    ReflectionMapTreeWidget* factoryTree = nullptr;
    ReflectionMapTreeWidget* userTree = nullptr;
    QAction* importAction = nullptr;
    QAction* deleteAction = nullptr;
    IntSliderControl* strengthSlider = nullptr;
    IntSliderControl* blurSlider = nullptr;
};

} // namespace didora
