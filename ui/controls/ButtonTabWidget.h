#pragma once
// The tab widget of small tab sets (preset tabs, map tabs, panel pages): a
// QTabWidget of its own class, so that the style sheet can address it.

#include <QTabWidget>

namespace didora {

class ButtonTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit ButtonTabWidget(QWidget* parent = nullptr) : QTabWidget(parent) {}
};

} // namespace didora
