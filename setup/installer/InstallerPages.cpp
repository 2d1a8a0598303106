/*
 * Builds the installer's pages in code and ties their controls to the shared InstallModel, which
 * carries the user's choices from page to page. ProgressView::Show passes the model's selected
 * hosts to its engine and runs the install inside that one call, with progress coming back through
 * OnInstallEvent. Because the call blocks the window's thread, MessageLoop::PumpPending is what
 * lets the window repaint and a close request arrive meanwhile. The folder and configuration
 * checks return a message ready for display, empty when there is nothing to report.
 */
#include "setup/installer/InstallerPages.h"

#include "setup/common/InstallRecords.h"
#include "setup/common/PathComponents.h"
#include "setup/common/SetupLayer.h"
#include "setup/common/SetupMessages.h"
#include "setup/common/SetupRegistry.h"
#include "setup/common/SetupText.h"
#include "setup/common/SystemServices.h"
#include "setup/installer/InstallStates.h"
#include "tools/icons/IconResources.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// The licence text, compiled into this library.
static void InitInstallerResources()
{
    // This macro must be expanded outside any namespace, because it declares the resource's init
    // function itself; inside didora::setup the name would not link. Hence the wrapper at file
    // scope.
    Q_INIT_RESOURCE(installer);
}

namespace didora::setup {

const char* const kSupportAddress = "https://www.dodedida.com/support";
const char* const kTutorialAddress = "https://www.dodedida.com/safelinks/%1/tutorial";

namespace {

// Every text is looked up under the one context "Installer"; a text without a translation comes
// back unchanged.
QString Tr(const char* text)
{
    return QCoreApplication::translate("Installer", text);
}

const QString kProduct = QStringLiteral("Didora 7");

/// A label of rich text whose links open in the desktop user's browser,
/// never in a browser with the installer's rights.
QLabel* LinkLabel(const QString& html, QWidget* parent)
{
    auto* label = new QLabel(html, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // With external links switched on, QLabel would open the link itself and never emit
    // linkActivated, so the handler below would not run.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { OpenUrlInDefaultBrowser(link); });
    return label;
}

QString SupportLink(const char* text)
{
    // The text is escaped here, so callers pass plain words and insert the result into HTML as it
    // is.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(kSupportAddress), Tr(text).toHtmlEscaped());
}

/// The licence file as paragraphs of HTML; its first line is the title.
QString LicenseHtml()
{
    // The resources must be registered before the path below can be opened.
    InitInstallerResources();
    QFile file(QStringLiteral(":/installer/LICENSE"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(file.readAll());
    QString html;
    // Blank lines separate paragraphs. "Title\nline a\nline b\n\nNext" gives the heading "Title",
    // then the paragraphs "line a line b" and "Next".
    const QStringList paragraphs = text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    for (int i = 0; i < paragraphs.size(); ++i) {
        QString paragraph = paragraphs[i].trimmed();
        if (i == 0) {
            const QStringList lines = paragraph.split(QLatin1Char('\n'));
            html += QStringLiteral("<h3>%1</h3>").arg(lines.first().toHtmlEscaped());
            // Lines directly under the title, with no blank line between, still become a paragraph
            // of their own; a title standing alone adds none.
            paragraph = lines.mid(1).join(QLatin1Char(' '));
            if (paragraph.isEmpty())
                continue;
        }
        html += QStringLiteral("<p>%1</p>").arg(paragraph.replace(QLatin1Char('\n'), QLatin1Char(' ')).toHtmlEscaped());
    }
    return html;
}

/// A file name for a shell command in double quotes.
QString DoubleQuoted(const QString& text)
{
    // Inside double quotes a shell still interprets the backslash, the quote, the dollar sign and
    // the backtick. The backslash must be replaced first, or the ones added for the other three
    // would be doubled. Example: a$b becomes "a\$b".
    QString quoted = text;
    for (const char* c : {"\\", "\"", "$", "`"})
        quoted.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

/// A command to copy: fixed-width, selectable, wrapped at blanks.
QLabel* CommandLabel(const QString& command, QWidget* parent)
{
    auto* label = new QLabel(command, parent);
    // A path may hold characters such as < that rich text would take for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setStyleSheet(QStringLiteral("QLabel { background: palette(base); border: 1px solid palette(mid); "
                                        "padding: 4px; }"));
    return label;
}

// The items go into the HTML unescaped, so a caller must escape foreign text such as a program
// name first.
QString Bullets(const QStringList& items)
{
    QString html = QStringLiteral("<ul style=\"margin-left:0px; -qt-list-indent:1\">");
    for (const QString& item : items)
        html += QStringLiteral("<li>%1</li>").arg(item);
    return html + QStringLiteral("</ul>");
}

} // namespace

QString TutorialAddress()
{
    // "Didora 7" becomes "didora7", which gives the address ending in /safelinks/didora7/tutorial.
    QString name = StripWhitespace(kProduct);
    ToLowerCase(name);
    return QString::fromLatin1(kTutorialAddress).arg(name);
}

void MessageLoop::PumpPending()
{
    // Handlers run inside this call, so a caller must expect a page to be hidden, or the install
    // to be cancelled, by the time it returns.
    QCoreApplication::processEvents();
}

void SubViewImpl::Show()
{
    QWidget::show();
    // Focus goes to the page's focus proxy if it has one: ChooseHostView passes it to its list in
    // this way.
    setFocus();
}

QLabel* MakePicture(const QString& icon, int size, QWidget* parent)
{
    InitIconResources();
    auto* label = new QLabel(parent);
    // The size is fixed before the picture is loaded, so a missing picture leaves an empty square
    // and the layout stays the same.
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    const QPixmap picture(IconResourcePath(icon));
    if (!picture.isNull())
        label->setPixmap(picture.scaled(QSize(size, size) * label->devicePixelRatioF(), Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation));
    return label;
}

QString PluginFolderProblem(const QString& folder)
{
    if (folder.isEmpty())
        return Tr("Choose a folder for the plug-in.");
    // A path starting with two slashes is refused as well: POSIX lets a system give that form a
    // meaning of its own.
    if (!folder.startsWith(QLatin1Char('/')) || folder.startsWith(QStringLiteral("//")))
        return Tr("\"%1\" is not a full path (it must start with /).").arg(folder);
    const QByteArray path = folder.toUtf8();
    struct stat st;
    // lstat examines the last part of the path itself, where stat would follow a link and hide it
    // from the next test. Links higher up in the path are still followed.
    if (lstat(path.constData(), &st) != 0)
        return Tr("The folder \"%1\" does not exist.").arg(folder);
    if (S_ISLNK(st.st_mode))
        return Tr("\"%1\" is a symbolic link. Choose the folder it points to.").arg(folder);
    if (!S_ISDIR(st.st_mode))
        return Tr("\"%1\" is not a folder.").arg(folder);
    // Root passes every permission check: a folder of a read-only or
    // special file system shows itself only when something is made in it.
    QByteArray probe = path + "/.didora7-probe-XXXXXX";
    // The probe is made only when access() agrees. mkdtemp replaces the six X in place with the
    // name it made, which is why the buffer is writable and why rmdir below removes the right
    // folder and leaves nothing behind.
    if (access(path.constData(), W_OK | X_OK) != 0 || !mkdtemp(probe.data()))
        return Tr("The folder \"%1\" cannot be written.").arg(folder);
    rmdir(probe.constData());
    return QString();
}

QString ConfigurationSearchWarning(const QString& searchPath, const QString& systemConfig)
{
    if (searchPath.isEmpty())
        return QString(); // the default search is /etc/xdg alone
    const QString file = QStringLiteral("/Dodedida/Didora 7.conf");
    // Both sides are cleaned before they are compared, so that "/etc/xdg/" and "/etc/xdg" count as
    // the same folder.
    const QString wanted = QDir::cleanPath(systemConfig);
    // The entries are tried in search order, since the first folder holding the file wins. With
    // "/opt/x:/etc/xdg" and the configuration in /etc/xdg, a file below /opt/x gives the first
    // warning; without one the loop reaches /etc/xdg and returns no warning. With "/opt/x" alone
    // and no file there, the loop runs out and the last warning is given.
    for (const QString& entry : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString folder = QDir::cleanPath(entry);
        if (folder == wanted)
            return QString();
        if (QFileInfo::exists(folder + file))
            return Tr("The desktop reads \"%1\" before the configuration this installer wrote: the filter plug-in "
                      "may not find the program. Remove that file.")
                .arg(folder + file);
    }
    // A single arg() call fills both places marked %1.
    return Tr("This desktop's configuration search (XDG_CONFIG_DIRS) does not include %1: the filter plug-in will "
              "not find the program unless %1 is added to it.")
        .arg(wanted);
}

// --- Licence ------------------------------------------------------------------

LicenseView::LicenseView(QWidget* parent, InstallModel& model) : SubViewImpl(parent), m_model(model)
{
    m_text = new QTextBrowser(this);
    m_text->setObjectName(QStringLiteral("licenseText"));
    // A click on a link in the licence must not make the browser load another page in place of the
    // text.
    m_text->setOpenLinks(false);
    m_text->setHtml(LicenseHtml());
    m_accept = new QCheckBox(Tr("I agree to the terms of the License"), this);
    m_accept->setObjectName(QStringLiteral("licenseAccept"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 10);
    layout->setSpacing(12);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_accept, 0, Qt::AlignHCenter);
    // The model hears of the box only when it changes, so its own starting value must match an
    // unticked box.
    connect(m_accept, &QCheckBox::toggled, this, [this](bool on) { m_model.SetLicenseAccepted(on); });
}

// --- Not an administrator ----------------------------------------------------------

NotAdminView::NotAdminView(QWidget* parent, const QString& program) : SubViewImpl(parent)
{
    // The setup layer must have its platform in place before this page is built, as the pointer is
    // used at once.
    const SetupPlatform& platform = *SetupLayer::Current().platform;
    auto* intro = new QLabel(Tr("%1 Installer writes into system folders and must run as the administrator "
                                "(root). Start it again with one of these commands:")
                                 .arg(kProduct),
                             this);
    intro->setWordWrap(true);
    m_sudo = CommandLabel(SudoCommand(program), this);
    m_pkexec = CommandLabel(
        PkexecCommand(program, platform.EnvironmentValue("DISPLAY"), platform.EnvironmentValue("XAUTHORITY")), this);
    m_sudo->setObjectName(QStringLiteral("sudoCommand"));
    m_pkexec->setObjectName(QStringLiteral("pkexecCommand"));
    auto* quiet = new QLabel(Tr("Wayland desktops refuse windows of programs that run as root. Where the window "
                                "does not open, install without a window; this works anywhere:"),
                             this);
    quiet->setWordWrap(true);
    auto* quietLine = CommandLabel(SudoCommand(program, QStringLiteral("/quiet")), this);
    auto* support = LinkLabel(Tr("For help, %1").arg(SupportLink("contact Dodedida for technical support.")), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->setSpacing(8);
    layout->addWidget(intro);
    layout->addWidget(m_sudo);
    layout->addWidget(m_pkexec);
    layout->addSpacing(8);
    layout->addWidget(quiet);
    layout->addWidget(quietLine);
    layout->addSpacing(8);
    layout->addWidget(support);
    layout->addStretch(1);
}

QString NotAdminView::SudoCommand(const QString& program, const QString& arguments)
{
    // Only the program is quoted; the arguments are appended as given and must already be fit for
    // a shell. Example: sudo "/tmp/My Setup" /quiet.
    QString command = QStringLiteral("sudo ") + DoubleQuoted(program);
    if (!arguments.isEmpty())
        command += QLatin1Char(' ') + arguments;
    return command;
}

QString NotAdminView::PkexecCommand(const QString& program, const QString& display, const QString& xauthority)
{
    // pkexec starts a program with a nearly empty environment, so env has to set the display and
    // its authority file again for a window to open. All three values are filled in by one arg()
    // call, so a %2 or %3 inside a path is not taken for a placeholder.
    return QStringLiteral("pkexec env DISPLAY=%1 XAUTHORITY=%2 %3")
        .arg(DoubleQuoted(display), DoubleQuoted(xauthority), DoubleQuoted(program));
}

// --- Progress -----------------------------------------------------------------

ProgressView::ProgressView(QWidget* parent, MessageLoop& loop, InstallModel& model)
    : SubViewImpl(parent), m_loop(loop), m_model(model), m_engine(model)
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("progressStatus"));
    m_status->setTextFormat(Qt::PlainText);
    // A long entry name must not widen the page.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 55, 20, 7);
    layout->setSpacing(8);
    layout->addWidget(m_status);
    layout->addWidget(m_bar);
    layout->addStretch(1);
}

// Returns only when the run is over. Showing the page again after a finished install displays it
// without installing a second time.
void ProgressView::Show()
{
    SubViewImpl::Show();
    if (m_model.InstallFinished())
        return;
    // The work starts before control returns to the event loop, so the page has to be painted at
    // once.
    repaint();
    // The hosts must be set before PrepareProgress, and progressTotal is read only after it.
    m_engine.hosts = m_model.SelectedHosts();
    m_engine.PrepareProgress();
    // A range of 0 to 0 would turn the bar into a busy indicator, so an install without steps gets
    // a maximum of 1.
    m_bar->setRange(0, std::max(1, m_engine.progressTotal));
    m_bar->setValue(0);
    m_loop.PumpPending();
    // The flags describe this run alone and must be set before RunInstall: OnClose ignores a close
    // request unless m_running is true, and m_finished becomes true only when the Finished event
    // arrives.
    m_running = true;
    m_finished = false;
    m_closed = false;
    m_engine.RunInstall(this);
    m_running = false;
    const bool aborted = m_engine.abortRequested;
    // A run that ended early (an archive missing, a step refused, cancelled)
    // is an error, never a finished install.
    if (!m_finished || aborted)
        m_model.SetInstallError(true);
    // A run that reported Finished has already set this in OnInstallEvent. For the others it is
    // set here, after the error, so that whatever moves on at this flag finds the error already
    // recorded.
    if (!m_model.InstallFinished())
        m_model.SetInstallFinished(true);
    // This covers both closing the window and refusing to continue after an error; m_closed is
    // true only for the first. m_running is already false when the signal goes out.
    if (aborted)
        emit InstallCancelled();
}

void ProgressView::OnClose()
{
    // Closing only leaves a request for the engine. The run is still on the call stack beneath
    // this handler, and Show completes the bookkeeping once RunInstall returns.
    if (m_running) {
        m_engine.abortRequested = true;
        m_closed = true;
    }
}

void ProgressView::OnInstallEvent(int event)
{
    QString text = m_engine.statusText;
    switch (event) {
    case Finished:
        text = Tr("done");
        m_finished = true;
        m_bar->setValue(m_bar->maximum());
        // The page flow moves on from here (to the end or the error page).
        m_model.SetInstallFinished(true);
        return;
    case Error: {
        SetupMessage box;
        box.title = Tr("Installation");
        // At this event statusText names the file concerned. It is cut to 1023 characters to bound
        // the message.
        box.text = Tr("File operation error with file: %1").arg(m_engine.statusText.left(1023)) + QLatin1Char('\n') +
                   m_engine.errorDetail + QLatin1Char('\n') + Tr("Do you want to continue installation?");
        box.icon = SetupIcon::Error;
        box.buttons = SetupButtons::YesNo;
        const SetupAnswer answer = ShowSetupMessage(box);
        // The error is recorded whatever the answer, so an install continued past a failed file
        // still counts as failed at the end.
        m_model.SetInstallError(true);
        // Any answer other than Yes stops the install.
        if (answer != SetupAnswer::Yes)
            m_engine.abortRequested = true;
        break;
    }
    case Started:
        text = m_engine.stepTitle;
        // A window the user has minimised is left alone rather than brought to the front.
        if (QWidget* top = window(); top && !top->isMinimized()) {
            top->raise();
            top->activateWindow();
        }
        break;
    default:
        break;
    }
    m_status->setText(text);
    // QProgressBar ignores a value above its maximum, so a position past the total would leave the
    // bar where it was instead of full.
    m_bar->setValue(std::min(m_engine.progressPosition, m_bar->maximum()));
    // This is where a close request can reach OnClose during a run.
    m_loop.PumpPending();
}

// --- Complete -----------------------------------------------------------------

RegisterView::RegisterView(QWidget* parent, InstallModel&) : SubViewImpl(parent)
{
    auto* picture = MakePicture(QStringLiteral("install-complete"), 128, this);
    auto* text = new QLabel(Tr("Your software is ready to use."), this);
    text->setAlignment(Qt::AlignCenter);
    QFont bigger = text->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.2);
    text->setFont(bigger);
    m_uninstall = new QLabel(this);
    m_uninstall->setObjectName(QStringLiteral("uninstallHint"));
    m_uninstall->setWordWrap(true);
    m_uninstall->setAlignment(Qt::AlignCenter);
    m_uninstall->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("configurationWarning"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #a04000;"));
    m_warning->hide();
    m_help = new QCheckBox(Tr("Show Online Help"), this);
    m_help->setObjectName(QStringLiteral("showOnlineHelp"));
    // The choice is stored at each toggle, not when the page is left.
    connect(m_help, &QCheckBox::toggled, this, [](bool on) { WriteShowOnlineHelp(on); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 0, 7, 7);
    layout->setSpacing(10);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addWidget(m_uninstall);
    layout->addWidget(m_warning);
    layout->addWidget(m_help, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void RegisterView::Show()
{
    {
        // Without the blocker, setChecked would emit toggled and write the value just read
        // straight back.
        const QSignalBlocker block(m_help);
        m_help->setChecked(ReadShowOnlineHelp());
    }
    m_uninstall->setText(Tr("To remove it, run:") + QLatin1Char('\n') + QStringLiteral("sudo ") + UninstallerPath());
    // The environment checked is the one the platform reports, against the folder the installer
    // uses for system configuration.
    const QString warning = ConfigurationSearchWarning(
        SetupLayer::Current().platform->EnvironmentValue("XDG_CONFIG_DIRS"), SetupLayer::Current().roots.systemConfig);
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
    // The page appears only after its texts are filled in, so no stale hint or warning shows.
    SubViewImpl::Show();
}

// --- Hosts --------------------------------------------------------------------

ChooseHostView::ChooseHostView(QWidget* parent, InstallModel& model) : SubViewImpl(parent), m_model(model)
{
    m_model.AddObserver(this);
    auto* intro = new QLabel(Tr("The plug-in is installed into each ticked host application:"), this);
    intro->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("hostList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 55);
    layout->setSpacing(6);
    layout->addWidget(intro);
    layout->addWidget(m_list, 1);

    const HostList hosts = m_model.Hosts();
    for (int i = 0; i < hosts.size(); ++i) {
        auto* item = new QListWidgetItem(hosts[i]->DisplayName());
        // The row remembers an index into the model's host list, not the host itself. HostOf reads
        // that list again, so its order must not change once the page is built.
        item->setData(Qt::UserRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item shows no box at all until it has a check state. It is set before the signals are
        // connected, so the model hears nothing yet.
        item->setCheckState(Qt::Unchecked);
        m_list->addItem(item);
    }
    // This must be connected before the loop below ticks the items: the ticks reach the model only
    // through Changed.
    connect(m_list, &QListWidget::itemChanged, this, &ChooseHostView::Changed);
    // The state is noted at the press because the box itself toggles on release, before
    // itemClicked. Clicking the name of a ticked host finds it still ticked, so Clicked unticks
    // it; clicking its box finds it already unticked and leaves it.
    connect(m_list, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        m_pressed = item;
        m_pressedState = item->checkState();
    });
    connect(m_list, &QListWidget::itemClicked, this, &ChooseHostView::Clicked);
    // Every host starts ticked (and so selected) unless none is to be.
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(m_model.noHostPreselected ? Qt::Unchecked : Qt::Checked);
    setFocusProxy(m_list);
}

IDodedidaHost* ChooseHostView::HostOf(QListWidgetItem* item) const
{
    // value() gives a null pointer for an index outside the list, which Changed tests for.
    return m_model.Hosts().value(item->data(Qt::UserRole).toInt());
}

void ChooseHostView::Changed(QListWidgetItem* item)
{
    IDodedidaHost* host = HostOf(item);
    if (!host)
        return;
    if (item->checkState() == Qt::Checked)
        m_model.SelectHost(host);
    else
        m_model.DeselectHost(host);
}

void ChooseHostView::Clicked(QListWidgetItem* item)
{
    // A click on the name toggles the box; one on the box toggled it already.
    if (item == m_pressed && item->checkState() == m_pressedState)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    m_pressed = nullptr;
}

void ChooseHostView::OnModelEvent(int kind)
{
    // Only kind 2 matters here: it puts the ticks back to their starting choice. Each tick that
    // really changes passes through Changed, so the model's selection follows.
    if (kind != 2)
        return;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(m_model.noHostPreselected ? Qt::Unchecked : Qt::Checked);
}

// --- Custom folder ------------------------------------------------------------

CustomInstallView::CustomInstallView(QWidget* parent, InstallModel& model)
    : SubViewImpl(parent), m_model(model), m_host(QStringLiteral("Custom Install"), true)
{
    m_install = new QCheckBox(Tr("Install 64-bit Plug-In to:"), this);
    m_install->setObjectName(QStringLiteral("customInstall"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("customFolder"));
    // The path cannot be typed; the text comes only from Show and Take.
    m_folder->setReadOnly(true);
    m_folder->setPlaceholderText(Tr("No folder chosen"));
    m_browse = new QPushButton(Tr("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("customBrowse"));
    m_browse->setFixedSize(80, 24);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("customProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_problem->hide();
    auto* hint = new QLabel(Tr("The plug-in goes into the folder \"Dodedida/Didora 7\" inside the folder you "
                               "choose: the plug-in folder of your host application."),
                            this);
    hint->setWordWrap(true);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_folder, 1);
    row->addWidget(m_browse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 21, 20, 7);
    layout->setSpacing(8);
    layout->addWidget(m_install);
    layout->addLayout(row);
    layout->addWidget(m_problem);
    layout->addSpacing(8);
    layout->addWidget(hint);
    layout->addStretch(1);

    m_folder->setEnabled(false);
    m_browse->setEnabled(false);
    // When IsWow64() is false the box stays disabled and Show restores no folder, so nothing can
    // be chosen on this page.
    if (!IsWow64()) {
        m_install->setEnabled(false);
    }
    connect(m_install, &QCheckBox::toggled, this, &CustomInstallView::Toggled);
    connect(m_browse, &QPushButton::clicked, this, &CustomInstallView::Browse);
}

void CustomInstallView::Show()
{
    QWidget::show();
    m_folder->clear();
    ShowProblem(QString());
    if (IsWow64()) {
        m_browse->setEnabled(false);
        const QString remembered =
            RegReadCurrentUser(QLatin1String(kInstallerKey), QStringLiteral("Plugins64")).trimmed();
        if (!remembered.isEmpty()) {
            m_folder->setText(remembered);
            // Unblocked, setChecked would run Toggled and select the host before its path is set.
            // With the signal held back, the two controls are enabled by hand and SelectHost waits
            // until after SetPath.
            const QSignalBlocker block(m_install);
            m_install->setChecked(true);
            m_folder->setEnabled(true);
            m_browse->setEnabled(true);
            // A remembered folder is taken only while it can still receive
            // the plug-in; otherwise the page says why and waits for another.
            const QString problem = PluginFolderProblem(remembered);
            // An unusable folder stays visible in the text field beside its problem, but the host
            // gets an empty path. The host is selected in both cases.
            m_host.SetPath(PluginFolder, problem.isEmpty() ? remembered : QString());
            ShowProblem(problem);
            m_model.SelectHost(&m_host);
            m_model.AnnounceCustomPathsChanged();
        }
    }
}

// The model receives a pointer to m_host, a member of this page, so the page must live for as long
// as the model may use its selection.
void CustomInstallView::Toggled(bool checked)
{
    if (checked)
        m_model.SelectHost(&m_host);
    else
        m_model.DeselectHost(&m_host);
    m_folder->setEnabled(checked);
    m_browse->setEnabled(checked);
}

void CustomInstallView::ShowProblem(const QString& problem)
{
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
}

bool CustomInstallView::Take(const QString& folder)
{
    // A refused folder changes only the message: the text field and the host keep the last
    // accepted folder.
    const QString problem = PluginFolderProblem(folder);
    ShowProblem(problem);
    if (!problem.isEmpty())
        return false;
    m_folder->setText(folder);
    // The path is set before the announcement, so that listeners asking the host read the new
    // folder.
    m_host.SetPath(PluginFolder, folder);
    m_model.AnnounceCustomPathsChanged();
    return true;
}

void CustomInstallView::Browse()
{
    if (!m_chooser)
        return;
    // The dialog starts from the last accepted folder, or gets an empty start when there is none.
    const QString start = m_host.GetPath(PluginFolder);
    const QString folder = m_chooser(window(), Tr("Choose Plug-in Path"), start);
    if (folder.isEmpty())
        return; // cancelled: nothing changes
    // Cleaning also drops a trailing slash, which matters to the link test: lstat on
    // "/plugins/link/" would follow the link, while on "/plugins/link" it sees the link itself.
    Take(QDir::cleanPath(folder));
}

// --- Shortcuts ----------------------------------------------------------------

ChooseShortcutsView::ChooseShortcutsView(QWidget* parent, InstallModel& model) : SubViewImpl(parent)
{
    m_desktop = new QCheckBox(Tr("Create Desktop Shortcut"), this);
    m_startMenu = new QCheckBox(Tr("Create Start Menu Shortcut"), this);
    // The boxes take their state from the model before the signals are connected, so building the
    // page writes nothing back.
    m_desktop->setChecked(ToBool(model.GetInfo(kDesktopShortcut)));
    m_startMenu->setChecked(ToBool(model.GetInfo(kStartMenuShortcut)));
    // The handlers keep a reference to the model, which must therefore outlive the page.
    connect(m_desktop, &QCheckBox::toggled, this,
            [&model](bool on) { model.SetInfo(kDesktopShortcut, on ? QStringLiteral("1") : QStringLiteral("0")); });
    connect(m_startMenu, &QCheckBox::toggled, this,
            [&model](bool on) { model.SetInfo(kStartMenuShortcut, on ? QStringLiteral("1") : QStringLiteral("0")); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 40, 20, 7);
    layout->setSpacing(16);
    layout->addWidget(m_desktop);
    layout->addWidget(m_startMenu);
    layout->addStretch(1);
}

// --- A host runs ----------------------------------------------------------------

HostIsRunningView::HostIsRunningView(QWidget* parent, MessageLoop& loop, InstallModel& model)
    : SubViewImpl(parent), m_loop(loop), m_model(model)
{
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("hostRunningText"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_timer = new QTimer(this);
    // A single-shot timer that Recheck starts again leaves 750 ms after each look, so slow looks
    // cannot pile up.
    m_timer->setSingleShot(true);
    m_timer->setInterval(750);
    connect(m_timer, &QTimer::timeout, this, &HostIsRunningView::Recheck);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 55, 7, 7);
    layout->addWidget(m_text);
    layout->addStretch(1);
}

void HostIsRunningView::ShowRunning(const QString& name)
{
    // The name comes from a running program and goes into rich text, so it is escaped once here
    // for both places that use it.
    const QString escaped = name.toHtmlEscaped();
    m_text->setText(
        QStringLiteral("<p>%1</p><p>%2</p>").arg(Tr("%1 is running.").arg(escaped), Tr("To continue installing:")) +
        Bullets({Tr("Save your work"), Tr("Shut down %1").arg(escaped)}));
    m_runningText = true;
    m_lastName = name;
}

void HostIsRunningView::Show()
{
    // The name is copied out before the list goes to DeleteRunningStandalones; nothing may read
    // the entries after that call. Recheck keeps the same order.
    QList<InfoByKey*> running = m_model.RunningPrograms();
    const QString name = running.isEmpty() ? QString() : running.first()->GetInfo(kHostInfoName);
    DeleteRunningStandalones(running);
    m_timer->start();
    QWidget::show();
    if (name.isEmpty()) {
        m_runningText = true; // so the look below shows the ready text
        Recheck();
    } else {
        ShowRunning(name);
    }
}

void HostIsRunningView::Hide()
{
    m_timer->stop();
    QWidget::hide();
}

void HostIsRunningView::Recheck()
{
    QList<InfoByKey*> running = m_model.RunningPrograms();
    const QString name = running.isEmpty() ? QString() : running.first()->GetInfo(kHostInfoName);
    const bool any = !running.isEmpty();
    DeleteRunningStandalones(running);
    if (any) {
        // The text is rewritten only when something changed. If A runs for several looks, the text
        // stays; if A ends while B runs, it names B; once neither runs, the ready text appears.
        if (!m_runningText || name != m_lastName)
            ShowRunning(name);
    } else if (m_runningText) {
        m_text->setText(QStringLiteral("<p><b>%1</b></p>").arg(Tr("%1 Installer is ready to proceed.").arg(kProduct)) +
                        Bullets({Tr("Press Next to continue")}));
        // The m_runningText test makes this announcement once for each change from running to
        // ready, not at every look.
        m_model.AnnounceEvent(1);
        m_runningText = false;
        m_lastName.clear();
    }
    // A hidden page does not start the timer again, so the looks end by themselves. If PumpPending
    // below hides the page, Hide stops the timer just started.
    if (isVisible())
        m_timer->start();
    update();
    m_loop.PumpPending();
}

// --- Errors -------------------------------------------------------------------

ErrorView::ErrorView(QWidget* parent, const QString& message) : SubViewImpl(parent)
{
    auto* picture = MakePicture(QStringLiteral("install-error"), 128, this);
    // The message is displayed as HTML, so any foreign text in it must be escaped by the caller.
    m_text = LinkLabel(message, this);
    m_text->setObjectName(QStringLiteral("errorText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 0, 7, 7);
    layout->setSpacing(16);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(m_text);
    layout->addStretch(1);
}

QString ErrorView::InstallErrorText()
{
    // Returns HTML meant for the constructor's message: the sentence is fixed text and SupportLink
    // supplies the finished link.
    return Tr("There was a problem installing your software. Please close all plug-in host applications and try "
              "again or %1")
        .arg(SupportLink("contact Dodedida for technical support."));
}

QString ErrorView::UnsupportedText()
{
    return Tr("Installation is no longer supported on 32-bit operating systems. %1")
        .arg(SupportLink("Contact Dodedida for technical support."));
}

} // namespace didora::setup
