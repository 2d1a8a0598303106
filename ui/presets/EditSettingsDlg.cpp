/*
 * Builds a dialog that edits a preset's name, category and description, and hands back the results
 * through getters. The constructor fills the widgets and wires three radio buttons so that the
 * category source in use decides which input is enabled. Confirming runs the checks in accept(),
 * which keeps the dialog open when one fails. The getters read the widgets directly, so they need
 * the dialog object to be alive. One category name is reserved: it is not offered in the list,
 * shows as None and is refused when typed.
 */
#include "ui/presets/EditSettingsDlg.h"

#include "ui/presets/SettingFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace didora {

namespace {

// Looked up in the "SettingsTreeWidget" translation context rather than this dialog's, so the text
// matches whatever that context yields in the current language. The comparisons below work on this
// translated text.
QString ProtectedCategory()
{
    return QCoreApplication::translate("SettingsTreeWidget", "Recently Used");
}

} // namespace

EditSettingsDlg::EditSettingsDlg(QWidget* parent, const QString& name, const QString& category,
                                 const QStringList& categories, const QString& description)
    : QDialog(parent), m_parentWindow(parent), m_protectedCategory(ProtectedCategory())
{
    setWindowFlags((windowFlags() &
                    ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)) |
                   Qt::Dialog);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Preset Name:    "), this), 0, 0, 1, 1);
    nameEdit = new QLineEdit(name, this);
    nameEdit->setToolTip(tr("You can edit the preset name here."));
    grid->addWidget(nameEdit, 0, 2, 1, 3);

    auto* categoryBox = new QGroupBox(tr("Category"), this);
    categoryBox->setToolTip(tr("You can change the category using these controls. You can select\nNone, use one of "
                               "the existing categories or create a new one."));
    grid->addWidget(categoryBox, 1, 0, 1, 5);

    grid->addWidget(new QLabel(tr("Description:     "), this), 5, 0, 1, 1);
    descriptionEdit = new QTextEdit(this);
    descriptionEdit->setPlainText(description);
    descriptionEdit->setMaximumHeight(70);
    descriptionEdit->setToolTip(tr("Enter the description of your preset here. It will be displayed as a "
                                   "tooltip\nwhen you hover your mouse over the preset."));
    grid->addWidget(descriptionEdit, 5, 2, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    auto* boxGrid = new QGridLayout(categoryBox);
    // The three buttons exclude each other because they share categoryBox as parent; moving one to
    // another parent would break that.
    noneRadio = new QRadioButton(tr("None"), categoryBox);
    existingRadio = new QRadioButton(tr("Existing"), categoryBox);
    newRadio = new QRadioButton(tr("New"), categoryBox);
    categoryCombo = new QComboBox(categoryBox);
    newCategoryEdit = new QLineEdit(categoryBox);
    boxGrid->addWidget(noneRadio, 0, 0);
    boxGrid->addWidget(existingRadio, 1, 0);
    boxGrid->addWidget(categoryCombo, 1, 1, 1, 3);
    boxGrid->addWidget(newRadio, 2, 0);
    boxGrid->addWidget(newCategoryEdit, 2, 1, 1, 3);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setToolTip(tr("Close the dialog and apply changes"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setToolTip(tr("Close the dialog and discard changes"));
    connect(ok, &QPushButton::clicked, this, &EditSettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &EditSettingsDlg::reject);
    auto* buttonLayout = new QVBoxLayout;
    buttonLayout->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttonLayout);

    // When the choice changes, the button losing its check signals first and the newly checked one
    // last, so the latter settles the state. From Existing to None, for example, the name field is
    // briefly enabled, then both inputs are disabled. The connections precede the first
    // setChecked() below, which therefore sets the initial state too.
    connect(noneRadio, &QRadioButton::toggled, categoryCombo, &QWidget::setDisabled);
    connect(noneRadio, &QRadioButton::toggled, newCategoryEdit, &QWidget::setDisabled);
    connect(existingRadio, &QRadioButton::toggled, categoryCombo, &QWidget::setEnabled);
    connect(existingRadio, &QRadioButton::toggled, newCategoryEdit, &QWidget::setDisabled);
    connect(newRadio, &QRadioButton::toggled, categoryCombo, &QWidget::setDisabled);
    connect(newRadio, &QRadioButton::toggled, newCategoryEdit, &QWidget::setEnabled);
    // Connected after the line that enables the field, since slots run in connection order and a
    // disabled widget cannot take the focus.
    connect(newRadio, &QRadioButton::toggled, this, &EditSettingsDlg::newCategoryToggled);

    QStringList offered = categories;
    offered.removeAll(m_protectedCategory);
    categoryCombo->addItems(offered);
    if (categories.isEmpty()) {
        categoryCombo->setEnabled(false);
        existingRadio->setEnabled(false);
    }

    if (category.isEmpty() || category == m_protectedCategory) {
        noneRadio->setChecked(true);
        categoryCombo->setCurrentIndex(0);
    } else {
        // The match is exact and case-sensitive. With "Portraits" in the list, a preset in
        // "portraits" is not found and opens as New with its own text filled in, so its category
        // is kept.
        const int index = categoryCombo->findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            existingRadio->setChecked(true);
            categoryCombo->setCurrentIndex(index);
        } else {
            newRadio->setChecked(true);
            newCategoryEdit->setText(category);
        }
    }

    setWindowTitle(tr("Preset Properties"));
    nameEdit->setFocus(Qt::TabFocusReason);
    nameEdit->selectAll();
    // Runs once the event loop is going; with the dialog as context object, the call is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(10, this, &EditSettingsDlg::grabFocus);
}

EditSettingsDlg::~EditSettingsDlg() = default;

// An empty result means no category, whether None is chosen or New is chosen with nothing typed.
QString EditSettingsDlg::Category() const
{
    if (noneRadio->isChecked())
        return QString();
    if (existingRadio->isChecked())
        return categoryCombo->currentText();
    if (newRadio->isChecked())
        return newCategoryEdit->text();
    return QString();
}

// Surrounding white space is removed here, while the name and a typed category are returned as
// entered.
QString EditSettingsDlg::Description() const
{
    return descriptionEdit->toPlainText().trimmed();
}

QString EditSettingsDlg::Name() const
{
    return nameEdit->text();
}

void EditSettingsDlg::accept()
{
    if (nameEdit->text().isEmpty()) {
        ShowPresetMessage(this, QMessageBox::Critical, tr("The Name cannot be empty"));
        return;
    }
    // Ignores case, so "recently used" is refused as well in an untranslated interface.
    if (newCategoryEdit->text().compare(m_protectedCategory, Qt::CaseInsensitive) == 0) {
        ShowPresetMessage(this, QMessageBox::Critical,
                          QLatin1Char('"') + m_protectedCategory + QStringLiteral("\" ") +
                              tr("is a protected category and cannot be used."));
        return;
    }
    QDialog::accept();
}

void EditSettingsDlg::grabFocus()
{
    QApplication::setActiveWindow(this);
    nameEdit->setFocus(Qt::MouseFocusReason);
}

void EditSettingsDlg::newCategoryToggled(bool toggled)
{
    if (toggled)
        newCategoryEdit->setFocus(Qt::OtherFocusReason);
}

void EditSettingsDlg::showEvent(QShowEvent* event)
{
    // Places the dialog on the first show only, so a position chosen by the user survives hiding
    // and showing again.
    if (!m_shownOnce) {
        if (m_parentWindow) {
            const QRect parent = m_parentWindow->geometry();
            // Centres horizontally: a parent spanning 100 to 899 and a dialog 300 wide give 499 -
            // 150 = 349.
            const int x = (parent.left() + parent.right()) / 2 - width() / 2;
            const int y = parent.top() + height();
            move(x, y);
        }
        if (event->spontaneous()) {
            QApplication::setActiveWindow(this);
            nameEdit->setFocus(Qt::MouseFocusReason);
        }
        m_shownOnce = true;
    }
    QDialog::showEvent(event);
}

} // namespace didora
