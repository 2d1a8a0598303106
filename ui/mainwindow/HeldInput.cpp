#include "ui/mainwindow/HeldInput.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace didora {

HeldInput* HeldInput::s_watcher = nullptr;

void HeldInput::Watch()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (s_watcher || !app)
        return;
    // Owned by the application, so it goes with it.
    s_watcher = new HeldInput(app);
    app->installEventFilter(s_watcher);
    QObject::connect(s_watcher, &QObject::destroyed, [] { s_watcher = nullptr; });
}

bool HeldInput::Any()
{
    return s_watcher && (s_watcher->m_button || s_watcher->m_repeatingKey);
}

bool HeldInput::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        // A press counts its own button; a release no longer does.
        m_button = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        break;
    case QEvent::KeyPress:
        // A key's first press is one step; its repeats, a hand holding it.
        m_repeatingKey = static_cast<QKeyEvent*>(event)->isAutoRepeat();
        break;
    case QEvent::KeyRelease:
        // The releases between repeats say they repeat; the last one not.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            m_repeatingKey = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace didora
