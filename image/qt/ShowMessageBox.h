#pragma once
// A plain message box for start-up errors and similar notices.

#include <string>

class QWidget;

namespace didora {

/// Shows `text` with `title` and a single OK button, owned by `parent` (none
/// when null); both texts are UTF-8. Returns when the box is closed. Goes
/// through MessageBoxSeam, so without a window the text goes to stderr.
void ShowMessageBox(const std::string& titleUtf8, const std::string& textUtf8, QWidget* parent = nullptr);

} // namespace didora
