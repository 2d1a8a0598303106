/*
 * Turns clicks, shortcuts and model notices into the installer's visible state. Buttons and keys
 * ask m_controller for Next or Back; the controller answers through OnStateChanged, which hides
 * the old page, relabels the buttons from m_navigation and shows the page stored under the new
 * state number. Model notices refresh only the buttons. The constructor must build the buttons and
 * pages before it registers as an observer and asks for the first Next, because that request
 * already comes back through OnStateChanged. The install runs inside a page's Show, so state
 * changes can nest.
 */
#include "setup/installer/InstallerWindow.h"

#include "setup/common/BillOfMaterials.h"
#include "setup/common/SetupMessages.h"
#include "setup/common/SystemServices.h"
#include "setup/common/Uninstall.h"
#include "setup/uninstaller/UninstallerFlow.h"
#include "tools/icons/IconResources.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace didora::setup {

namespace {

// Looks texts up in the "Installer" context rather than in the class's own, which tr() would use.
// Without a translation Qt gives the text back unchanged.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Installer", text);
}

const QString kProduct = QStringLiteral("Didora 7");
constexpr int kWidth = 600;
constexpr int kHeight = 450;

} // namespace

CMainWnd::CMainWnd(MessageLoop& loop, InstallModel& model, IInstallStateController& controller, const QString& program)
    : m_loop(loop), m_model(model), m_controller(controller), m_navigation(model, controller)
{
    InitIconResources();
    setObjectName(QStringLiteral("installerWindow"));
    setWindowTitle(QStringLiteral("Dodedida ") + kProduct + QLatin1Char(' ') + Tr("Installation"));
    setWindowIcon(QIcon(IconResourcePath(QStringLiteral("installer-logo"))));
    setFixedSize(kWidth, kHeight);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    m_logo = QPixmap(IconResourcePath(QStringLiteral("installer-logo")));

    // The buttons are laid out from the right edge with 16 pixels between them: Next starts at 600
    // - 16 - 80 = 504, Back ends at 488, and the custom button ends at 392 where Back starts at
    // 408. The page area ends at 32 + 378 = 410, the row where paintEvent draws the separator.
    const int w = kWidth;
    const int h = kHeight;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    m_title->setFont(titleFont);
    m_title->setGeometry(135, 7, w - 135 - 7, 30);

    m_pageArea = new QWidget(this);
    m_pageArea->setGeometry(138, 32, w - 138, h - 32 - 40);
    auto* pageLayout = new QGridLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("next"));
    m_next->setGeometry(w - 16 - 80, h - 8 - 24, 80, 24);
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setGeometry(w - 112 - 80, h - 8 - 24, 80, 24);
    m_customButton = new QPushButton(m_navigation.CustomText(), this);
    m_customButton->setObjectName(QStringLiteral("custom"));
    m_customButton->setGeometry(w - 208 - 110, h - 8 - 24, 110, 24);
    // Stays hidden until RefreshCustom finds the host page open and noHostPreselected set.
    m_customButton->hide();
    connect(m_next, &QPushButton::clicked, this, [this] { m_controller.Next(m_model); });
    connect(m_back, &QPushButton::clicked, this, [this] { m_controller.Back(m_model); });
    connect(m_customButton, &QPushButton::clicked, this, [this] {
        // The flag has to be set before Next: the flow reads it to choose the page after the
        // hosts, and without it would head for the install instead of the custom page.
        m_model.SetCustomInstall(true);
        m_controller.Next(m_model);
    });

    // The window context lets a shortcut work whichever child has the focus. Return and Enter are
    // bound separately below because Qt treats the main key and the keypad key as different keys.
    const auto key = [this](const QKeySequence& sequence, void (CMainWnd::*command)()) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, command);
    };
    key(QKeySequence(Qt::ALT | Qt::Key_U), &CMainWnd::Uninstall);
    key(QKeySequence(Qt::ALT | Qt::Key_C), &CMainWnd::ChooseFromNone);
    key(QKeySequence(Qt::ALT | Qt::Key_B), &CMainWnd::ShowBill);
    key(QKeySequence(Qt::Key_Return), &CMainWnd::NextKey);
    key(QKeySequence(Qt::Key_Enter), &CMainWnd::NextKey);
    key(QKeySequence(Qt::SHIFT | Qt::Key_Return), &CMainWnd::BackKey);
    key(QKeySequence(Qt::SHIFT | Qt::Key_Enter), &CMainWnd::BackKey);

    // Pages are children of m_pageArea, so Qt deletes them with the window; m_pages, m_progress
    // and m_custom only borrow them.
    AddPage(StateLicense, new LicenseView(m_pageArea, m_model));
    AddPage(StateChooseHost, new ChooseHostView(m_pageArea, m_model));
    m_progress = new ProgressView(m_pageArea, m_loop, m_model);
    AddPage(StateInstalling, m_progress);
    AddPage(StateComplete, new RegisterView(m_pageArea, m_model));
    m_custom = new CustomInstallView(m_pageArea, m_model);
    // The chooser is handed in from here, so the page itself does not open the dialog. An empty
    // result means that the user cancelled.
    m_custom->SetFolderChooser([](QWidget* parent, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    });
    AddPage(StateCustomInstall, m_custom);
    AddPage(StateInstallError, new ErrorView(m_pageArea, ErrorView::InstallErrorText()));
    AddPage(StateNotAdmin, new NotAdminView(m_pageArea, program));
    AddPage(StateHostRunning, new HostIsRunningView(m_pageArea, m_loop, m_model));
    AddPage(StateShortcuts, new ChooseShortcutsView(m_pageArea, m_model));
    AddPage(StateUnsupportedOs, new ErrorView(m_pageArea, ErrorView::UnsupportedText()));

    // Centred on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Adding area.left() and area.top() keeps the position right for a screen that does not
        // start at 0,0. A 1920 x 1080 screen at the origin gives 660,315.
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - kWidth) / 2, area.top() + (area.height() - kHeight) / 2);
    }

    // Registration comes before the first Next; otherwise the change to the first page would pass
    // unheard and the page area would stay blank.
    m_model.AddObserver(this);
    m_controller.AddObserver(this);
    m_controller.Next(m_model);
}

CMainWnd::~CMainWnd() = default;

void CMainWnd::AddPage(int state, SubViewImpl* page)
{
    // Stacks the pages in one grid cell, so they share the same space and showing one means hiding
    // another. The cast relies on the constructor having given m_pageArea a QGridLayout.
    static_cast<QGridLayout*>(m_pageArea->layout())->addWidget(page, 0, 0);
    m_pages.insert(state, page);
}

void CMainWnd::OnStateChanged(int oldState, int newState)
{
    // Quitting has no page: the current one stays as it is and the buttons are left alone. The
    // online help opens only when the flow quits from the complete page, not after an error or a
    // refusal.
    if (newState == StateQuit) {
        if (oldState == StateComplete && ReadShowOnlineHelp())
            OpenUrlInDefaultBrowser(TutorialAddress());
        emit QuitRequested();
        return;
    }
    if (m_current)
        m_current->Hide();
    // The texts and enabled flags come from the controller's current state, not from newState, so
    // the controller must have switched before it calls this.
    m_back->setText(m_navigation.BackText());
    m_next->setText(m_navigation.NextText());
    m_title->setText(m_navigation.TitleText());
    RefreshNext();
    m_back->setEnabled(m_navigation.IsBackEnabled());
    // Where both buttons would quit, one is enough.
    m_back->setVisible(newState != StateNotAdmin);
    RefreshCustom();
    // Set before Show, so that a nested state change hides the page that is really open. A state
    // without a page gives null and leaves the area empty.
    m_current = m_pages.value(newState);
    // The install runs inside Show and may move the flow on meanwhile:
    // nothing may follow it here.
    if (m_current)
        m_current->Show();
}

void CMainWnd::OnSelectionChanged()
{
    RefreshNext();
    // The selection affects only whether the button is enabled; its visibility depends on the
    // state and noHostPreselected.
    m_customButton->setEnabled(m_navigation.IsCustomEnabled());
}

void CMainWnd::RefreshNext()
{
    m_next->setEnabled(m_navigation.IsNextEnabled());
}

void CMainWnd::RefreshCustom()
{
    m_customButton->setVisible(m_controller.CurrentState() == StateChooseHost && m_model.noHostPreselected);
    m_customButton->setEnabled(m_navigation.IsCustomEnabled());
}

bool CMainWnd::Installing() const
{
    // The state alone is not enough: the end of the install can move the flow on from inside the
    // page, which may still be running when the state has already changed.
    return m_controller.CurrentState() == StateInstalling || (m_progress && m_progress->IsRunning());
}

void CMainWnd::Uninstall()
{
    // Never in the middle of an install, and only with the rights to remove.
    if (Installing() || !IsAdministratorOrVista())
        return;
    if (ShowSetupMessage(UninstallConfirmation(kProduct)) != SetupAnswer::Yes)
        return;
    // An incomplete removal gets its own message and returns, so the completion text appears only
    // for a complete report.
    const UninstallReport report = RunUninstall();
    if (!report.Complete()) {
        ShowSetupMessage(UninstallIncomplete(report));
        return;
    }
    SetupMessage done;
    done.title = Tr("Uninstall");
    done.text = Tr("Uninstall has completed.");
    done.icon = SetupIcon::Information;
    ShowSetupMessage(done);
}

void CMainWnd::ChooseFromNone()
{
    if (Installing())
        return;
    // The field is written directly, so the model has to be told to announce the change. This
    // window's own OnModelEvent refreshes only Next, hence the separate RefreshCustom.
    m_model.noHostPreselected = true;
    m_model.AnnounceEvent(2);
    RefreshCustom();
}

void CMainWnd::ShowBill()
{
    if (Installing())
        return;
    SetupMessage bill;
    bill.title = Tr("Bill of Materials");
    bill.text = FormatBillOfMaterials(LoadBillOfMaterials());
    if (bill.text.isEmpty())
        bill.text = Tr("This installer carries no bill of materials.");
    bill.icon = SetupIcon::Information;
    ShowSetupMessage(bill);
}

void CMainWnd::NextKey()
{
    // A shortcut bypasses the button, so the enabled rule is checked again here. It is false in
    // the installing state, which makes Enter harmless there.
    if (m_navigation.IsNextEnabled())
        m_controller.Next(m_model);
}

void CMainWnd::BackKey()
{
    if (m_navigation.IsBackEnabled() && !Installing())
        m_controller.Back(m_model);
}

void CMainWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    if (!m_logo.isNull())
        p.drawPixmap(QRect(10, h - 138, 128, 128), m_logo);
    // Antialiasing goes off so that the two one-pixel lines stay sharp: a darker one at y = 410
    // and a lighter one at 411, from x = 145 to 7 pixels before the right edge.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(145, h - 40, w - 7 - 145, 1), palette().color(QPalette::Mid));
    p.fillRect(QRect(145, h - 39, w - 7 - 145, 1), palette().color(QPalette::Light));
}

void CMainWnd::closeEvent(QCloseEvent* event)
{
    // Recorded before OnClose, which may end the very run that IsRunning reports. Closing is never
    // refused, even during an install.
    if (m_progress && m_progress->IsRunning())
        m_closedDuringInstall = true;
    if (m_current)
        m_current->OnClose();
    event->accept();
}

} // namespace didora::setup
