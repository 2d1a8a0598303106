/*
 * Sets up the Qt application object with the product's names, folders, style sheet, translations
 * and warning box, and undoes the global registrations when it goes. Order matters in the
 * constructor: the "AppData" search path must exist before the style sheet and translations are
 * loaded through it. The remaining methods supply defaults for the main window and static texts,
 * icon and warning box that need no instance to be called on.
 */
#include "effects/framework/appcore/BaseGraphicsApplication.h"

#include "image/qt/AssertionReceiver.h"
#include "image/qt/MessageBoxSeam.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPixmap>

#include <utility>

namespace didora {

BaseGraphicsApplication::BaseGraphicsApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(MakerName());
    setOrganizationDomain(OrganizationDomain());
    setApplicationName(ProductFolderName());
    // The reporter in place before is kept, so the destructor can put it back.
    m_previousWarningReporter = SetUserWarningReporter(&BaseGraphicsApplication::ShowUserWarningBox);

    QDir::setSearchPaths(QStringLiteral("AppData"), QStringList() << AppDataSearchPath());
    QDir::setSearchPaths(QStringLiteral("UserData"), UserDataSearchPaths());

    initApplicationStyle();

    // Tries the system's UI languages in turn, from specific to general, such as a "_de_DE" ending
    // before "_de". Without a match no translator is installed.
    if (m_productTranslator.load(QLocale::system(), ProductFolderName(), QStringLiteral("_"),
                                 QStringLiteral("AppData:/")))
        installTranslator(&m_productTranslator);
    if (m_qtTranslator.load(QLocale::system(), QStringLiteral("qt"), QStringLiteral("_"), QStringLiteral("AppData:/")))
        installTranslator(&m_qtTranslator);
}

BaseGraphicsApplication::~BaseGraphicsApplication()
{
    // Both are members, so they are taken out of Qt's list before they are destroyed. Removing one
    // that was never installed has no effect.
    removeTranslator(&m_qtTranslator);
    removeTranslator(&m_productTranslator);
    SetUserWarningReporter(std::move(m_previousWarningReporter));
}

Qt::WindowFlags BaseGraphicsApplication::MainWindowFlags()
{
    // CustomizeWindowHint turns off the default title bar hints, so only those named here appear:
    // 0x1000 + 0x8000 + 0x2000000 + 0x8000000 = 0xA009000.
    return Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
}

boost::shared_ptr<FilterWindow> BaseGraphicsApplication::CreateMainWindow(QWidget* parent, bool plain)
{
    Q_UNUSED(parent);
    Q_UNUSED(plain);
    return boost::shared_ptr<FilterWindow>();
}

QStringList BaseGraphicsApplication::SupportedSuffixes()
{
    return QStringList() << QStringLiteral("jpg") << QStringLiteral("jpeg") << QStringLiteral("tif")
                         << QStringLiteral("tiff");
}

void BaseGraphicsApplication::initApplicationStyle()
{
    // The first file that opens wins, so a style sheet in the shared data folder takes precedence
    // over the compiled one.
    for (const QString& name : {QStringLiteral("AppData:styles/gray.txt"), QStringLiteral(":styles/gray.txt")}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            setStyleSheet(QString::fromUtf8(file.readAll()));
            return;
        }
    }
}

void BaseGraphicsApplication::KWAssertFailed(const QString& fileName, unsigned int lineNumber, const QString& function,
                                             void* result)
{
    AssertionReceiver::AssertFailed(fileName, lineNumber, function, result);
}

QString BaseGraphicsApplication::CopyrightText()
{
    QString legal = QStringLiteral("Copyright (c) 2024 Dodedida Software Ltd. All rights reserved.");
    legal.replace(QStringLiteral("(c)"), QString(QChar(0x00A9)));
    // The markers are numbered, so a translation may reorder them; %3 is the product and %2 the
    // company although %3 comes first in the text.
    return tr("%1\n\n%3 is a trademark of %2. All other trademarks are the property of their respective owners.")
        .arg(legal, QStringLiteral("Dodedida Software Ltd"), QStringLiteral("Didora"));
}

QString BaseGraphicsApplication::HelpUrl()
{
    return tr("https://www.dodedida.com/didora7/help/");
}

void BaseGraphicsApplication::ShowUserWarningBox(const UserWarning& warning)
{
    MessageBoxRequest box;
    box.title = warning.title;
    box.text = warning.text;
    box.icon = QMessageBox::Warning;
    box.buttons = QMessageBox::Ok;
    box.defaultButton = QMessageBox::NoButton;
    MessageBoxSeam::Show(box);
}

QIcon BaseGraphicsApplication::WindowIcon()
{
    // Pixmaps need a GUI application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QIcon();
    QIcon icon(QPixmap(QStringLiteral(":/icons/app_128.png")));
    // Each image is added as another size of the same icon, and Qt picks a fitting one when
    // drawing.
    for (const char* name : {":/icons/app_48.png", ":/icons/app_24.png", ":/icons/app_16.png"})
        icon.addPixmap(QPixmap(QString::fromLatin1(name)), QIcon::Normal, QIcon::Off);
    return icon;
}

} // namespace didora
