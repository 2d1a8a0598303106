/*
 * Checks how a message box request gets its answer without anybody clicking. An installed answerer
 * takes the request; without one, and with no window to show, the text goes to stderr and the
 * default answer is returned. The answerer and the interactive flag are static state shared by all
 * tests, so the fixture resets both after each one. The last test builds real boxes and checks
 * their button roles and the Escape key.
 */
#include "image/qt/MessageBoxSeam.h"
#include "image/qt/ShowMessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <string>

namespace didora {
namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so both must
// outlast the applications made below.
int g_argc = 1;
char g_arg0[] = "image_tests";
char* g_argv[] = {g_arg0, nullptr};

class MessageBoxSeamTest : public testing::Test {
protected:
    void TearDown() override
    {
        MessageBoxSeam::SetAnswerer(nullptr);
        MessageBoxSeam::SetInteractive(true);
    }
};

// An explicit default button wins. Without one, Yes | No gives Yes, no buttons at all gives Ok,
// and extra buttons on their own give the first of them, index 0.
TEST_F(MessageBoxSeamTest, DefaultAnswer)
{
    MessageBoxRequest r;
    r.buttons = QMessageBox::Yes | QMessageBox::No;
    EXPECT_EQ(MessageBoxSeam::DefaultAnswer(r), QMessageBox::Yes);
    r.defaultButton = QMessageBox::No;
    EXPECT_EQ(MessageBoxSeam::DefaultAnswer(r), QMessageBox::No);
    MessageBoxRequest none;
    none.buttons = QMessageBox::NoButton;
    EXPECT_EQ(MessageBoxSeam::DefaultAnswer(none), QMessageBox::Ok);
    none.extraButtons << QStringLiteral("Debugger");
    EXPECT_EQ(MessageBoxSeam::DefaultAnswer(none), MessageBoxSeam::ExtraButtonAnswer(0));
}

TEST_F(MessageBoxSeamTest, AnswererReplacesBoxes)
{
    int calls = 0;
    auto previous = MessageBoxSeam::SetAnswerer([&](const MessageBoxRequest& r) {
        ++calls;
        return r.text == QStringLiteral("q") ? QMessageBox::Cancel : QMessageBox::Ok;
    });
    // SetAnswerer returns the answerer it replaces; none is installed when a test begins.
    EXPECT_FALSE(previous);
    MessageBoxRequest r;
    r.text = QStringLiteral("q");
    EXPECT_EQ(MessageBoxSeam::Show(r), QMessageBox::Cancel);
    EXPECT_EQ(calls, 1);
    auto mine = MessageBoxSeam::SetAnswerer(nullptr);
    EXPECT_TRUE(static_cast<bool>(mine));
}

TEST_F(MessageBoxSeamTest, WithoutAWindowBoxesGoToStderr)
{
    MessageBoxRequest r;
    r.title = QStringLiteral("Title");
    r.text = QStringLiteral("Body");
    r.informativeText = QStringLiteral("More");
    r.buttons = QMessageBox::Yes | QMessageBox::No;
    // No differs from the Yes that would be picked without a default, so the answers below show
    // that this field is used.
    r.defaultButton = QMessageBox::No;

    // No application object at all.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxSeam::Show(r), QMessageBox::No);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: Body\nMore\n");

    // An application on the offscreen platform, and the no-window mode: the
    // box never waits for a click.
    auto app = std::make_unique<QApplication>(g_argc, g_argv);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxSeam::Show(r), QMessageBox::No);
    // The call before this ran with the interactive flag still on, so the offscreen platform alone
    // was enough to avoid waiting. The next call covers the flag.
    MessageBoxSeam::SetInteractive(false);
    EXPECT_FALSE(MessageBoxSeam::IsInteractive());
    EXPECT_EQ(MessageBoxSeam::Show(r), QMessageBox::No);
    // Two calls, two copies of the text: neither way of answering drops the message.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Title: Body\nMore\nTitle: Body\nMore\n");
}

TEST_F(MessageBoxSeamTest, ShowMessageBoxReadsUtf8)
{
    MessageBoxRequest seen;
    MessageBoxSeam::SetAnswerer([&](const MessageBoxRequest& r) {
        seen = r;
        return QMessageBox::Ok;
    });
    // The literal is split after \x9F because the following e is a hex digit and would be read as
    // part of the escape.
    ShowMessageBox("Didora \xE2\x9C\x93", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC");
    EXPECT_EQ(seen.title, QString::fromUtf8("Didora ✓"));
    // Seven characters from eleven bytes: ö and ß take two bytes each and the euro sign three. The
    // check is fatal because the lines below index into the text.
    ASSERT_EQ(seen.text.size(), 7);
    EXPECT_EQ(seen.text.at(2), QChar(0x00F6));
    EXPECT_EQ(seen.text.at(3), QChar(0x00DF));
    EXPECT_EQ(seen.text.at(6), QChar(0x20AC));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.parent, nullptr);

    // Without an answerer and without a window: the text on stderr, in UTF-8.
    MessageBoxSeam::SetAnswerer(nullptr);
    testing::internal::CaptureStderr();
    ShowMessageBox("T", "\xC3\xB6");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T: \xC3\xB6\n");
}

// Extra buttons keep the roles asked for; a single one with the reject role
// is what Escape presses, and without one Escape presses nothing.
TEST_F(MessageBoxSeamTest, ExtraButtonRolesDecideWhatEscapePresses)
{
    // Widgets need an application. It is declared ahead of the boxes, so they are destroyed first.
    auto app = std::make_unique<QApplication>(g_argc, g_argv);
    struct Case {
        QList<QMessageBox::ButtonRole> roles;
        QList<QMessageBox::ButtonRole> expectedRoles;
        QString escapePresses; // empty: nothing
    };
    // The role list may be shorter than the button list: buttons without an entry get ActionRole.
    // Stop is the one reject button in the first case, so Escape presses it there and nothing in
    // the other two.
    const Case cases[] = {
        {{QMessageBox::RejectRole, QMessageBox::DestructiveRole, QMessageBox::YesRole},
         {QMessageBox::RejectRole, QMessageBox::DestructiveRole, QMessageBox::YesRole},
         QStringLiteral("Stop")},
        {{}, {QMessageBox::ActionRole, QMessageBox::ActionRole, QMessageBox::ActionRole}, QString()},
        {{QMessageBox::AcceptRole},
         {QMessageBox::AcceptRole, QMessageBox::ActionRole, QMessageBox::ActionRole},
         QString()},
    };
    for (const Case& c : cases) {
        MessageBoxRequest r;
        r.buttons = QMessageBox::NoButton;
        r.extraButtons << QStringLiteral("Stop") << QStringLiteral("Skip") << QStringLiteral("Replace");
        r.extraButtonRoles = c.roles;
        const std::unique_ptr<QMessageBox> box = MessageBoxSeam::MakeBox(r);
        ASSERT_EQ(box->buttons().size(), 3);
        for (int i = 0; i < 3; ++i) {
            QAbstractButton* button = nullptr;
            // Buttons are found by their text, so the check does not depend on the order in which
            // the box lists them.
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == r.extraButtons[i])
                    button = b;
            }
            ASSERT_NE(button, nullptr) << r.extraButtons[i].toStdString();
            EXPECT_EQ(box->buttonRole(button), c.expectedRoles[i]) << r.extraButtons[i].toStdString();
        }
        box->show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the clicked button can be read at once.
        // It is null if Escape pressed nothing.
        QApplication::sendEvent(box.get(), &escape);
        const QString pressed = box->clickedButton() ? box->clickedButton()->text() : QString();
        EXPECT_EQ(pressed, c.escapePresses);
    }
}

} // namespace
} // namespace didora
