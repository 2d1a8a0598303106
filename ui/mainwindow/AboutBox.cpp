/*
 * Builds a dialog that is closed by clicking it, and the texts it shows. A left click can arrive
 * by two routes: a label consumes its own mouse events and emits a signal wired to accept(), while
 * a click between the labels reaches the dialog's own handlers. Both routes need the press and the
 * release, each keeping its own flag. The text functions are static and need no box.
 */
#include "ui/mainwindow/AboutBox.h"

#include "effects/framework/appcore/BaseGraphicsApplication.h"
#include "effects/framework/parameters/ProductIdentity.h"
#include "ui/controls/UiIcons.h"
#include "ui/mainwindow/MainWindowResources.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSysInfo>
#include <QVBoxLayout>

namespace didora {

AboutBoxLabel::AboutBoxLabel() : QLabel(nullptr)
{
}

AboutBoxLabel::AboutBoxLabel(const QString& text) : QLabel(text, nullptr)
{
}

void AboutBoxLabel::mousePressEvent(QMouseEvent* event)
{
    // The base class is not called and the event stays accepted, so the dialog underneath does not
    // see presses made on a label.
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void AboutBoxLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The release reaches the label that saw the press wherever the pointer
    // is by then (the mouse is grabbed while a button is down).
    if (event->button() == Qt::LeftButton && pressed) {
        // Cleared before the signal, since the connected slot may close the box.
        pressed = false;
        emit clicked();
    }
}

QString AboutBox::VersionLine()
{
    // The platform and the build kind of this binary.
    const QString arch = QSysInfo::buildCpuArchitecture();
    // x86_64 becomes " x64"; another architecture is shown under Qt's own name, such as " arm64".
    const QString platform = arch == QLatin1String("x86_64") ? tr(" x64") : QLatin1Char(' ') + arch;
#ifdef NDEBUG
    const QString kind = tr(" Release");
#else
    const QString kind = tr(" Debug");
#endif
    // The bold tag opens inside the translated text and closes outside it, so a translation has to
    // keep the opening tag.
    return tr("Product Version: <b>") + ProductVersionString() + platform + kind + QStringLiteral("</b>");
}

QString AboutBox::QtLine()
{
    // qVersion() answers at run time, unlike the version macro fixed at compile time.
    return tr("Qt Version: <b>%1</b>").arg(QString::fromLatin1(qVersion()));
}

QString AboutBox::CreditsText()
{
    InitMainWindowResources();
    QFile file(QStringLiteral("AppData:AboutBox/Credits.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The same QFile can be given another name because the first open failed and left it
        // closed.
        file.setFileName(QStringLiteral(":/credits.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
    }
    // A credits file is a few lines; more than this is not credits.
    QByteArray bytes = file.read(1 << 16);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(bytes);
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral("QLabel { padding: 0 0 0 0; }"));
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About %1").arg(ProductIdentity::ProductDisplayName()));

    auto* column = new QVBoxLayout;
    column->setSpacing(2);

    productLogo = new AboutBoxLabel;
    productLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    productLogo->setPixmap(UiPixmap(QStringLiteral("product-logo")));
    column->addWidget(productLogo, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto* version = new AboutBoxLabel(VersionLine());
    column->addWidget(version);
    auto* qtLine = new AboutBoxLabel(QtLine());
    column->addWidget(qtLine);
    auto* credits = new AboutBoxLabel(CreditsText());
    credits->setAlignment(Qt::AlignHCenter);
    column->addWidget(credits, 0, Qt::AlignHCenter);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    companyLogo = new AboutBoxLabel;
    companyLogo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    companyLogo->setPixmap(UiPixmap(QStringLiteral("company-logo")));
    bottom->addWidget(companyLogo);
    auto* notice = new AboutBoxLabel(BaseGraphicsApplication::CopyrightText());
    notice->setWordWrap(true);
    notice->setMargin(20);
    bottom->addWidget(notice, 0, Qt::AlignBottom);
    column->addLayout(bottom);

    for (AboutBoxLabel* label : {productLogo, version, qtLine, credits, companyLogo, notice})
        connect(label, &AboutBoxLabel::clicked, this, &QDialog::accept);

    // The dialog follows the layout's size hint and cannot be resized, so longer credits make a
    // larger box.
    column->setSizeConstraint(QLayout::SetFixedSize);
    setSizeGripEnabled(false);
    // The labels were created without a parent; installing the layout makes them children of the
    // dialog, which then frees them.
    setLayout(column);
}

void AboutBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void AboutBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed) {
        // accept() hides the box and ends exec() but does not destroy it, so the flag can still be
        // written afterwards.
        accept();
        pressed = false;
    }
}

} // namespace didora
