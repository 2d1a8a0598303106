#pragma once
// The message bar above the preview: one message at a time with an icon for
// its kind (tip, warning, critical), the text in bold, a "Learn More" button
// that opens a help page, a "Dismiss" button and a "Don't show again" box. A
// kind dismissed with the box ticked stays hidden, also in later runs: the
// choice is stored in the per-user settings ("NotificationDismiss" group, one
// bool per kind, see NotificationKeys), which the preferences dialog resets.
//
// Texts: a message given as a QString is shown as plain text, whatever it
// holds. Only a ConstantNotificationText (a literal of the program, translated
// when shown) is shown as rich text with links.
//
// Links: "Learn More" and links inside a message open in the browser only
// when the address is one of NotificationLinkTable()'s and reads, parsed
// strictly, as an http or https URL with a host; anything else is ignored.
//
// The panel is made without a parent and takes the parent of the layout it is
// placed in; its companion (the container it sits in) is shown and hidden
// with it. UI thread only.

#include "effects/framework/ApplicabilityNotice.h" // NotifyType, NotifyInfoType

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace didora {

/// A message text written into the program: the source literal and its
/// translation context, translated when shown. Only texts of this kind may
/// carry markup and links.
class ConstantNotificationText {
public:
    template <std::size_t C, std::size_t N>
    constexpr ConstantNotificationText(const char (&context)[C], const char (&source)[N])
        : m_context(context), m_source(source)
    {
    }
    /// The text in the user's language.
    QString Translated() const;

private:
    const char* m_context;
    const char* m_source;
};

/// The web addresses the panel may open (the program's help pages), fixed at
/// build time.
const QStringList& NotificationLinkTable();

/// Opens `address` in the browser when it is in NotificationLinkTable() and,
/// parsed in strict mode, is a valid http or https URL with a host; returns
/// whether it was handed to the browser.
bool OpenNotificationLink(const QString& address);

/// The settings key of a kind's dismissal flag: "NotificationCritical" (2),
/// "NotificationWarning" (1), "NotificationTip" (any other value).
QString NotificationKeyForType(int kind);

class NotificationPanel : public QWidget {
    Q_OBJECT
public:
    explicit NotificationPanel(QWidget* companion);

    /// Prepares a message without showing it: its kind's icon, the text as
    /// plain text, the dismiss controls unless the kind is critical, "Learn
    /// More" when `infoType` is not kNotifyNoInfo (opening `infoUrl`).
    void SetMessage(NotifyType kind, const QString& text, NotifyInfoType infoType, const QString& infoUrl);
    /// The same for a text of the program's own, shown as rich text.
    void SetMessage(NotifyType kind, const ConstantNotificationText& text, NotifyInfoType infoType,
                    const QString& infoUrl);

    NotifyType Kind() const { return kind; }

public slots:
    /// Shows the panel and its companion unless the kind was dismissed for
    /// good; hides both when it was.
    void ShowNotification();
    void HideNotification();
    /// "Learn More": opens the message's address (see OpenNotificationLink).
    void LoadNotificationInfo();
    /// "Dismiss": stores whether "Don't show again" is ticked for the kind,
    /// then hides the panel and its companion.
    void OnDismissClicked();

private:
    void SetIcon(int kind);
    void PrepareMessage(NotifyType kind, const QString& text, const QString& plainText, Qt::TextFormat format,
                        NotifyInfoType infoType, const QString& infoUrl);

    QHBoxLayout* innerLayout = nullptr;
    QHBoxLayout* rowLayout = nullptr;
    QVBoxLayout* buttonColumn = nullptr;
    QImage errorIcon;
    QImage warningIcon;
    QImage tipIcon;
    QPushButton* dismissButton = nullptr;
    QLabel* iconLabel = nullptr;
    QFont panelFont;
    QLabel* textLabel = nullptr;
    QPushButton* learnMoreButton = nullptr;
    QCheckBox* dontShowAgainBox = nullptr;
    QString infoUrl;
    NotifyType kind = kNotifyTip;
    QWidget* companion = nullptr;
};

} // namespace didora
