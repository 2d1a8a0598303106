// The about box: the version lines of this build and of the Qt libraries it
// runs with, the credits (an installed file over the compiled-in text, cut at
// a zero byte), and closing with one left click anywhere but with no other
// button.

#include "ui/mainwindow/AboutBox.h"

#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/testing/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace didora {
namespace {

// Checks the about box through its static text functions and through real widgets driven by
// simulated input. The text tests need no window; the credits test points the "AppData" search
// path at a temporary folder, so what is installed on the machine plays no part. The widget tests
// build a parentless box, show it and wait until it is exposed before reading sizes or sending
// events. Shown labels are found by their text, which ties the widgets to the same static
// functions.
TEST(AboutBoxTest, VersionLinesNameThisBuildAndTheQtLibrariesLoaded)
{
    const QString version = AboutBox::VersionLine();
    // The trailing space closes the number: with version 1.2, a line beginning with 1.23 would not
    // pass.
    EXPECT_TRUE(version.startsWith(QStringLiteral("Product Version: <b>") + ProductVersionString() + QLatin1Char(' ')))
        << version.toStdString();
    EXPECT_TRUE(version.endsWith(QStringLiteral("</b>"))) << version.toStdString();
    // The libraries found at run time, not those of some other build.
    EXPECT_EQ(AboutBox::QtLine(), QStringLiteral("Qt Version: <b>%1</b>").arg(QLatin1String(qVersion())));
}

// Redirects the "AppData" search path to an empty temporary folder for one scope. The path is
// process-wide, so the old list is saved before it is replaced and put back in the destructor,
// which also runs when an ASSERT leaves the test early. The destructor body runs before the
// members are destroyed, so the path never names a deleted folder.
class AppDataFolder {
public:
    AppDataFolder() : saved(QDir::searchPaths(QStringLiteral("AppData")))
    {
        QDir::setSearchPaths(QStringLiteral("AppData"), {dir.path()});
    }
    ~AppDataFolder() { QDir::setSearchPaths(QStringLiteral("AppData"), saved); }
    QString Path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QStringList saved;
};

TEST(AboutBoxTest, InstalledCreditsReplaceTheCompiledOnesUpToAZeroByte)
{
    struct Case {
        const char* name;
        QByteArray installed; // null: no file
        QString expected;     // null: the compiled-in credits
    };
    // The zero-byte case passes its length, 10 + 1 + 13 = 24, because QByteArray would otherwise
    // stop at the zero and the cut would go untested. In the last case the single byte E9 must
    // become U+00E9, which is C3 A9 in UTF-8.
    const Case cases[] = {
        {"none installed", QByteArray(), QString()},
        {"installed", QByteArray("<b>Thanks</b> to all"), QStringLiteral("<b>Thanks</b> to all")},
        {"zero byte ends it", QByteArray("Made by us\0 and not this", 24), QStringLiteral("Made by us")},
        {"Latin-1 bytes", QByteArray("Caf\xe9"), QString::fromUtf8("Caf\xc3\xa9")},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's file from being read by the next.
        AppDataFolder folder;
        if (!c.installed.isNull()) {
            ASSERT_TRUE(QDir(folder.Path()).mkpath(QStringLiteral("AboutBox")));
            // The file is closed at the end of this block, which flushes the buffered bytes before
            // CreditsText reads them.
            QFile file(folder.Path() + QStringLiteral("/AboutBox/Credits.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.installed);
        }
        const QString credits = AboutBox::CreditsText();
        if (c.expected.isNull()) {
            EXPECT_TRUE(credits.contains(QStringLiteral(":/icons/about-credits.png"))) << c.name;
            EXPECT_TRUE(credits.contains(QStringLiteral("Dodedida"))) << c.name;
        } else {
            EXPECT_EQ(credits, c.expected) << c.name;
        }
    }
}

TEST(AboutBoxTest, HasNoTitleBarFollowsItsContentsAndShowsItsPictures)
{
    AboutBox box(nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    // Equal minimum and maximum sizes mean the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(box.size(), box.sizeHint());
    ASSERT_NE(box.ProductLogo(), nullptr);
    EXPECT_FALSE(box.ProductLogo()->pixmap(Qt::ReturnByValue).isNull());
    ASSERT_NE(box.CompanyLogo(), nullptr);
    EXPECT_FALSE(box.CompanyLogo()->pixmap(Qt::ReturnByValue).isNull());
    QStringList texts;
    for (QLabel* label : box.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(AboutBox::QtLine())) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(BaseGraphicsApplication::CopyrightText())) << texts.join(QLatin1Char('|')).toStdString();
}

// Searches nested children too and returns the first match, or null when no label's text starts
// that way. The box keeps ownership.
AboutBoxLabel* LabelStartingWith(AboutBox& box, const QString& start)
{
    for (AboutBoxLabel* label : box.findChildren<AboutBoxLabel*>()) {
        if (label->text().startsWith(start))
            return label;
    }
    return nullptr;
}

TEST(AboutBoxTest, OneLeftClickAnywhereClosesItOtherButtonsDoNot)
{
    enum Target { Gap, Notice, Version, Logo };
    struct Case {
        const char* name;
        Target target;
        Qt::MouseButton button;
        bool releaseOffTheWidget;
        bool closes;
    };
    const Case cases[] = {
        {"left on the gap", Gap, Qt::LeftButton, false, true},
        {"left on the notice", Notice, Qt::LeftButton, false, true},
        {"left on the version", Version, Qt::LeftButton, false, true},
        {"left on the logo", Logo, Qt::LeftButton, false, true},
        {"left dragged off the version", Version, Qt::LeftButton, true, true},
        {"right on the gap", Gap, Qt::RightButton, false, false},
        {"middle on the notice", Notice, Qt::MiddleButton, false, false},
        {"right on the logo", Logo, Qt::RightButton, false, false},
    };
    for (const Case& c : cases) {
        AboutBox box(nullptr);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box)) << c.name;
        QWidget* widget = &box;
        QPoint at(2, 2); // inside the layout's margin
        if (c.target != Gap) {
            // The cast gives the whole conditional the type QWidget*, whichever branch is taken.
            widget = c.target == Logo     ? static_cast<QWidget*>(box.ProductLogo())
                     : c.target == Notice ? LabelStartingWith(box, BaseGraphicsApplication::CopyrightText().left(9))
                                          : LabelStartingWith(box, QStringLiteral("Product Version"));
            ASSERT_NE(widget, nullptr) << c.name;
            at = widget->rect().center();
        }
        QTest::mousePress(widget, c.button, Qt::NoModifier, at);
        // A label 100 by 20 has its bottom right at (99, 19), so the release lands at (139, 59),
        // outside it.
        const QPoint releaseAt = c.releaseOffTheWidget ? widget->rect().bottomRight() + QPoint(40, 40) : at;
        QTest::mouseRelease(widget, c.button, Qt::NoModifier, releaseAt);
        // Checked only after both press and release, so the test does not fix which of the two
        // closes the box.
        EXPECT_EQ(!box.isVisible(), c.closes) << c.name;
        if (c.closes) {
            EXPECT_EQ(box.result(), QDialog::Accepted) << c.name;
        }
    }
}

TEST(AboutBoxTest, EscapeRejectsIt)
{
    AboutBox box(nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
    // A QDialog's result starts as 0, which equals Rejected, so the visibility check above is what
    // shows that the key had an effect.
    EXPECT_EQ(box.result(), QDialog::Rejected);
}

} // namespace
} // namespace didora
