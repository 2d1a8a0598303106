#pragma once
// The addresses of the program's online help pages, in one constant table,
// and the one way the main window and its dialogs open them.
//
// Every address is https and fixed in the program. An address is opened in
// the browser only when it is one of the table's and, parsed strictly, is an
// http or https URL with a host; anything else (a link inside a page, a text
// from elsewhere) is refused without opening anything.
//
// UI thread only.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace didora {

enum class HelpTopic {
    Overview,           ///< the program's online help ("Help" command)
    UserFolder,         ///< syncing user content through a shared user folder
    ProductImprovement, ///< what the usage statistics hold and who reads them
};

/// The address of `topic`.
QString HelpAddress(HelpTopic topic);

/// Every address of the table, in topic order.
QStringList HelpAddresses();

/// `text` parsed strictly: the URL when it is a valid absolute http or https
/// address with a host, else an empty URL.
QUrl BrowsableUrl(const QString& text);

/// Opens `address` in the browser when it passes the checks above; false
/// when it does not or the browser cannot be started.
bool OpenHelpAddress(const QString& address);

/// Opens the page of `topic`; when that fails, a warning box titled with the
/// product name says "Unable to open '<address>'." over `parent`.
bool OpenHelpTopic(HelpTopic topic, QWidget* parent);

/// Replaces the hand-off to the browser (tests); an empty function restores
/// QDesktopServices::openUrl.
void SetHelpOpener(std::function<bool(const QUrl&)> opener);

} // namespace didora
