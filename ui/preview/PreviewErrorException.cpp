/*
 * Turns a result code into the translated text of the preview's message box, and an exception
 * being handled back into the code to report.
 */
#include "ui/preview/PreviewErrorException.h"

#include "effects/framework/core/RenderException.h"

#include <QCoreApplication>

#include <new>

namespace didora {

PreviewErrorException::PreviewErrorException(KWResult code) : m_code(code)
{
    switch (code.Code()) {
    case KWResult::Failed:
        message = QCoreApplication::translate(
            "QObject", "A general error occurred during previewing.  Restarting the application may fix the problem.");
        break;
    case KWResult::OutOfMemory:
        message = QCoreApplication::translate(
            "QObject", "The filter ran out of available memory while rendering the preview image.");
        break;
    default:
        break;
    }
}

const char* PreviewErrorException::what() const noexcept
{
    return "preview error";
}

KWResult CurrentPreviewFailure()
{
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type; with
        // none active this ends in std::terminate.
        throw;
    } catch (const PreviewErrorException& e) {
        // The text decides: an error made from code 1 has none and counts as Done, so callers
        // testing for Done stay silent.
        return e.message.isEmpty() ? KWResult(KWResult::Done) : e.Code();
    } catch (const std::bad_alloc&) {
        return KWResult::OutOfMemory;
    } catch (const RenderAbortException&) {
        return KWResult::Done;
    } catch (...) {
        return KWResult::Failed;
    }
}

void RegisterPreviewErrorMetaType()
{
    static const int id = qRegisterMetaType<PreviewErrorException>("PreviewErrorException");
    (void)id;
}

} // namespace didora
