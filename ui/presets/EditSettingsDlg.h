#pragma once
// "Preset Properties": the dialog in which the user gives a preset its name,
// its category (none, an existing one or a new one) and its description.
// Saving, editing and exporting presets ask through it. The translated
// "Recently Used" is a protected category: never offered, refused as a new one.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QShowEvent;
class QTextEdit;

namespace didora {

class EditSettingsDlg : public QDialog {
    Q_OBJECT
public:
    /// `categories` are offered in the given order, without the protected one.
    /// The initial choice: None for an empty or the protected category,
    /// Existing when `category` is offered, else New with `category` filled in.
    EditSettingsDlg(QWidget* parent, const QString& name, const QString& category, const QStringList& categories,
                    const QString& description);
    ~EditSettingsDlg() override;

    /// The chosen category: empty for None, the combo's text for Existing, the
    /// new-category field for New, empty when nothing is checked.
    QString Category() const;
    /// The description's plain text, trimmed.
    QString Description() const;
    /// The name as typed (not trimmed).
    QString Name() const;

    QRadioButton* noneRadio = nullptr;
    QRadioButton* existingRadio = nullptr;
    QRadioButton* newRadio = nullptr;
    QComboBox* categoryCombo = nullptr;
    QLineEdit* newCategoryEdit = nullptr;
    QLineEdit* nameEdit = nullptr;
    QTextEdit* descriptionEdit = nullptr;

public slots:
    /// Closes with Accepted unless the name is empty or the new-category field
    /// holds the protected category in any letter case (whichever radio button
    /// is checked); a critical box then says why and the dialog stays open.
    void accept() override;
    /// Makes the dialog the active window and gives the name field the focus.
    void grabFocus();
    /// A checked New gives the new-category field the focus.
    void newCategoryToggled(bool toggled);

protected:
    /// The first show places the dialog horizontally centred on its parent,
    /// one dialog height below the parent's top edge.
    void showEvent(QShowEvent* event) override;

private:
    bool m_shownOnce = false;
    QWidget* m_parentWindow = nullptr;
    QString m_protectedCategory;
};

} // namespace didora
