#pragma once
// The generated icons and cursors as Qt resources: ":/icons/<name>.png" (and
// "<name>@2x.png"), drawn at build time by this folder's generator.

#include <QString>

namespace didora {

/// Registers the icon resources with Qt; safe to call any number of times
/// (only the first call registers). Needed before a style sheet or QIcon
/// names an icon file; UiIcon and the application's start call it.
void InitIconResources();

/// ":/icons/<name>.png".
QString IconResourcePath(const QString& name);

} // namespace didora
