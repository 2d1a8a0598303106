/*
 * Keeps the help addresses in one table and lets an address through to the browser only after two
 * checks, an exact match with a table row and then a strict parse. OpenHelpTopic goes through
 * OpenHelpAddress as well, so both share these checks and the replaceable opener; it only adds the
 * warning box when the result is false.
 */
#include "ui/mainwindow/HelpLinks.h"

#include "effects/framework/parameters/ProductIdentity.h"
#include "image/qt/MessageBoxSeam.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace didora {
namespace {

struct HelpEntry {
    HelpTopic topic;
    const char* address;
};

// HelpAddress falls back to the first row, so the table must never be empty, and a topic added
// without a row opens the overview page.
constexpr HelpEntry kHelpTable[] = {
    {HelpTopic::Overview, "https://www.dodedida.com/didora7/help/"},
    {HelpTopic::UserFolder, "https://www.dodedida.com/didora7/help/user-folder"},
    {HelpTopic::ProductImprovement, "https://www.dodedida.com/privacy/product-improvement"},
};

// The function object is built on first use, so SetHelpOpener can be called at any time; the
// reference lets it assign a new one.
std::function<bool(const QUrl&)>& Opener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

QString HelpAddress(HelpTopic topic)
{
    for (const HelpEntry& e : kHelpTable) {
        if (e.topic == topic)
            return QString::fromLatin1(e.address);
    }
    return QString::fromLatin1(kHelpTable[0].address);
}

QStringList HelpAddresses()
{
    QStringList all;
    for (const HelpEntry& e : kHelpTable)
        all << QString::fromLatin1(e.address);
    return all;
}

QUrl BrowsableUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QUrl();
    return url;
}

bool OpenHelpAddress(const QString& address)
{
    // The text must match exactly: the overview address without its closing slash is refused.
    if (!HelpAddresses().contains(address))
        return false;
    const QUrl url = BrowsableUrl(address);
    if (url.isEmpty())
        return false;
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}

bool OpenHelpTopic(HelpTopic topic, QWidget* parent)
{
    const QString address = HelpAddress(topic);
    if (OpenHelpAddress(address))
        return true;
    MessageBoxRequest box;
    box.title = ProductIdentity::ProductDisplayName();
    box.text = QCoreApplication::translate("FilterWindow", "Unable to open '%1'.").arg(address);
    box.icon = QMessageBox::Warning;
    box.buttons = QMessageBox::Ok;
    box.defaultButton = QMessageBox::NoButton;
    box.parent = parent;
    MessageBoxSeam::Show(box);
    return false;
}

void SetHelpOpener(std::function<bool(const QUrl&)> opener)
{
    Opener() = std::move(opener);
}

} // namespace didora
