/*
 * Edits a reflection map's three texts on the dialog's own copy of the record. The constructor
 * fills the line edits from that copy and typing changes the edits alone. The OK slot writes all
 * three texts into the copy at once, then ends exec(); the cancel slot ends it without writing.
 */
#include "ui/presets/maps/EditReflectionMapDlg.h"

#include "effects/framework/PresetFile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace didora {

// The body must read the texts from `info`, because `record` has already been moved from when it
// runs.
EditReflectionMapDlg::EditReflectionMapDlg(QWidget* parent, ReflectionMapInfo record)
    : QDialog(parent), info(std::move(record))
{
    setMinimumWidth(350);
    setMinimumHeight(120);
    setWindowFlags((windowFlags() | Qt::Dialog) & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Enter Reflection Map Details"));

    auto* column = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    column->addLayout(grid);

    categoryLabel = new QLabel(tr("Category"), this);
    categoryEdit = new QLineEdit(info.category, this);
    nameLabel = new QLabel(tr("Name"), this);
    nameEdit = new QLineEdit(info.name, this);
    descriptionLabel = new QLabel(tr("Description"), this);
    descriptionEdit = new QLineEdit(info.description, this);
    // The companion keeps no more than a preset does.
    categoryEdit->setMaxLength(kMaxPresetNameLength);
    // QLineEdit cuts a text it already holds to a new maximum, so an overlong text from the record
    // appears shortened; OK then stores the short form, Cancel keeps the full one.
    nameEdit->setMaxLength(kMaxPresetNameLength);
    descriptionEdit->setMaxLength(kMaxPresetDescriptionLength);
    grid->addWidget(categoryLabel, 1, 0);
    grid->addWidget(categoryEdit, 1, 1);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(nameEdit, 2, 1);
    grid->addWidget(descriptionLabel, 3, 0);
    grid->addWidget(descriptionEdit, 3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setAlignment(Qt::AlignRight);
    column->addLayout(buttons);
    okButton = new QPushButton(tr("OK"), this);
    okButton->setObjectName(QStringLiteral("OKButton"));
    cancelButton = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    connect(okButton, &QPushButton::clicked, this, &EditReflectionMapDlg::onOKClicked);
    connect(cancelButton, &QPushButton::clicked, this, &EditReflectionMapDlg::onCancelClicked);
}

EditReflectionMapDlg::~EditReflectionMapDlg() = default;

// Builds a fresh record, so whatever is not copied here falls back to its default; that is why the
// file name and companion path are carried over. `info` is replaced before accept(), which lets
// exec() return to the caller that reads it.
void EditReflectionMapDlg::onOKClicked()
{
    ReflectionMapInfo edited;
    edited.category = categoryEdit->text();
    edited.name = nameEdit->text();
    edited.description = descriptionEdit->text();
    edited.mapFile = info.mapFile;
    edited.settingsPath = info.settingsPath;
    edited.valid = true;
    info = edited;
    accept();
}

void EditReflectionMapDlg::onCancelClicked()
{
    reject();
}

} // namespace didora
