#pragma once
// The choice of an embedded preset box (PresetGroupbox): which sub-preset the
// box shows and whether its values still match it.
//
// The box's own parameter holds the choice as a value text: a mode prefix
// ("Factory: ", "User: ", "Custom_Factory: ", "Custom: ") followed by the
// sub-preset's file name without ".f1s". The value text is outside input (a
// preset, the settings store): its file name is always kept escaped
// (EscapeFileNameCharacters), so it names one file of the box's sub-folder and
// never a path.
//
// UI thread (the folders come from the process's GeneralFilter).

#include <QString>

namespace didora {

struct PresetBoxState {
    enum Mode { Factory = 0, User = 1, CustomFactory = 2, Custom = 3 };

    int mode = Custom;
    /// The mode the box had when it last entered Custom from another mode.
    int previousMode = Custom;
    QString displayName;
    QString category;
    QString previousDisplayName;
    /// Base name of the sub-preset's file, without ".f1s"; always escaped.
    QString fileName = QStringLiteral("Custom");
    QString subFolder;

    /// The translated "Custom".
    static QString CustomText();
    /// The value-text prefix of a mode; empty for a mode outside 0 to 3.
    static QString Prefix(int mode);

    /// <factory or user data folder>/<sub-folder>/<file name>.f1s: the
    /// factory folder for Factory and Custom_Factory, the user folder for User
    /// and Custom. Empty for another mode, an empty file name, or a name that
    /// cannot be one file name.
    QString FilePath() const;
    /// Fills the state from a value text. A text whose first word is no
    /// prefix makes the state Custom; otherwise the rest of the words, joined
    /// by single blanks and escaped, is the file name, and the names are read
    /// from the file.
    void ParseValueText(const QString& boxSubFolder, const QString& text);
    /// Display name "Custom" and no category, unless the file reads as a
    /// sub-preset of the sub-folder: then its name and category.
    void ResolveNames();
    /// The field, resolved first when empty.
    QString DisplayName();
    QString Category();
    /// Sets the fields; entering Custom remembers the mode and name it leaves.
    void SetState(int newMode, const QString& name, const QString& newCategory, const QString& newFileName);
    /// Previous mode and display name remember the current ones (unless the
    /// state is Custom already); then the mode becomes Custom.
    void EnterCustom();
    /// Prefix and file name.
    QString ValueText() const;
    /// Custom or Custom_Factory, or a display name that is the translated
    /// "Custom" (a file that could not be read).
    bool IsCustomLike();
    /// The combo's text: the display name, with "*" for a modified sub-preset.
    QString ComboText();
};

} // namespace didora
