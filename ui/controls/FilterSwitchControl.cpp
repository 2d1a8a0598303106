/*
 * Shows the current effect as icon and name and passes a choice from the popup on to the program.
 * A press asks the popup whether it may open; its answer comes back through FilterModeChanged to
 * OnFilterModeChanged, which updates the display through SetValueWithKey and then emits the
 * signals. currentCode decides whether anything changed, so it has to be updated before the popup
 * reports that it has hidden.
 */
#include "ui/controls/FilterSwitchControl.h"

#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/FourCC.h"
#include "ui/controls/FilterSwitchPopup.h"
#include "ui/controls/UiIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace didora {

namespace {

constexpr int kNoEffect = FourCC("lmun");
constexpr int kBrickWall = FourCC("lmbW");
/// The name's font: 18 pixels.
constexpr int kNamePixels = 18;
/// Any effect's picture gives the icon's size; all are 50 x 50.
constexpr int kSizingEffect = FourCC("lmfU");

} // namespace

FilterSwitchControl::FilterSwitchControl(int key_, const QString& title, const QString& tooltip)
    : key(key_), currentCode(kNoEffect)
{
    Q_UNUSED(title);
    setObjectName(QStringLiteral("filterSwitchControl"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    button = new QWidget;
    button->setObjectName(QStringLiteral("filterSwitchButton"));
    button->setAttribute(Qt::WA_StyledBackground);
    button->setContentsMargins(0, 0, 0, 0);
    button->setToolTip(tooltip);
    outer->addWidget(button, 0);

    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(5, 5, 5, 5);
    iconLabel = new QLabel(tr("Icon"));
    iconLabel->setObjectName(QStringLiteral("filterSwitchIcon"));
    QString sizingName;
    QPixmap sizingIcon;
    EffectNameAndIcon(kSizingEffect, sizingName, sizingIcon);
    iconLabel->setPixmap(sizingIcon);
    // The fixed size takes effect at once, so the popup created below can take its icon size from
    // this label. Without a picture it falls back to 50 x 50.
    iconLabel->setFixedSize(sizingIcon.isNull() ? QSize(50, 50) : sizingIcon.size());
    nameLabel = new QLabel;
    nameLabel->setObjectName(QStringLiteral("filterSwitchName"));
    nameLabel->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), kNamePixels, QString()));
    handleLabel = new QLabel;
    handleLabel->setObjectName(QStringLiteral("filterSwitchHandle"));
    handleLabel->setFixedSize(17, 9);
    handleLabel->setPixmap(UiPixmap(QStringLiteral("filter-switch-handle")));
    row->addWidget(iconLabel, 0, Qt::AlignLeft);
    row->addStretch(1);
    row->addWidget(nameLabel, 2);
    row->addStretch(1);
    row->addWidget(handleLabel, 0, Qt::AlignRight | Qt::AlignVCenter);

    popup = new FilterSwitchPopup(this, iconLabel->size());
    connect(popup, &FilterSwitchPopup::FilterModeChanged, this, &FilterSwitchControl::OnFilterModeChanged);

    // currentCode still holds kNoEffect here, so this call passes the equality test and fills in
    // name and icon.
    SetValueWithKey(key, kBrickWall);
}

FilterSwitchControl::~FilterSwitchControl() = default;

QVector<int> FilterSwitchControl::ParameterKeys() const
{
    return QVector<int>{key};
}

void FilterSwitchControl::SetAlpha(int value)
{
    alpha = value;
    // arg() replaces both %1 marks, so the two gradient stops share one opacity.
    button->setStyleSheet(QStringLiteral("background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
                                         "rgba(98, 98, 98, %1), stop: 1 rgba(67, 67, 67, %1))")
                              .arg(value));
}

void FilterSwitchControl::SetValueWithKey(int in_key, QVariant val)
{
    if (in_key != key)
        return;
    const int code = VariantToInt(val);
    if (code == currentCode)
        return;
    currentCode = code;
    QString name;
    QPixmap icon;
    EffectNameAndIcon(code, name, icon);
    nameLabel->setText(name);
    iconLabel->setPixmap(icon);
}

void FilterSwitchControl::OnChangeFilterModeClicked()
{
    if (!popup->MayOpen())
        return;
    // Both corners are passed in screen coordinates, so the popup can open below the button or,
    // near the screen edge, above it.
    popup->ShowAt(button->mapToGlobal(button->rect().topLeft()), button->mapToGlobal(button->rect().bottomRight()));
}

void FilterSwitchControl::OnFilterModeChanged(int p_NewFilterMode)
{
    // A choice leads to two calls: first with the new code, then with -1 once the popup has faded
    // out and hidden. By then currentCode is the new code, so the second call only repaints and no
    // second undo step arises.
    const int code = p_NewFilterMode == -1 ? currentCode : p_NewFilterMode;
    if (code == currentCode) {
        button->update();
        return;
    }
    SetValueWithKey(key, code);
    emit ValueChanged(key, QVariant(code));
    emit AddUndoStep();
}

void FilterSwitchControl::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    OnChangeFilterModeClicked();
}

void FilterSwitchControl::enterEvent(QEvent* event)
{
    handleLabel->setPixmap(UiPixmap(QStringLiteral("filter-switch-handle-hover")));
    // setStyleSheet replaces the whole sheet, so the font size has to be given again along with
    // the colour.
    nameLabel->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), kNamePixels, QStringLiteral("color: #ffffff;")));
    ParameterControl::enterEvent(event);
}

void FilterSwitchControl::leaveEvent(QEvent* event)
{
    handleLabel->setPixmap(UiPixmap(QStringLiteral("filter-switch-handle")));
    nameLabel->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), kNamePixels, QStringLiteral("color: #c6c6c6;")));
    ParameterControl::leaveEvent(event);
}

} // namespace didora
