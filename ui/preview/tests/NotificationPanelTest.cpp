// The notification panel: the look of each kind, dismissal that lasts in the
// settings file, and which addresses its buttons and links may open.

#include "ui/preview/NotificationPanel.h"
#include "effects/framework/DidoraFilter.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/UiIcons.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <gtest/gtest.h>

namespace didora {
namespace {

/// Takes the place of the browser for every scheme a case uses.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the slot by its name, so "open" must stay a slot that takes one QUrl.
    BrowserStandIn()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // The handlers hold for the whole process, so they are taken back here to keep later cases
    // from reaching this object.
    ~BrowserStandIn() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QStringList opened;

public slots:
    // Order and repeats are kept, because the link cases count how often an address was opened.
    void open(const QUrl& url) { opened << url.toString(); }

private:
    // A scheme without a handler goes to the desktop's own program, so a case that tries another
    // scheme needs it listed here.
    static constexpr const char* kSchemes[] = {"https", "http", "file", "javascript", "ftp"};
};

// QSettings cannot be copied; returning the unnamed object builds it directly in the caller. Used
// as a temporary, it writes its pending changes when it is destroyed at the end of the statement.
QSettings UserSettings()
{
    return QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
}

/// The panel in its container, as the window places it.
class NotificationPanelTest : public ::testing::Test {
protected:
    NotificationPanelTest()
    {
        // Removing the group name drops every key under it, so flags left by an earlier run cannot
        // hide the messages of this case.
        UserSettings().remove(QStringLiteral("NotificationDismiss"));
        container = new QWidget(&window);
        auto* grid = new QGridLayout(container);
        panel = new NotificationPanel(container);
        grid->addWidget(panel, 0, 0);
    }
    ~NotificationPanelTest() override { UserSettings().remove(QStringLiteral("NotificationDismiss")); }

    // Finds hidden buttons too, and returns null when no button has exactly this text.
    QPushButton* Button(const QString& text) const
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    QCheckBox* DontShowAgain() const { return panel->findChild<QCheckBox*>(); }
    // The labels are told apart by whether they hold a pixmap, so call this after SetMessage has
    // set an icon.
    QLabel* IconLabel() const
    {
        for (QLabel* l : panel->findChildren<QLabel*>()) {
            if (!l->pixmap(Qt::ReturnByValue).isNull())
                return l;
        }
        return nullptr;
    }
    // Takes the first label without a pixmap; an icon label that is still empty would match as
    // well.
    QLabel* TextLabel() const
    {
        for (QLabel* l : panel->findChildren<QLabel*>()) {
            if (l->pixmap(Qt::ReturnByValue).isNull())
                return l;
        }
        return nullptr;
    }
    // isHidden() reads a widget's own flag, which works although the window is never shown;
    // isVisible() would be false throughout. Shown and Hidden are not opposites: both are false
    // when panel and container disagree.
    bool Shown() const { return !panel->isHidden() && !container->isHidden(); }
    bool Hidden() const { return panel->isHidden() && container->isHidden(); }

    // Owns the container, and through it the panel, so the raw pointers below need no delete.
    QWidget window;
    QWidget* container = nullptr;
    NotificationPanel* panel = nullptr;
};

TEST_F(NotificationPanelTest, EachKindHasItsIconAndOnlyCriticalCannotBeDismissed)
{
    const struct {
        NotifyType kind;
        const char* icon;
        bool dismissable;
    } cases[] = {
        {kNotifyTip, "notice-tip", true},
        {kNotifyWarning, "notice-warning", true},
        {kNotifyCritical, "notice-critical", false},
    };
    for (const auto& c : cases) {
        for (NotifyInfoType info : {kNotifyNoInfo, kNotifyInfoShape}) {
            // Ticked before every message, so that the unticked check below proves SetMessage
            // cleared it.
            DontShowAgain()->setChecked(true);
            panel->SetMessage(c.kind, QStringLiteral("A message."), info,
                              QString::fromLatin1(DidoraFilter::kShapeHelpUrl));
            // Both pictures get the same format first, since images of different formats can
            // compare unequal despite equal pixels.
            const QImage shown =
                IconLabel()->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage expected =
                UiPixmap(QString::fromLatin1(c.icon)).toImage().convertToFormat(QImage::Format_ARGB32);
            EXPECT_FALSE(expected.isNull()) << c.icon;
            EXPECT_EQ(shown, expected) << c.icon;
            EXPECT_EQ(!Button(QStringLiteral("Dismiss"))->isHidden(), c.dismissable) << c.icon;
            EXPECT_EQ(!DontShowAgain()->isHidden(), c.dismissable) << c.icon;
            EXPECT_FALSE(DontShowAgain()->isChecked()) << "a new message starts unticked";
            EXPECT_EQ(!Button(QStringLiteral("Learn More"))->isHidden(), info != kNotifyNoInfo) << c.icon;
            EXPECT_TRUE(Hidden()) << "setting a message shows nothing yet";
        }
    }
}

TEST_F(NotificationPanelTest, ADismissedKindStaysHiddenAcrossPanelsAndRuns)
{
    panel->SetMessage(kNotifyTip, QStringLiteral("A tip."), kNotifyNoInfo, QString());
    panel->ShowNotification();
    ASSERT_TRUE(Shown());
    // The tick has to come before the click, because the click is what stores it.
    DontShowAgain()->setChecked(true);
    Button(QStringLiteral("Dismiss"))->click();
    EXPECT_TRUE(Hidden());

    // Written to the per-user settings file under its group and key.
    QFile file(UserSettings().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString stored = QString::fromUtf8(file.readAll());
    // Reads the raw text, so the value must have reached the disk. The tip's key must directly
    // follow the group line; another key stored ahead of it would break the match.
    EXPECT_TRUE(stored.contains(QStringLiteral("[NotificationDismiss]\nNotificationTip=true"))) << stored.toStdString();

    // A panel of a later run hides tips but still shows the other kinds.
    QWidget otherContainer;
    // Declared after its parent so that it is destroyed first; the other way round, the parent
    // would try to delete an object on the stack.
    NotificationPanel later(&otherContainer);
    const struct {
        NotifyType kind;
        bool shown;
    } cases[] = {{kNotifyTip, false}, {kNotifyWarning, true}, {kNotifyCritical, true}, {NotifyType(7), false}};
    // The value 7 is none of the three kinds and comes right after a critical message was shown,
    // so panel and container must actually be hidden again, not merely left alone.
    for (const auto& c : cases) {
        later.SetMessage(c.kind, QStringLiteral("Again."), kNotifyNoInfo, QString());
        later.ShowNotification();
        EXPECT_EQ(!later.isHidden(), c.shown) << c.kind;
        EXPECT_EQ(!otherContainer.isHidden(), c.shown) << c.kind;
    }

    // Dismissing without the box stores false: warnings keep showing.
    later.SetMessage(kNotifyWarning, QStringLiteral("A warning."), kNotifyNoInfo, QString());
    // Button() searches only the fixture's panel, so the later panel is searched here.
    for (QPushButton* b : later.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Dismiss"))
            b->click();
    }
    // A missing key would give an invalid QVariant, which is not equal to false, so this tells a
    // stored false from nothing stored.
    EXPECT_EQ(UserSettings().value(QStringLiteral("NotificationDismiss/NotificationWarning")), QVariant(false));
    later.ShowNotification();
    EXPECT_FALSE(later.isHidden());
}

TEST_F(NotificationPanelTest, AStoredCriticalFlagHidesCriticalMessages)
{
    // Written directly, since a critical message offers no Dismiss button. The panel already
    // exists, so the flag must be read after its construction.
    UserSettings().setValue(QStringLiteral("NotificationDismiss/NotificationCritical"), true);
    panel->SetMessage(kNotifyCritical, QStringLiteral("Broken."), kNotifyNoInfo, QString());
    panel->ShowNotification();
    EXPECT_TRUE(Hidden());
    panel->SetMessage(kNotifyWarning, QStringLiteral("Careful."), kNotifyNoInfo, QString());
    panel->ShowNotification();
    EXPECT_TRUE(Shown());
    panel->HideNotification();
    EXPECT_TRUE(Hidden());
}

TEST_F(NotificationPanelTest, OnlyTheProgramsHelpPagesOpenAndOnlyOverTheWeb)
{
    BrowserStandIn browser;
    const QString shapes = QString::fromLatin1(DidoraFilter::kShapeHelpUrl);
    // The row with the scheme in capitals must be refused, although QUrl would turn that scheme
    // into lower case.
    const struct {
        QString address;
        bool opens;
    } cases[] = {
        {shapes, true},
        {QString::fromLatin1(DidoraFilter::kScalingModeHelpUrl), true},
        {shapes + QStringLiteral("?next=https://elsewhere.example/"), false},
        {QStringLiteral("HTTPS://www.dodedida.com/didora7/help/shapes"), false},
        {QStringLiteral("https://elsewhere.example/didora7/help/shapes"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QString(), false},
    };
    // Each address is tried twice, by the direct call and by the button, so one that opens is
    // recorded two times and a refused one not at all.
    for (const auto& c : cases) {
        browser.opened.clear();
        EXPECT_EQ(OpenNotificationLink(c.address), c.opens) << c.address.toStdString();

        panel->SetMessage(kNotifyWarning, QStringLiteral("See the help."), kNotifyInfoShape, c.address);
        Button(QStringLiteral("Learn More"))->click();
        const QStringList expected = c.opens ? QStringList{c.address, c.address} : QStringList{};
        EXPECT_EQ(browser.opened, expected) << c.address.toStdString();
    }
    for (const QString& address : NotificationLinkTable()) {
        // StrictMode makes a malformed address invalid instead of repairing it.
        const QUrl url(address, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && url.scheme() == QStringLiteral("https")) << address.toStdString();
    }
}

TEST_F(NotificationPanelTest, MessageTextIsPlainUnlessTheProgramWroteIt)
{
    BrowserStandIn browser;
    const QString link =
        QStringLiteral("<a href=\"%1\">help</a>").arg(QString::fromLatin1(DidoraFilter::kShapeHelpUrl));

    panel->SetMessage(kNotifyTip, QStringLiteral("Image name ") + link, kNotifyNoInfo, QString());
    EXPECT_EQ(TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(TextLabel()->text(), QStringLiteral("Image name ") + link) << "shown as typed, markup and all";

    static const char kRich[] = "Read <a href=\"https://www.dodedida.com/didora7/help/shapes\">about shapes</a>.";
    panel->SetMessage(kNotifyTip, ConstantNotificationText("NotificationPanelTest", kRich), kNotifyNoInfo, QString());
    EXPECT_EQ(TextLabel()->textFormat(), Qt::RichText);
    // With this on, the label would open links itself and emit no linkActivated, passing by the
    // panel's check.
    EXPECT_FALSE(TextLabel()->openExternalLinks());
    // Emitting the signal stands for a click on the link. Of the two addresses, only the help page
    // may reach the browser.
    emit TextLabel()->linkActivated(QString::fromLatin1(DidoraFilter::kShapeHelpUrl));
    emit TextLabel()->linkActivated(QStringLiteral("https://elsewhere.example/"));
    EXPECT_EQ(browser.opened, QStringList{QString::fromLatin1(DidoraFilter::kShapeHelpUrl)});
}

} // namespace
} // namespace didora

#include "NotificationPanelTest.moc"
