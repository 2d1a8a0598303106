#pragma once
// Replaces a file only once its new content is complete: the content goes to
// a temporary file created exclusively (mode 0600) in the same folder, is
// flushed to disk and then renamed over the target in one step. A failure at
// any point leaves the target as it was and removes the temporary file.

#include <QString>

#include <functional>

class QIODevice;

namespace didora {

/// Writes the target through `write`, which gets the open temporary file and
/// returns false when it failed. True only when every step succeeded. A target
/// that is replaced keeps its permissions; a new file gets 0666 less the umask.
/// The folder of `path` must exist.
bool WriteFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

} // namespace didora
