// FilterWindow: the Navigator section with its zoom field, and the
// collapsible pane buttons.

#include "ui/mainwindow/FilterWindow.h"

#include "effects/framework/PreferenceStyles.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/preview/ThumbnailWidget.h"
#include "ui/preview/ZoomLineEdit.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QLayout>

namespace didora {

// Needs navigatorThumbnail to exist and moves it into the returned section, which the caller must
// place. It also sets zoomCombo and zoomField.
KWRollUpControl* FilterWindow::CreateNavigator()
{
    auto* rollUp = new KWRollUpControl(tr("Navigator"), 18, false);
    rollUp->AddToolBarAction(tools.ActualPixelsAction());
    rollUp->AddToolBarAction(tools.FitAction());

    zoomCombo = new QComboBox;
    zoomCombo->setObjectName(QStringLiteral("zoomLevelCombo"));
    zoomField = new ZoomLineEdit;
    zoomField->setAlignment(Qt::AlignRight);
    // Seven characters fit 3200.00, the validator's upper limit with two decimals.
    zoomField->setMaxLength(7);
    zoomCombo->setLineEdit(zoomField);
    zoomCombo->setMinimumContentsLength(8);
    zoomCombo->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), 12, QString()));
    static const struct {
        const char* text;
        double zoom;
    } levels[] = {{"12.5%", 0.125}, {"25%", 0.25}, {"50%", 0.5},  {"75%", 0.75},   {"100%", 1.0},
                  {"200%", 2.0},    {"400%", 4.0}, {"800%", 8.0}, {"1600%", 16.0}, {"3200%", 32.0}};
    // Each entry carries its factor as item data, so "12.5%" holds 0.125.
    for (const auto& level : levels)
        zoomCombo->addItem(QIcon(), QString::fromLatin1(level.text), level.zoom);
    zoomCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A combo box with a line edit already counts as editable, so this does not replace zoomField.
    zoomCombo->setEditable(true);
    // Typed values are not added to the list, which keeps its fixed levels.
    zoomCombo->setInsertPolicy(QComboBox::NoInsert);
    auto* validator = new QDoubleValidator(12.5, 3200, 2, zoomCombo);
    validator->setNotation(QDoubleValidator::StandardNotation);
    zoomCombo->setValidator(validator);
    zoomCombo->setToolTip(tr("Type to set a new zoom level or choose one from the menu"));
    rollUp->AddToolBarWidget(zoomCombo);
    // Connected after filling, because the first item added to an empty combo box becomes current
    // and would otherwise call newZoomChosen.
    connect(zoomCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &FilterWindow::newZoomChosen);

    navigatorThumbnail->setContentsMargins(0, 0, 0, 0);
    // This gives the thumbnail the parent whose layout is looked up next.
    rollUp->AddWidget(navigatorThumbnail);
    // The square thumbnail stands in the middle of the pane's width.
    if (QWidget* content = navigatorThumbnail->parentWidget(); content && content->layout())
        content->layout()->setAlignment(navigatorThumbnail, Qt::AlignHCenter);
    return rollUp;
}

} // namespace didora
