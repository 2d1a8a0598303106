#pragma once
// The small modal dialog that asks for a reflection map's category, name and
// description. It is made with a record, run with exec(), and after OK the
// caller reads the record back: the three texts as typed (not trimmed, empty
// allowed), the file name and companion path unchanged, `valid` true. Cancel
// or closing the window leaves the record as it was given. It touches no
// file and validates nothing.

#include "ui/presets/maps/ReflectionMapLibrary.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace didora {

class EditReflectionMapDlg : public QDialog {
    Q_OBJECT
public:
    EditReflectionMapDlg(QWidget* parent, ReflectionMapInfo record);
    ~EditReflectionMapDlg() override;

    const ReflectionMapInfo& Record() const { return info; }

    QLineEdit* CategoryField() const { return categoryEdit; }
    QLineEdit* NameField() const { return nameEdit; }
    QLineEdit* DescriptionField() const { return descriptionEdit; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

public slots:
    void onOKClicked();
    void onCancelClicked();

private:
    ReflectionMapInfo info;
    QLabel* categoryLabel = nullptr;
    QLineEdit* categoryEdit = nullptr;
    QLabel* nameLabel = nullptr;
    QLineEdit* nameEdit = nullptr;
    QLabel* descriptionLabel = nullptr;
    QLineEdit* descriptionEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

} // namespace didora
