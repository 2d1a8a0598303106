#pragma once
// The titled section in which the effect dialog groups its controls: a header
// row with the title on the left and a small tool bar on the right, and below
// it a framed content area ("RollUpFrame", drawn by the application style
// sheet) that holds the section's widgets or layout.
//
// A section built with a header button folds its content away; its open
// state is stored per title (sections of equal titles share it) in the
// per-user settings, group "FilterDialog", key "Didora::<title>::visible"
// (missing reads as open). Without the button the content is always shown.
// The style sheet selects the class as "didora--KWRollUpControl".
//
// UI thread only. A read of the open state opens a settings object of its
// own, unless a StoredStates object lives: a window that builds hundreds of
// sections reads the stored states once and hands them to every section.

#include <QHash>
#include <QIcon>
#include <QString>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QLayout;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace didora {

class KWRollUpControl : public QWidget {
    Q_OBJECT
public:
    /// The title's font size is titlePixelSize x 0.75 points; the program's
    /// sections use 14 or 18 pixels and no header button.
    KWRollUpControl(const QString& title, int titlePixelSize, bool collapsible, QWidget* parent = nullptr);
    ~KWRollUpControl() override;

    /// Appends a widget to the content, then restores the open state.
    void AddWidget(QWidget* w);
    /// Drops the section's outer margins and the content's, appends the
    /// layout to the content, then restores the open state.
    void AddLayout(QLayout* l);
    /// Appends a widget to the header tool bar (right of its spacer).
    void AddToolBarWidget(QWidget* w);
    /// Adds an action to the header tool bar; the bar's icon size grows to
    /// the action's icon (asked for at most 100 x 100) and never shrinks.
    void AddToolBarAction(QAction* a);
    /// Adds n pixels to each contents margin of the content frame.
    void AddContentMargin(int n);

    /// The open state stored for the section's title (true when missing).
    bool StoredOpenState() const;

    /// While an object of this class lives, sections take their stored open
    /// states from the settings it read when it was made (and a flip is
    /// written to all). Objects may nest: an inner one takes the outer one's
    /// states and serves while it lives.
    class StoredStates {
    public:
        StoredStates();
        ~StoredStates();
        StoredStates(const StoredStates&) = delete;
        StoredStates& operator=(const StoredStates&) = delete;

    private:
        friend class KWRollUpControl;
        QHash<QString, bool> m_states;
        StoredStates* m_outer;
    };
    QString SettingsKey() const { return settingsKey; }
    QFrame* ContentFrame() const { return frame; }
    QVBoxLayout* ContentLayout() const { return contentLayout; }
    QToolBar* HeaderToolBar() const { return toolBar; }
    QToolButton* HeaderButton() const { return headerButton; }
    QLabel* TitleLabel() const { return titleLabel; }

public slots:
    /// Flips the stored open state and shows or hides the content with it.
    void ShowHideChildren();

private:
    void RestoreOpenState();
    void ShowOpenState(bool open);

    QToolButton* headerButton = nullptr;
    QIcon openIcon;
    QIcon closedIcon;
    QString settingsKey;
    QToolBar* toolBar = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* contentLayout = nullptr;
    QVBoxLayout* frameLayout = nullptr;
    QVBoxLayout* outerLayout = nullptr;
    QLabel* titleLabel = nullptr;
};

} // namespace didora
