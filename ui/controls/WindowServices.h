#pragma once
// What the parameter controls, the preview, the in-preview handles and the
// preset trees need of the effect window, in one small interface. The window
// makes one object of a subclass, answers the queries and emits the window's
// signals through it; everything below the window takes a WindowServices and
// never names the window class.
//
// Signals, window to controls:
//   CurrentParametersChanged(int, QVariant)  a value of the current setting
//       changed (preset, undo, default, another control); every registered
//       control's SetValueWithKey receives it.
//   ScalingModeChanged(int)  the 'FSmo' value changed ('FSad' or 'FSfx');
//       reaches the size sliders added with AddScalingControlToTab.
//   FilterModeChanged(int)   the current effect ('FiMO') changed.
//   ZoomChanged(double)      the preview zoom changed.
// Signals, controls to window (the window connects them to its slots):
//   UIParameterChanged(int, QVariant)  a registered control's ValueChanged.
//   UndoStepRequested()                a registered control's AddUndoStep().
//
// Binding: RegisterParameterControl wires a control to those signals and
// records its codes; AddControlToTab and AddScalingControlToTab also size
// the control and append it to a tab page's column.
//
// UI thread only.

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <cstdint>

class QGraphicsScene;

namespace didora {

class MultiModeSliderControl;
class ParameterControl;
class TabWidget;

/// How RegisterParameterControl records a control under each of its codes.
/// Controls that show the same code in several panels are bound Beside one
/// another, so the window pushes the code's value to all of them; a control
/// bound Replace takes the place of the code's newest control, which from
/// then on hears nothing.
enum class ControlBinding {
    Replace, ///< takes the place of the code's newest control (or is the first)
    Beside,  ///< one more control of the code, placed before the earlier ones
};

class WindowServices : public QObject {
    Q_OBJECT
public:
    explicit WindowServices(QObject* parent = nullptr);
    ~WindowServices() override;

    /// Display pixels per image pixel of the preview (0.01 to 32).
    virtual double PreviewZoom() const = 0;
    /// The preview's scene, in image pixel coordinates; null while the window
    /// has no preview.
    virtual QGraphicsScene* PreviewScene() const = 0;
    /// The width every parameter control of the panel gets at least.
    virtual int ControlWidth() const = 0;
    /// The width of the pane that holds the tab pages.
    virtual int ControlPaneWidth() const = 0;
    /// What a tab page's vertical scroll bar takes of the pane's width.
    virtual int ScrollBarAllowance() const = 0;

    /// Connects the window's CurrentParametersChanged to the control's
    /// SetValueWithKey, the control's ValueChanged to UIParameterChanged and
    /// its AddUndoStep() to UndoStepRequested, and records the control under
    /// each of its codes, in the order ParameterKeys lists them, as `binding`
    /// says. A control that declares no AddUndoStep() signal is a programming
    /// error (std::logic_error). A destroyed control leaves the record by
    /// itself.
    void RegisterParameterControl(ParameterControl* control, ControlBinding binding);
    /// Registers the control, gives it ControlWidth() as minimum width and
    /// ControlPaneWidth() - ScrollBarAllowance() as maximum width, and appends
    /// it to the page's control column.
    void AddControlToTab(ParameterControl* control, TabWidget* page, ControlBinding binding);
    /// AddControlToTab, and ScalingModeChanged to the slider's OnScalingChanged.
    void AddScalingControlToTab(MultiModeSliderControl* control, TabWidget* page, ControlBinding binding);

    /// The controls recorded for a code, newest first.
    QList<ParameterControl*> ControlsFor(int32_t code) const;
    /// Every record, code to control; a code's entries newest first.
    const QMultiMap<int32_t, ParameterControl*>& ControlsByKey() const { return controlsByKey; }

signals:
    void CurrentParametersChanged(int key, QVariant value);
    void ScalingModeChanged(int newScaling);
    void FilterModeChanged(int newMode);
    void ZoomChanged(double zoom);

    void UIParameterChanged(int key, QVariant value);
    void UndoStepRequested();

private:
    void Forget(ParameterControl* control);

    QMultiMap<int32_t, ParameterControl*> controlsByKey;
    QSet<ParameterControl*> m_watched; ///< controls whose destruction is watched
};

} // namespace didora
