#include "ui/mainwindow/WindowKeys.h"

#include "effects/framework/Filter.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/appcore/Analytics.h"
#include "ui/mainwindow/FilterWindow.h"
#include "ui/presets/SettingsTreeWidget.h"
#include "ui/preview/MultipleThumbnailsWidget.h"
#include "ui/preview/Preview.h"
#include "ui/preview/PreviewView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace didora {

namespace {

bool IsTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

bool IsSpinOrCombo(const QWidget* w)
{
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

/// A field the user types into (a line of text, a spin box, an editable
/// list, a text area), not read-only: Return there finishes the typing.
bool TakesTyping(const QWidget* w)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return false;
}

} // namespace

WindowKeys::WindowKeys(FilterWindow* window) : QObject(window), window(window), clipboard(NewParameterMap())
{
    QCoreApplication::instance()->installEventFilter(this);
}

WindowKeys::~WindowKeys()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void WindowKeys::ReactivateAfterDialog(QWidget* hidden)
{
    // Without a window manager nothing gives the window the keyboard back
    // when a box over it goes: Escape then reached nobody until a click.
    if (!hidden->isWindow() || hidden->window() == window || !window->isVisible() ||
        (!qobject_cast<QDialog*>(hidden) && hidden->windowType() != Qt::Dialog))
        return;
    QTimer::singleShot(0, window, [w = window] {
        if (w->isVisible() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
            !QApplication::activeWindow())
            w->activateWindow();
    });
}

void WindowKeys::ForwardKeyToView(QObject* receiver, QKeyEvent* keyEvent)
{
    // Once per key: a key the focus widget ignores travels on to its parents,
    // and so does the copy the view ignores; neither is sent again.
    QWidget* focus = QApplication::focusWidget();
    PreviewView* view = window->View();
    if (!view || receiver == view || (focus && receiver != focus))
        return;
    QKeyEvent copy(*keyEvent);
    copy.setAccepted(false);
    forwardingKeyToView = true;
    QApplication::sendEvent(view, &copy);
    forwardingKeyToView = false;
}

bool WindowKeys::eventFilter(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // A press counts its own button; a release no longer does.
        mouseButtonHeld = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        return false;
    case QEvent::KeyPress:
        // A key's first press is one step; its repeats, a hand holding it.
        keyRepeating = static_cast<QKeyEvent*>(event)->isAutoRepeat();
        break;
    case QEvent::KeyRelease:
        // The releases between repeats say they repeat; the last one not.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            keyRepeating = false;
        break;
    default:
        break;
    }
    if (type == QEvent::ShortcutOverride) {
        // Return and Enter belong to a field that takes typing: they commit
        // that field (the zoom, a slider's value, a preset's name), and the
        // window's OK does not fire.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && TakesTyping(QApplication::focusWidget())) {
            event->accept();
            return true;
        }
        return false;
    }
    if (type == QEvent::Hide && receiver != window && receiver->isWidgetType())
        ReactivateAfterDialog(static_cast<QWidget*>(receiver));
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || forwardingKeyToView)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    const bool textField = IsTextField(focus);
    const int key = keyEvent->key();
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    Preview* scene = window->PreviewScene();
    PreviewView* view = window->View();

    if (type == QEvent::KeyRelease) {
        if (keyEvent->isAutoRepeat())
            return key == Qt::Key_Space && !textField;
        if (textField)
            return false;
        if (key == Qt::Key_Space) {
            if (scene)
                scene->setShowOriginal(false);
            window->ManageinPreviewControlVisibility();
            if (view)
                view->spaceReleased();
            return true;
        }
        if (key == Qt::Key_Control || key == Qt::Key_Alt)
            ForwardKeyToView(receiver, keyEvent);
        return false;
    }

    if (keyEvent->isAutoRepeat())
        return (key == Qt::Key_Space || key == Qt::Key_Comma || key == Qt::Key_Period) && !textField;

    // Any key ends a before view.
    if (QToolButton* before = window->ToolBar().BeforeButton())
        before->setDown(false);
    if (scene)
        scene->setShowOriginal(false);
    window->ManageinPreviewControlVisibility();
    if (textField)
        return false;

    if (key == Qt::Key_Space) {
        if (scene) {
            scene->setShowOriginal(true);
            QMap<QString, int>& counters = UiUsageCounts();
            counters[QStringLiteral("OriginalPressed")] += 1;
        }
        window->ManageinPreviewControlVisibility();
        if (view)
            view->spacePressed();
        return true;
    }
    if (modifiers == Qt::NoModifier) {
        if (key == Qt::Key_H) {
            window->setHandDrag();
            return true;
        }
        if (key == Qt::Key_Z) {
            window->setZoomTool();
            return true;
        }
        if (key == Qt::Key_A) {
            GeneralFilter* bridge = GeneralFilter::Instance();
            if (bridge && bridge->filter && bridge->filter->PrefersInPreviewTool())
                window->setInPreviewTool();
            return true;
        }
    }
    if (key == Qt::Key_Control || key == Qt::Key_Alt)
        ForwardKeyToView(receiver, keyEvent);
    if (key == Qt::Key_Period) {
        if (!IsSpinOrCombo(focus) && !qobject_cast<QLineEdit*>(focus)) {
            if (SettingsTreeWidget* factory = window->Presets().FactoryTree())
                factory->movetoNextSetting();
            return true;
        }
    } else if (key == Qt::Key_Comma) {
        if (IsSpinOrCombo(focus))
            return true;
        SettingsTreeWidget* factory = window->Presets().FactoryTree();
        if (!qobject_cast<QLineEdit*>(focus) && factory)
            factory->movetoPreviousSetting();
        return true;
    }
    if (modifiers == Qt::ControlModifier) {
        MultipleThumbnailsWidget* strip = window->ImageStrip();
        if (key == Qt::Key_A) {
            if (IsSpinOrCombo(focus) || qobject_cast<QLineEdit*>(focus))
                return false;
            if (strip) {
                strip->SelectAll(true);
                return true;
            }
        } else if (key == Qt::Key_D) {
            if (strip) {
                strip->SelectCurrentOnly();
                return true;
            }
        } else if (key == Qt::Key_C) {
            if (GeneralFilter* bridge = GeneralFilter::Instance()) {
                if (!clipboard.isSharedWith(bridge->currentParameters))
                    clipboard = bridge->currentParameters;
            }
        } else if (key == Qt::Key_V) {
            if (strip && strip->hasFocus())
                window->PasteParameters(clipboard);
        }
    }
    return false;
}

} // namespace didora
