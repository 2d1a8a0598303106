#pragma once
// The base of the in-preview controls that edit their value by handles: the
// activation by effect, the pens, the zoom, and the handle protocol.
//
// The handle protocol: a press calls HandlePressed (nothing by default);
// every move applies the drag (ApplyHandleDrag); a release applies it once
// more and then emits one AddUndoStep. The control is active (drawn, its
// handles shown) only while the window's current effect is the effect code
// given to the constructor. UI thread only.

#include "ui/inpreview/InPreviewActivateHelper.h"
#include "ui/inpreview/InPreviewContext.h"
#include "ui/inpreview/InPreviewInterfaces.h"
#include "ui/inpreview/InPreviewStyle.h"

namespace didora {

class WindowServices;

class InPreviewHandleControl : public InPreviewParameterControl, public GrabPointParent, public ObjectWithActiveMode {
    Q_OBJECT
    Q_INTERFACES(didora::GrabPointParent didora::ObjectWithActiveMode)
public:
    ~InPreviewHandleControl() override;

    void GrabPointPressed(int id) final;
    void GrabPointMoved(int id, QPointF position) final;
    void GrabPointReleased(int id, QPointF position) final;
    /// The effect code given to the constructor.
    int ActiveMode() final;

public slots:
    /// Passes a panel control's undo request on as AddUndoStep.
    void OnUndoStep();

signals:
    void AddUndoStep();

protected:
    /// `owner` (not owned, may be null) supplies the effect signal and the
    /// zoom; the control edits `key` and is active for `effectCode`.
    InPreviewHandleControl(WindowServices* owner, int key, int effectCode);

    /// A press on handle `id`, before its first move.
    virtual void HandlePressed(int id);
    /// Applies a drag of handle `id` to `position` (scene coordinates).
    virtual void ApplyHandleDrag(int id, const QPointF& position) = 0;

    InPreviewStyle style;
    InPreviewActivateHelper activation;
    InPreviewContext context;
};

} // namespace didora
