#pragma once
// The application object of the program (part of the application core, above
// the effect framework).
//
// It answers the product's identity and folders as ProductIdentity does
// (those statics need no application object). An instance (one per process,
// made by `main` on its stack) is the QApplication: it gives the program its
// identity towards Qt, registers the folder search paths "AppData" (shared
// data) and "UserData" (the user folder, then the per-user application-data
// folder), loads the style sheet and the translations, and shows the
// framework's user warnings as boxes. Instance operations run on the UI
// thread.

#include "effects/framework/UserWarning.h"
#include "effects/framework/parameters/ProductIdentity.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <boost/shared_ptr.hpp>

class QWidget;

namespace didora {

class FilterWindow;

class BaseGraphicsApplication : public QApplication, public ProductIdentity {
    Q_OBJECT
public:
    /// Builds the QApplication from the arguments (`argc` must outlive the
    /// object), sets the organisation name, domain and application name (which
    /// also name the settings store), registers the "AppData" and "UserData"
    /// search paths, loads the style sheet and installs the product's and Qt's
    /// translations for the system's UI languages when files for them exist
    /// in "AppData:/" (otherwise the texts stay English). Installs
    /// ShowUserWarningBox as the framework's user-warning reporter.
    BaseGraphicsApplication(int& argc, char** argv);
    /// Removes the translators and the warning reporter (the one before it
    /// comes back), then the QApplication goes.
    ~BaseGraphicsApplication() override;

    /// Title bar with maximise and close buttons, no minimise button
    /// (0xA009000).
    virtual Qt::WindowFlags MainWindowFlags();
    /// A new main window with `parent` as its parent: the effect dialog, or a
    /// plain window when `plain` is set. An empty pointer when this program
    /// has no main window to offer; the standalone application overrides it.
    virtual boost::shared_ptr<FilterWindow> CreateMainWindow(QWidget* parent, bool plain);
    /// The file suffixes the program opens, lower case without the dot:
    /// "jpg", "jpeg", "tif", "tiff". Callers lower-case a file's suffix first.
    virtual QStringList SupportedSuffixes();

    /// The about box's legal notice and trademark paragraph (translated).
    static QString CopyrightText();
    /// The address of the product's online documentation (translated).
    static QString HelpUrl();
    /// The program's icon from the compiled icon images (128, 48, 24 and 16
    /// pixels); an icon without images when they are not compiled in.
    static QIcon WindowIcon();
    /// A user warning as a message box through the message-box seam: warning
    /// icon, the warning's title and text, OK, no default button.
    static void ShowUserWarningBox(const UserWarning& warning);

public slots:
    /// (Re)loads the style sheet: "AppData:styles/gray.txt" when it opens,
    /// else ":styles/gray.txt" from the compiled resources (UTF-8); when
    /// neither opens the style sheet stays as it is.
    void initApplicationStyle();
    /// Shows a failed assertion reported by a worker thread (invoked on the
    /// UI thread with a blocking queued call); `result` is an int* or null.
    void KWAssertFailed(const QString& fileName, unsigned int lineNumber, const QString& function, void* result);

private:
    QTranslator m_productTranslator;
    QTranslator m_qtTranslator;
    UserWarningReporter m_previousWarningReporter;
};

} // namespace didora
