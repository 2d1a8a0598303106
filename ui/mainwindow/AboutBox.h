#pragma once
// The about box: a small frameless window with the product's emblem, its
// version and build, the version of the Qt libraries it runs with, the
// credits, and the maker's mark beside the copyright and trademark notice.
//
// The box has no buttons: one left click anywhere on it (a logo, a text, or
// a gap between them) accepts it, Escape rejects it as in every dialog. Right
// and middle clicks do nothing. The caller builds it on the stack with its
// window as parent and runs exec(); the result carries nothing.
//
// Credits: the file "AboutBox/Credits.txt" of the shared data folder
// (search path "AppData") when it opens, else the credits compiled into the
// program; read as ISO 8859-1 up to the first zero byte and shown as rich
// text. Neither is required: without them the credits line stays empty.
//
// UI thread only.

#include <QDialog>
#include <QLabel>
#include <QString>

class QMouseEvent;

namespace didora {

/// A label that reports a left click (press, then release anywhere) as
/// clicked().
class AboutBoxLabel : public QLabel {
    Q_OBJECT
public:
    AboutBoxLabel();
    explicit AboutBoxLabel(const QString& text);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);

    /// "Product Version: <b>7.0.1 x64 Release</b>" with this build's values.
    static QString VersionLine();
    /// "Qt Version: <b>...</b>" with the version of the Qt libraries loaded.
    static QString QtLine();
    /// The credits as described above.
    static QString CreditsText();

    AboutBoxLabel* ProductLogo() const { return productLogo; }
    AboutBoxLabel* CompanyLogo() const { return companyLogo; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AboutBoxLabel* productLogo;
    AboutBoxLabel* companyLogo;
    bool pressed = false;
};

} // namespace didora
