#pragma once
// Small widgets of the effect dialog's panes:
// - CustomButton: a tool button that also reports double-clicks (the zoom
//   tool's double-click shows the picture at 100 %).
// - LineEditWithButton: the preset search field, with a button inside its
//   right end that shows a magnifier while the field is empty and a clear
//   mark while it holds text; a click on it always clears the text.
// - ControlLayoutWidget: the pane that holds the pages of parameter
//   controls, as tabs ("parameterPane") or as one framed column; it passes on
//   every change of the current tab as currentChanged(int).
// UI thread only.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

class QVBoxLayout;

namespace didora {

class ButtonTabWidget;

class CustomButton : public QToolButton {
    Q_OBJECT
public:
    explicit CustomButton(QWidget* parent = nullptr);

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class LineEditWithButton : public QLineEdit {
    Q_OBJECT
public:
    LineEditWithButton();

    QToolButton* Button() const { return clearButton; }

public slots:
    void updateCloseButton(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* clearButton;
};

class ControlLayoutWidget : public QWidget {
    Q_OBJECT
public:
    /// `singlePage` true: one framed column of pages; false: tabs.
    explicit ControlLayoutWidget(bool singlePage);

    bool SinglePage() const { return singlePage; }
    /// The tab widget in tab mode, else null.
    ButtonTabWidget* Tabs() const { return tabs; }
    /// The column in single-page mode, else null.
    QVBoxLayout* Column() const { return column; }

signals:
    void currentChanged(int index);

public slots:
    void currentTabChanged(int index);

private:
    bool singlePage;
    ButtonTabWidget* tabs = nullptr;
    QVBoxLayout* column = nullptr;
};

} // namespace didora
