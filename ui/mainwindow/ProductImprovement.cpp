/*
 * Gets the user's consent to usage statistics and, once it is stored as yes, makes the machine
 * report. RequestPermissionForAnalytics reads the stored answer: no ends the matter, yes starts a
 * timer whose callback calls SendMachineSpecs, and a missing answer runs ConsentDialog through a
 * ConsentRunner and stores the result. SendMachineSpecs first asks MachineReportDue, then fills
 * the report from the Machine readers, which take their files below a given root. The answer and
 * the time of the last report live in the same settings group, which the caller of
 * SendMachineSpecs must have opened.
 */
#include "ui/mainwindow/ProductImprovement.h"

#include "effects/framework/UsageReport.h"
#include "effects/framework/appcore/Analytics.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "effects/framework/parameters/SettingsKeys.h"
#include "image/qt/MessageBoxSeam.h"
#include "ui/mainwindow/HelpLinks.h"
#include "ui/mainwindow/MainWindowResources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <sys/sysinfo.h>

namespace didora {
namespace {

constexpr char kReportGroup[] = "PCSpecs";
constexpr char kLastSentKey[] = "LastTimeMachineSpecsSent";
constexpr char kUnableToCapture[] = "UnableToCapture";

// `path` must start with a slash, because the root loses its trailing ones: "/" becomes empty, so
// "/" and "/proc/meminfo" give "/proc/meminfo", and "/tmp/tree/" gives "/tmp/tree/proc/meminfo".
QString Under(const QString& root, const char* path)
{
    QString base = root;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(path);
}

/// The lines of a small system file; empty when it cannot be read. System
/// files describing a machine are a few kilobytes; more is not read.
QStringList SystemFileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Reads up to a fixed 1,048,576 bytes rather than the file's size, since files under /proc
    // report a size of zero.
    return QString::fromUtf8(file.read(1 << 20)).split(QLatin1Char('\n'));
}

/// The value of "key : value" lines (cpuinfo, meminfo) for the first line
/// whose key matches.
QString FieldValue(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // The first colon splits the line, so a value may hold colons itself. Trimming removes the
        // tabs cpuinfo puts before the colon; the comparison is case-sensitive.
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return QString();
}

/// Usable memory in bytes rounds to whole gibibytes the way the report has
/// always given them: the product with 2^-30 in single precision, plus one,
/// rounded down.
QString GibibytesText(double bytes)
{
    // A MemTotal of 16303428 kB is about 15.55 GiB; plus one is 16.55, which gives "16". The
    // kernel holds back some memory, so the total usually falls short of the installed size.
    // Exactly 16 GiB would give "17".
    const float gib = static_cast<float>(bytes) * (1.0f / 1073741824.0f);
    const double ram = std::floor(static_cast<float>(gib + 1.0f));
    return QStringLiteral("%1").arg(ram);
}

/// Vendor and device names of the PCI id list ("vvvv  name" lines, then
/// "\tdddd  name" lines below each vendor).
QString PciName(const QString& root, const QString& vendor, const QString& device)
{
    // `vendor` and `device` must be four lower-case hex digits without "0x". The first list that
    // knows the vendor settles the answer, even when it lacks the device.
    for (const char* list : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
        QFile file(Under(root, list));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QString vendorName;
        while (!file.atEnd()) {
            QString line = QString::fromUtf8(file.readLine(4096));
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // Lines with two tabs describe subsystems. They count as neither vendor nor device, so
            // their ids cannot be mistaken for a device's.
            const bool deviceLine = line.startsWith(QLatin1Char('\t')) && !line.startsWith(QLatin1String("\t\t"));
            const bool vendorLine = !line.startsWith(QLatin1Char('\t'));
            const QString entry = line.trimmed();
            // "\t5678  Some Adapter" trims to id "5678" and name "Some Adapter".
            const QString id = entry.left(4).toLower();
            const QString name = entry.mid(4).trimmed();
            if (vendorLine) {
                if (!vendorName.isEmpty())
                    break; // past the vendor's devices
                if (id == vendor)
                    vendorName = name;
            } else if (deviceLine && !vendorName.isEmpty() && id == device) {
                return vendorName + QLatin1Char(' ') + name;
            }
        }
        // Vendor found but device not listed: the vendor's name alone is still better than bare
        // numbers.
        if (!vendorName.isEmpty())
            return vendorName;
    }
    return QString();
}

// A function-local static is built on first use, so a runner can be set at any point of start-up.
// It begins empty, which stands for exec().
ConsentRunner& ProcessConsentRunner()
{
    static ConsentRunner runner;
    return runner;
}

} // namespace

// Keep the returned runner and pass it back to restore the earlier state, for instance at the end
// of a test.
ConsentRunner SetConsentRunner(ConsentRunner runner)
{
    ConsentRunner previous = std::move(ProcessConsentRunner());
    ProcessConsentRunner() = std::move(runner);
    return previous;
}

// Label, buttons and row are created without a parent; the layouts hand them to the dialog, which
// then deletes them. Equal minimum and maximum sizes keep the window from being resized.
ConsentDialog::ConsentDialog(QWidget* parent) : QDialog(parent, Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setMinimumSize(400, 300);
    setMaximumSize(400, 300);
    setWindowTitle(tr("Product Improvement Program"));
    auto* column = new QVBoxLayout(this);
    text = new QLabel;
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    acceptButton = new QPushButton(tr("Accept"));
    declineButton = new QPushButton(tr("Decline"));
    row->addWidget(acceptButton);
    row->addWidget(declineButton);
    column->addLayout(row);
    connect(acceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(declineButton, &QPushButton::clicked, this, &QDialog::reject);
    // Neither key may end the dialog: only an answer does.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        // The shortcut takes the key before QDialog's own key handling would reject the dialog.
        // Its slot is just a repaint, so pressing the key has no lasting effect.
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, qOverload<>(&QWidget::update));
    }

    // Without a page the label stays blank, but both buttons still work.
    const QString page = PageFor(QLocale().uiLanguages());
    if (!page.isEmpty()) {
        text->setTextFormat(Qt::RichText);
        text->setText(page);
        // The page's links open only when they are the program's own help
        // addresses.
        connect(text, &QLabel::linkActivated, this, [](const QString& link) { OpenHelpAddress(link); });
    }
}

QString ConsentDialog::PageFor(const QStringList& uiLanguages)
{
    // The pages are Qt resources, so this call comes before the first ":/" path is opened.
    InitMainWindowResources();
    QStringList languages;
    for (const QString& language : uiLanguages) {
        if (language != QLatin1String("C") && language != QLatin1String("POSIX"))
            languages << language;
    }
    // English stands in only when no language was named. A list of languages that all lack a page
    // falls through the loop below and gives empty text.
    if (languages.isEmpty())
        languages << QStringLiteral("en-US");
    for (const QString& language : languages) {
        QFile file(QStringLiteral(":/analyticsDisclaimer_") + ProductIdentity::ToLanguageTag(language) +
                   QStringLiteral(".htm"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QTextStream in(&file);
        in.setCodec("UTF-8");
        QString page;
        // readLine drops the line end and nothing replaces it, so a space needed between two lines
        // must be in the page itself.
        while (!in.atEnd())
            page += in.readLine();
        return page;
    }
    return QString();
}

void RequestPermissionForAnalytics(QWidget* window, const ConsentRunner& runner, Analytics* reporter)
{
    QSettings settings;
    settings.beginGroup(PreferenceKeys::FilterDialogGroup);
    const QVariant answer = settings.value(PreferenceKeys::AnalyticsEnabled);
    // An invalid value means the question was never answered; a stored false is valid and ends
    // here without asking again.
    if (answer.isValid()) {
        if (!answer.toBool())
            return;
        Analytics::instance();
        if (!window)
            return;
        // The window's own timer: it goes with the window.
        auto* report = new QTimer(window);
        report->setObjectName(QStringLiteral("machineReportTimer"));
        report->setSingleShot(true);
        report->setTimerType(Qt::PreciseTimer);
        // The callback opens its own QSettings because the one above is gone when the timer fires.
        // With `window` as context, the callback cannot run after the window is destroyed.
        QObject::connect(report, &QTimer::timeout, window, [] {
            QSettings later;
            later.beginGroup(PreferenceKeys::FilterDialogGroup);
            SendMachineSpecs(*Analytics::instance(), later, QDateTime::currentDateTime());
        });
        report->start(300);
        return;
    }

    // The argument comes before the process's runner. Either one skips the platform checks below,
    // so a test can answer on the offscreen platform.
    ConsentRunner run = runner ? runner : ProcessConsentRunner();
    if (!run) {
        const QString platform = QGuiApplication::platformName();
        if (!MessageBoxSeam::IsInteractive() || platform == QLatin1String("offscreen") ||
            platform == QLatin1String("minimal"))
            return; // nobody can answer here; a later start asks
        run = [](ConsentDialog& dialog) { return dialog.exec(); };
    }
    // The dialog stays a child of the window until the window goes.
    const QPointer<QWidget> owner(window);
    // Both pointers turn null when their object is destroyed, which is how the code after run()
    // learns that the window went. A plain pointer would dangle there.
    const QPointer<ConsentDialog> dialog = new ConsentDialog(window);
    const int result = run(*dialog);
    // The window went while the question was open (its session was ended
    // from elsewhere) and took the dialog along; exec() then answers
    // "rejected", but the user declined nothing.
    if (!owner || !dialog)
        return;
    if (result == QDialog::Accepted) {
        // Sending starts with the next start of the program.
        settings.setValue(PreferenceKeys::AnalyticsEnabled, true);
    } else {
        (reporter ? reporter : Analytics::instance())->disableAndPurge();
        settings.setValue(PreferenceKeys::AnalyticsEnabled, false);
    }
}

bool MachineReportDue(const QVariant& lastSent, const QDateTime& now)
{
    if (!lastSent.isValid())
        return true;
    const QDateTime last = lastSent.toDateTime();
    if (!last.isValid() || last > now)
        return true;
    // Calendar months, not a count of days: a report of 15 January, 10:00 becomes due just after
    // 15 July, 10:00. At exactly that moment it is not yet due.
    return last.addMonths(6) < now;
}

QString MachineMemoryText(const QString& systemRoot)
{
    const QString total = FieldValue(SystemFileLines(Under(systemRoot, "/proc/meminfo")), QStringLiteral("MemTotal"));
    bool ok = false;
    // "16303428 kB" is cut at the first space. An empty or malformed value leaves `ok` false and
    // goes on to the fallback.
    const qulonglong kib = total.section(QLatin1Char(' '), 0, 0).toULongLong(&ok);
    if (ok && kib > 0)
        return GibibytesText(static_cast<double>(kib) * 1024.0);
    // The fallback asks the running kernel, so it is limited to the real root. A fixture tree
    // without meminfo gives empty text instead of the test computer's memory.
    if (QDir(systemRoot).canonicalPath() == QLatin1String("/")) {
        struct sysinfo info {};
        // totalram counts units of mem_unit bytes. Converting to double before multiplying avoids
        // overflow where unsigned long has 32 bits.
        if (::sysinfo(&info) == 0 && info.totalram > 0)
            return GibibytesText(static_cast<double>(info.totalram) * info.mem_unit);
    }
    return QString();
}

QString MachineProcessorName(const QString& systemRoot)
{
    const QStringList lines = SystemFileLines(Under(systemRoot, "/proc/cpuinfo"));
    // The key varies with the processor architecture. Keys are tried in this order over the whole
    // file, so an earlier key wins wherever its line stands. "Model" does not match the numeric
    // "model" line of x86.
    for (const char* key : {"model name", "Model", "Hardware", "cpu model"}) {
        const QString name = FieldValue(lines, QLatin1String(key));
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

QString MachineGraphicsText(const QString& systemRoot)
{
    QDir devices(Under(systemRoot, "/sys/bus/pci/devices"));
    QString text;
    // Entries are named by PCI address, such as 0000:01:00.0, so sorting by name keeps the order
    // the same from run to run.
    const QStringList names = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString folder = devices.filePath(name);
        // The file holds text like "0x030000". An unreadable one gives an empty string here and
        // the device is passed over.
        const QString pciClass = SystemFileLines(folder + QStringLiteral("/class")).value(0).trimmed();
        // Class 0x03: display controllers (VGA, XGA, 3D, other).
        if (!pciClass.startsWith(QLatin1String("0x03")))
            continue;
        // "0x1234" becomes "1234", the form PciName compares with. If no list names the vendor,
        // the caption is made from the two ids, as in "PCI 1234:5678".
        const QString vendor = SystemFileLines(folder + QStringLiteral("/vendor")).value(0).trimmed().mid(2).toLower();
        const QString device = SystemFileLines(folder + QStringLiteral("/device")).value(0).trimmed().mid(2).toLower();
        QString caption = PciName(systemRoot, vendor, device);
        if (caption.isEmpty())
            caption = QStringLiteral("PCI %1:%2").arg(vendor, device);
        text += caption;
    }
    return text.isEmpty() ? QString::fromLatin1(kUnableToCapture) : text;
}

QString MachineOpenClText(const QString& systemRoot)
{
    // Only looked for: loading the library would run its code and every
    // vendor driver's.
    QDir vendors(Under(systemRoot, "/etc/OpenCL/vendors"));
    if (!vendors.entryList({QStringLiteral("*.icd")}, QDir::Files).isEmpty())
        return QStringLiteral("YES");
    QStringList folders;
    for (const char* lib : {"/usr/lib", "/usr/lib64", "/lib", "/lib64", "/usr/local/lib"}) {
        const QString folder = Under(systemRoot, lib);
        folders << folder;
        // Debian's multiarch folders: /usr/lib/x86_64-linux-gnu and the like.
        for (const QString& sub : QDir(folder).entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs))
            folders << folder + QLatin1Char('/') + sub;
    }
    for (const QString& folder : folders) {
        // The pattern also matches versioned names such as libOpenCL.so.1. QDir::System makes the
        // listing include links whose target is missing, so these count as installed too.
        if (!QDir(folder).entryList({QStringLiteral("libOpenCL.so*")}, QDir::Files | QDir::System).isEmpty())
            return QStringLiteral("YES");
    }
    return QStringLiteral("NO");
}

QString MachineSystemVersion(const QString& systemRoot)
{
    // The file under /etc goes first; the one under /usr/lib is read when the first gives no
    // usable name.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        for (const QString& line : SystemFileLines(Under(systemRoot, file))) {
            if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
                continue;
            // 12 is the length of "PRETTY_NAME=". Quotes are removed only as a matching pair, and
            // the size check keeps a lone quote character from counting as both ends. An empty
            // name is skipped and the search goes on.
            QString value = line.mid(12).trimmed();
            if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
                value.endsWith(value.at(0)))
                value = value.mid(1, value.size() - 2);
            if (!value.isEmpty())
                return value;
        }
    }
    return QStringLiteral("Unknown");
}

bool SendMachineSpecs(UsageReport& report, QSettings& settings, const QDateTime& now, const MachineFacts& facts)
{
    if (!MachineReportDue(settings.value(QLatin1String(kLastSentKey)), now))
        return false;
    // Whatever is pending becomes a report of its own.
    report.writeReport();
    // Stored before the facts are gathered, so a run that breaks off midway does not repeat the
    // report at the next start.
    settings.setValue(QLatin1String(kLastSentKey), now);

    const QString group = QLatin1String(kReportGroup);
    const QString root = facts.systemRoot;
    auto add = [&](const QString& key, const QString& value) { report.addEntry(group, key, value); };
    add(QStringLiteral("OS"), QStringLiteral("Linux"));
    const QString ram = MachineMemoryText(root);
    // Unknown memory or processor leaves its entry out, whereas the graphics, system and OpenCL
    // readers return a text in every case.
    if (!ram.isEmpty())
        add(QStringLiteral("RAM"), ram);
    const QString cpu = MachineProcessorName(root);
    if (!cpu.isEmpty())
        add(QStringLiteral("CPU"), cpu);
    add(QStringLiteral("GPU"), MachineGraphicsText(root));
    add(QStringLiteral("Windows Version"), MachineSystemVersion(root));
    add(QStringLiteral("OpenCL Available"), MachineOpenClText(root));
    // The word size of this build, not of the processor: a 32-bit build on a 64-bit system reports
    // "32".
    add(QStringLiteral("Architecture"), QString::number(QSysInfo::WordSize));

    QStringList screens = facts.screens;
    // Screens can be asked for only when the application object is a GUI one. Under a plain
    // QCoreApplication the list stays empty and the count below is "0".
    if (screens.isEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* screen : QGuiApplication::screens())
            screens << QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height());
    }
    for (int i = 0; i < screens.size(); ++i)
        add(QStringLiteral("Screen_%1").arg(i), screens[i]);
    // Counts logical processors: eight cores with two threads each normally give "16".
    add(QStringLiteral("NumberOfCores"), QString::number(QThread::idealThreadCount()));
    add(QStringLiteral("NumberOfScreens"), QString::number(screens.size()));
    add(QStringLiteral("Locale"), ProductIdentity::UiLanguageTag());
    report.writeReport();
    return true;
}

} // namespace didora
