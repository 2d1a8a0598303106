/*
 * Fills, shows and hides a one-message bar and remembers which kinds of message the user has
 * silenced. A caller first sets a message, which both overloads pass on to PrepareMessage, and
 * then calls ShowNotification, which reads the stored flag for the current kind before anything
 * appears. OnDismissClicked writes that same flag, so the member kind ties the message, its icon
 * and its settings key together. Clicks on "Learn More" and on links in the text both end in
 * OpenNotificationLink, which checks the address before the desktop gets it.
 */
#include "ui/preview/NotificationPanel.h"

#include "effects/framework/DidoraFilter.h"
#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "ui/controls/UiIcons.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QVBoxLayout>

namespace didora {
namespace {

// Reader and writer of the dismissal flags both get their settings here, so they work on the same
// store. QSettings cannot be copied; returning it by value relies on C++17 constructing it
// directly in the caller.
QSettings UserSettings()
{
    return QSettings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
}

} // namespace

QString ConstantNotificationText::Translated() const
{
    // Looked up at each call, so the result follows the translators installed at that moment;
    // without a translation Qt returns the source text.
    return QCoreApplication::translate(m_context, m_source);
}

const QStringList& NotificationLinkTable()
{
    static const QStringList kTable = {
        QString::fromLatin1(DidoraFilter::kShapeHelpUrl),
        QString::fromLatin1(DidoraFilter::kScalingModeHelpUrl),
        QStringLiteral("https://www.dodedida.com/didora7/help/"),
    };
    return kTable;
}

bool OpenNotificationLink(const QString& address)
{
    // The comparison covers the whole string and is case-sensitive: a listed address with an added
    // "#top" or a different final slash is refused.
    if (!NotificationLinkTable().contains(address))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    return QDesktopServices::openUrl(url);
}

// Takes an int so that a value outside the enumeration still gets a key, the tip's; SetIcon falls
// back in the same way.
QString NotificationKeyForType(int kind)
{
    switch (kind) {
    case kNotifyCritical:
        return NotificationKeys::Critical;
    case kNotifyWarning:
        return NotificationKeys::Warning;
    default:
        return NotificationKeys::Tip;
    }
}

NotificationPanel::NotificationPanel(QWidget* companionWidget) : QWidget(nullptr), companion(companionWidget)
{
    errorIcon = UiPixmap(QStringLiteral("notice-critical")).toImage();
    warningIcon = UiPixmap(QStringLiteral("notice-warning")).toImage();
    tipIcon = UiPixmap(QStringLiteral("notice-tip")).toImage();
    // An explicit hide keeps Qt from showing the panel along with its parent later; only
    // ShowNotification brings it up.
    hide();
    if (companion)
        companion->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* outerLayout = new QHBoxLayout;
    innerLayout = new QHBoxLayout;
    rowLayout = new QHBoxLayout;
    buttonColumn = new QVBoxLayout;

    iconLabel = new QLabel;
    iconLabel->setPixmap(QPixmap::fromImage(tipIcon));
    rowLayout->addWidget(iconLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    rowLayout->addSpacing(10);

    textLabel = new QLabel;
    textLabel->setStyleSheet(MakeFontStyleSheet(QStringLiteral("QLabel"), 12, QStringLiteral("font-weight:bold;")));
    // Links are opened by OpenNotificationLink, never by the label itself.
    textLabel->setOpenExternalLinks(false);
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);
    // Reserves four lines of panelFont, not of the label's bold font: a line spacing of 15 gives a
    // minimum of 60 pixels.
    textLabel->setMinimumHeight(4 * QFontMetrics(panelFont).lineSpacing());
    textLabel->setText(tr("Unknown Filter Error."));
    // QLabel emits linkActivated only while it does not open links itself. The result is dropped,
    // so a refused link simply does nothing.
    connect(textLabel, &QLabel::linkActivated, this, [](const QString& link) { OpenNotificationLink(link); });
    rowLayout->addWidget(textLabel, 1, Qt::AlignVCenter);
    rowLayout->addSpacing(10);

    learnMoreButton = new QPushButton(tr("Learn More"));
    learnMoreButton->setObjectName(QStringLiteral("notifyButton"));
    learnMoreButton->setToolTip(tr("View more information"));
    buttonColumn->addWidget(learnMoreButton, 0, Qt::AlignCenter);

    dismissButton = new QPushButton(tr("Dismiss"));
    dismissButton->setToolTip(tr("Dismiss this message"));
    dismissButton->setObjectName(QStringLiteral("notifyButton"));
    connect(dismissButton, &QPushButton::clicked, this, &NotificationPanel::OnDismissClicked);
    buttonColumn->addWidget(dismissButton, 0, Qt::AlignHCenter | Qt::AlignTop);
    connect(learnMoreButton, &QPushButton::clicked, this, &NotificationPanel::LoadNotificationInfo);

    dontShowAgainBox = new QCheckBox(tr("Don't show again"));
    dontShowAgainBox->setObjectName(QStringLiteral("notifyDismissCheck"));
    dontShowAgainBox->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), 10, QString()));
    buttonColumn->addWidget(dontShowAgainBox, 0, Qt::AlignLeft | Qt::AlignVCenter);

    rowLayout->addLayout(buttonColumn, 0);
    innerLayout->addLayout(rowLayout, 1);
    outerLayout->addLayout(innerLayout, 1);
    // The labels, buttons and box were created without a parent; installing the layout makes them
    // children of the panel, which then deletes them.
    setLayout(outerLayout);
}

void NotificationPanel::SetMessage(NotifyType messageKind, const QString& text, NotifyInfoType infoType,
                                   const QString& address)
{
    PrepareMessage(messageKind, text, text, Qt::PlainText, infoType, address);
}

void NotificationPanel::SetMessage(NotifyType messageKind, const ConstantNotificationText& text,
                                   NotifyInfoType infoType, const QString& address)
{
    const QString translated = text.Translated();
    // The width must be measured on what the reader sees, so the markup is stripped first:
    // "<b>Hi</b>" counts as "Hi".
    PrepareMessage(messageKind, translated, QTextDocumentFragment::fromHtml(translated).toPlainText(), Qt::RichText,
                   infoType, address);
}

void NotificationPanel::PrepareMessage(NotifyType messageKind, const QString& text, const QString& plainText,
                                       Qt::TextFormat format, NotifyInfoType infoType, const QString& address)
{
    kind = messageKind;
    infoUrl = address;
    if (iconLabel)
        SetIcon(kind);
    // One label serves plain and rich messages. The format is set before the text so that a plain
    // message is not read as markup left over from a rich one.
    textLabel->setTextFormat(format);
    textLabel->setText(text);
    // A short message keeps the label narrow; a long one wraps. Measured in
    // the label's own (bold) font, so that a message that fits on one line
    // is not wrapped.
    textLabel->ensurePolished();
    // A text 300 pixels wide gets a maximum of 302. Polishing comes first because the style
    // sheet's font may not be in effect until then, and font() would give the wrong width.
    textLabel->setMaximumWidth(QFontMetrics(textLabel->font()).horizontalAdvance(plainText) + 2);
    // A tick left over from the previous message must not silence the kind of this one.
    dontShowAgainBox->setChecked(false);
    dontShowAgainBox->setVisible(kind != kNotifyCritical);
    dismissButton->setVisible(kind != kNotifyCritical);
    // Depends on infoType alone; with an empty address the button shows but LoadNotificationInfo
    // ignores the click.
    learnMoreButton->setVisible(infoType != kNotifyNoInfo);
}

void NotificationPanel::SetIcon(int iconKind)
{
    const QImage& icon = iconKind == kNotifyCritical ? errorIcon : iconKind == kNotifyWarning ? warningIcon : tipIcon;
    iconLabel->setPixmap(QPixmap::fromImage(icon));
}

void NotificationPanel::ShowNotification()
{
    // Read afresh on every call, so a flag changed elsewhere counts from the next message on. A
    // missing entry reads as false and the message is shown.
    QSettings settings = UserSettings();
    settings.beginGroup(NotificationKeys::DismissGroup);
    const bool dismissed = settings.value(NotificationKeyForType(kind), false).toBool();
    settings.endGroup();
    if (dismissed) {
        // The panel may still be up from an earlier message, whose text SetMessage has already
        // replaced.
        HideNotification();
        return;
    }
    if (companion)
        companion->show();
    show();
}

void NotificationPanel::HideNotification()
{
    hide();
    if (companion)
        companion->hide();
}

void NotificationPanel::LoadNotificationInfo()
{
    if (!infoUrl.isEmpty())
        OpenNotificationLink(infoUrl);
}

void NotificationPanel::OnDismissClicked()
{
    QSettings settings = UserSettings();
    settings.beginGroup(NotificationKeys::DismissGroup);
    // Written in both cases: dismissing with the box clear stores false, and the kind appears
    // again next time.
    settings.setValue(NotificationKeyForType(kind), dontShowAgainBox->isChecked());
    settings.endGroup();
    // Writes the choice out now instead of leaving it to a later flush.
    settings.sync();
    HideNotification();
}

} // namespace didora
