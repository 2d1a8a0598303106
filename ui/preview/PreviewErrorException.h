#pragma once
// The error a preview pass reports to the user. It travels by value in the
// preview's signals and carries only the text of the message box; the code
// it was made from decides the text.

#include "image/core/KWResult.h"

#include <QMetaType>
#include <QString>

#include <exception>

namespace didora {

class PreviewErrorException : public std::exception {
public:
    /// -1: the general preview failure; -108: out of memory; any other code
    /// (0 and 1 among them) an empty message. Texts translated in the
    /// context "QObject".
    explicit PreviewErrorException(KWResult code = KWResult::Failed);

    /// The std::exception text, not the message.
    const char* what() const noexcept override;

    /// The code the error was made from.
    KWResult Code() const { return m_code; }

    /// The message box text; implicitly shared between copies.
    QString message;

private:
    KWResult m_code;
};

/// What the user is told of an exception that left preview code running on
/// the UI thread (a host read, an allocation, setting up a pass): the code of
/// a PreviewErrorException, -108 for out of memory, 0 (nothing to tell) for a
/// cancelled read, -1 for any other failure. Call inside a catch block.
KWResult CurrentPreviewFailure();

/// Registers the type for queued signal connections (once per process).
void RegisterPreviewErrorMetaType();

} // namespace didora

Q_DECLARE_METATYPE(didora::PreviewErrorException)
