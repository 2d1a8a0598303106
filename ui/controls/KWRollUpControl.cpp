/*
 * Builds a titled header row over a framed content area and keeps its open state in the per-user
 * settings. AddWidget and AddLayout both end in RestoreOpenState, which looks the state up and
 * hands it to ShowOpenState; a click on the header button runs ShowHideChildren, which flips the
 * stored state, shows it and writes it back. Live StoredStates objects form a chain that starts at
 * g_storedStates and stands in for the settings on reads, so a flip has to reach both the chain
 * and the settings.
 */
#include "ui/controls/KWRollUpControl.h"

#include "effects/framework/PreferenceStyles.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/UiIcons.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace didora {

namespace {

const QString kSettingsGroup = QStringLiteral("FilterDialog");

// The innermost living StoredStates, or null when reads go to the settings. It owns nothing: each
// object links to the one before it through m_outer.
KWRollUpControl::StoredStates* g_storedStates = nullptr;

} // namespace

// m_outer takes the old head of the chain before the body makes this object the new head; the
// other order would link the object to itself.
KWRollUpControl::StoredStates::StoredStates() : m_outer(g_storedStates)
{
    g_storedStates = this;
    if (m_outer) {
        m_states = m_outer->m_states; // read once already
        return;
    }
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(kSettingsGroup);
    // Other keys of the group are passed over. A title with no stored key gets no entry here
    // either, and the lookup's default then reads it as open.
    for (const QString& key : settings.childKeys()) {
        if (key.endsWith(QLatin1String("::visible")))
            m_states.insert(key, settings.value(key, true).toBool());
    }
}

// Puts the previous object back at the head, which is right only when objects die in the reverse
// order of their making, as nested local variables do.
KWRollUpControl::StoredStates::~StoredStates()
{
    g_storedStates = m_outer;
}

// Builds the empty section. The open state is not applied here: the header button gets its first
// icon, and the frame its visibility, when the first widget or layout is added.
KWRollUpControl::KWRollUpControl(const QString& title, int titlePixelSize, bool collapsible, QWidget* parent)
    : QWidget(parent), settingsKey(QStringLiteral("Didora::") + title + QStringLiteral("::visible"))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setContentsMargins(0, 0, 0, 0);
    outerLayout = new QVBoxLayout(this);
    outerLayout->setContentsMargins(3, 3, 3, 3);
    outerLayout->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(2, 0, 2, 0);
    if (collapsible) {
        openIcon = UiIcon(QStringLiteral("section-open"));
        closedIcon = UiIcon(QStringLiteral("section-closed"));
        headerButton = new QToolButton;
        headerButton->setObjectName(QStringLiteral("RollUpButton"));
        headerButton->setContentsMargins(0, 3, 0, 0);
        headerButton->setIconSize(QSize(9, 9));
        headerButton->setAutoRaise(true);
        headerButton->setStyleSheet(
            QStringLiteral("QToolButton#RollUpButton { border:none; background:transparent; }"));
        connect(headerButton, &QToolButton::clicked, this, &KWRollUpControl::ShowHideChildren);
        header->addWidget(headerButton, 0, Qt::AlignLeft);
    }
    titleLabel = new QLabel(title);
    titleLabel->setContentsMargins(0, 0, 15, 0);
    titleLabel->setStyleSheet(MakeFontStyleSheet(QStringLiteral("*"), titlePixelSize, QString()));
    header->addWidget(titleLabel, 0, Qt::AlignLeft);
    header->addStretch(1);

    toolBar = new QToolBar;
    toolBar->setWindowTitle(QStringLiteral("RollUpToolBar"));
    toolBar->setContentsMargins(0, 0, 0, 0);
    toolBar->setIconSize(QSize(16, 16));
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar->addWidget(spacer);
    header->addWidget(toolBar, 0, Qt::AlignRight);
    // The header's widgets were made without a parent; joining the installed outer layout gives
    // them this widget as parent and owner.
    outerLayout->addLayout(header);

    frame = new QFrame;
    frame->setObjectName(QStringLiteral("RollUpFrame"));
    frame->setContentsMargins(0, 0, 0, 0);
    frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(3, 3, 3, 3);
    frameLayout->setSpacing(0);
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->setContentsMargins(0, 0, 0, 0);
    contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(content);
    outerLayout->addWidget(frame, 0);
}

KWRollUpControl::~KWRollUpControl() = default;

void KWRollUpControl::AddWidget(QWidget* w)
{
    contentLayout->addWidget(w, 0);
    RestoreOpenState();
}

void KWRollUpControl::AddLayout(QLayout* l)
{
    // The margins stay dropped for the section's whole life, also for widgets that AddWidget
    // appends later.
    outerLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(l);
    RestoreOpenState();
}

void KWRollUpControl::AddToolBarWidget(QWidget* w)
{
    toolBar->addWidget(w);
}

void KWRollUpControl::AddToolBarAction(QAction* a)
{
    toolBar->addAction(a);
    // An action without an icon offers an empty size and changes nothing. Width and height grow
    // separately: a bar at 16 x 16 offered 24 x 12 becomes 24 x 16.
    const QSize offered = a->icon().actualSize(QSize(100, 100), QIcon::Normal, QIcon::Off);
    toolBar->setIconSize(toolBar->iconSize().expandedTo(offered));
}

void KWRollUpControl::AddContentMargin(int n)
{
    // Starts from the present margins, so repeated calls add up.
    frame->setContentsMargins(frame->contentsMargins() + QMargins(n, n, n, n));
}

bool KWRollUpControl::StoredOpenState() const
{
    if (g_storedStates)
        return g_storedStates->m_states.value(settingsKey, true);
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(kSettingsGroup);
    return settings.value(settingsKey, true).toBool();
}

void KWRollUpControl::ShowOpenState(bool open)
{
    // Without a button the argument is ignored, since the user would have no means of opening a
    // folded section again.
    if (!headerButton) {
        frame->setVisible(true);
        return;
    }
    frame->setVisible(open);
    headerButton->setIcon(open ? openIcon : closedIcon);
}

void KWRollUpControl::RestoreOpenState()
{
    // A section that cannot fold is always open: nothing to read.
    ShowOpenState(headerButton ? StoredOpenState() : true);
}

void KWRollUpControl::ShowHideChildren()
{
    // The flip starts from the stored state, not from what the frame shows at the moment.
    const bool open = !StoredOpenState();
    ShowOpenState(open);
    // Every level is updated, not just the innermost: each holds its own copy, and an outer one
    // serves again once the inner one is gone and would bring the old state back.
    for (StoredStates* states = g_storedStates; states; states = states->m_outer)
        states->m_states.insert(settingsKey, open);
    QSettings settings(ProductIdentity::MakerName(), ProductIdentity::ProductFolderName());
    settings.beginGroup(kSettingsGroup);
    settings.setValue(settingsKey, open);
}

} // namespace didora
