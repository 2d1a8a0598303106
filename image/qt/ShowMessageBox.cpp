/*
 * Turns two UTF-8 strings into a one-button request and runs it through MessageBoxSeam::Show,
 * ignoring the returned button.
 */
#include "image/qt/ShowMessageBox.h"

#include "image/qt/MessageBoxSeam.h"

namespace didora {

void ShowMessageBox(const std::string& titleUtf8, const std::string& textUtf8, QWidget* parent)
{
    MessageBoxRequest request;
    // The explicit size keeps any text after an embedded NUL.
    request.title = QString::fromUtf8(titleUtf8.data(), static_cast<int>(titleUtf8.size()));
    request.text = QString::fromUtf8(textUtf8.data(), static_cast<int>(textUtf8.size()));
    request.icon = QMessageBox::NoIcon;
    request.buttons = QMessageBox::Ok;
    request.defaultButton = QMessageBox::Ok;
    request.parent = parent;
    MessageBoxSeam::Show(request);
}

} // namespace didora
