#pragma once
// Things the user interface and the folder code make from stored preferences.
// UI thread only for the brush and style sheets; the settings store is opened
// per call.

#include "effects/framework/parameters/ProductIdentity.h" // UserFolderSetting

#include <QBrush>
#include <QString>

namespace didora {

/// Replaces `brush` with the preview background the preferences choose
/// ("FilterDialog"/"Preview Matte"): 0 a checkerboard texture of the two
/// checkerboard colours with squares of "Preview Checkerboard Size" pixels
/// (colour 1 top left and bottom right), 1 black, 2 gray (160, 160, 164),
/// 3 white, 4 "Custom Matte Color". Any other style leaves `brush` unchanged.
/// The square size is capped at the largest the preferences dialog offers;
/// a size of 0 or less gives an empty tile.
void MakePreviewBackgroundBrush(QBrush& brush);

/// "%1 { font-size:%2pt; %3}": the selector, pixels x 0.75 in general format
/// with up to six significant digits (locale-independent), the extra declarations.
QString MakeFontStyleSheet(const QString& selector, int pixels, const QString& extraDeclarations);

} // namespace didora
