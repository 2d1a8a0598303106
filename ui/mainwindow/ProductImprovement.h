#pragma once
// The product-improvement program as the main window sees it: the consent
// dialog that asks once whether anonymous usage statistics may be kept, and
// the machine report added to them at most every six months while the answer
// is yes. Collecting, storing and sending is the usage-statistics reporter's
// work (Analytics); nothing here sends anything.
//
// The machine report describes this computer through files the system
// publishes: memory from <root>/proc/meminfo (sysinfo() for the running
// system when that cannot be read), the processor from <root>/proc/cpuinfo,
// graphics adapters from the display-class PCI devices under
// <root>/sys/bus/pci/devices (named from the PCI id list where one is
// installed), OpenCL from the presence of its loader library or of a vendor
// file under <root>/etc/OpenCL/vendors (nothing is loaded), and the system's
// name from <root>/etc/os-release. The program reads the running system
// (root "/"); tests give fixture trees.
//
// UI thread only.

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QLabel;
class QPushButton;
class QSettings;
class QWidget;

namespace didora {

class Analytics;
class UsageReport;

/// The consent dialog: a fixed 400 x 300 window with a title bar but no close
/// button, the consent page and the buttons "Accept" and "Decline". Escape
/// and the close key do nothing: only the two buttons end it.
class ConsentDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConsentDialog(QWidget* parent);

    /// The consent page for the first of `uiLanguages` (as QLocale names
    /// them, most preferred first) that has one, lines joined; empty text
    /// when none has. A list that names no language at all (empty, or the
    /// C/POSIX locale) gets the program's own, English.
    static QString PageFor(const QStringList& uiLanguages);

    QLabel* Text() const { return text; }
    QPushButton* AcceptButton() const { return acceptButton; }
    QPushButton* DeclineButton() const { return declineButton; }

private:
    QLabel* text;
    QPushButton* acceptButton;
    QPushButton* declineButton;
};

/// Runs a consent dialog and returns its result (QDialog::Accepted or
/// Rejected); the program's runner is exec().
using ConsentRunner = std::function<int(ConsentDialog&)>;

/// Sets the runner of the process's consent question (the one every main
/// window asks; tests answer it here) and returns the one it replaces. An
/// empty runner restores exec().
ConsentRunner SetConsentRunner(ConsentRunner runner);

/// The window's consent step, shortly after it was built: with the answer
/// stored as yes, schedules the machine report (300 ms, on a single-shot
/// timer of `window` named "machineReportTimer"); with
/// no, nothing; without an answer, asks with a dialog parented to `window`
/// and stores the answer (Decline also has `reporter`, by default the
/// process's, purge its waiting reports). Without `runner`, the process's
/// runner (SetConsentRunner) asks; without that, the dialog is run with
/// exec(), and only where a user can answer it (not on the offscreen or
/// minimal platforms, not without a window): otherwise the question waits
/// for a later start. A window that goes while the question is open (the
/// session ended from elsewhere) takes the dialog with it: that is no answer,
/// nothing is stored or purged, and a later start asks again.
void RequestPermissionForAnalytics(QWidget* window, const ConsentRunner& runner = ConsentRunner(),
                                   Analytics* reporter = nullptr);

/// Whether a machine report is due: never made (no stored time), or made
/// more than six calendar months before `now`. A stored time that cannot be
/// read as a date and time, or lies after `now` (a clock that was wrong),
/// counts as never made.
bool MachineReportDue(const QVariant& lastSent, const QDateTime& now);

/// Where the machine report reads the computer's description, and the
/// screens it lists (logical pixels).
struct MachineFacts {
    QString systemRoot = QStringLiteral("/");
    QStringList screens; ///< "<width>x<height>" each; empty: the application's screens
};

/// Makes the machine report when it is due: files what is pending as its own
/// report, stores `now` as "LastTimeMachineSpecsSent" in `settings` (opened
/// in the group "FilterDialog"), adds the "PCSpecs" entries and files them
/// as one report. True when a report was made.
bool SendMachineSpecs(UsageReport& report, QSettings& settings, const QDateTime& now,
                      const MachineFacts& facts = MachineFacts());

// The readers of the report, each over a system root.

/// Whole gibibytes of memory as the report gives them ("16"); empty when
/// unknown.
QString MachineMemoryText(const QString& systemRoot);
/// The processor's name; empty when unknown.
QString MachineProcessorName(const QString& systemRoot);
/// The names of the display-class PCI devices, in device address order,
/// joined with nothing between them; "UnableToCapture" when there is none.
QString MachineGraphicsText(const QString& systemRoot);
/// "YES" when an OpenCL loader or vendor file is installed, else "NO".
QString MachineOpenClText(const QString& systemRoot);
/// The running system's name and version ("Debian GNU/Linux 12 (bookworm)").
QString MachineSystemVersion(const QString& systemRoot);

} // namespace didora
