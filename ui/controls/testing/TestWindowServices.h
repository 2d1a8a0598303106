#pragma once
// A stand-in for the effect window in tests: answers the WindowServices
// queries with plain fields, and keeps the current setting as a window would
// (every UIParameterChanged is stored in `parameters`; Push shows a value to
// the registered controls as the window does after a preset, undo or
// default).

#include "ui/controls/WindowServices.h"

#include <QMap>

namespace didora {

class TestWindowServices : public WindowServices {
    Q_OBJECT
public:
    explicit TestWindowServices(QObject* parent = nullptr);
    ~TestWindowServices() override;

    double PreviewZoom() const override { return zoom; }
    QGraphicsScene* PreviewScene() const override { return scene; }
    int ControlWidth() const override { return controlWidth; }
    int ControlPaneWidth() const override { return controlPaneWidth; }
    int ScrollBarAllowance() const override { return scrollBarAllowance; }

    /// Stores the value and emits CurrentParametersChanged.
    void Push(int key, const QVariant& value);

    double zoom = 1.0;
    QGraphicsScene* scene = nullptr;
    int controlWidth = 240;
    int controlPaneWidth = 300;
    int scrollBarAllowance = 20;
    /// The setting as the window holds it.
    QMap<int, QVariant> parameters;
    /// Undo steps requested by the controls.
    int undoSteps = 0;
};

} // namespace didora
