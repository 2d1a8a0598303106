/*
 * Forwards failed assertions to the AssertionHandler and holds the one process-wide receiver that
 * worker threads look up, with a mutex around setting and reading it.
 */
#include "image/qt/AssertionReceiver.h"

#include "image/core/AssertionHandler.h"

#include <QPointer>

#include <mutex>

namespace didora {

namespace {

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

// A QPointer becomes null when its object is destroyed, so Registered then returns null, not a
// dangling address. Callers must hold RegistryMutex.
QPointer<QObject>& RegisteredSlot()
{
    static QPointer<QObject> receiver;
    return receiver;
}

} // namespace

AssertionReceiver::AssertionReceiver(QObject* parent) : QObject(parent) {}

void AssertionReceiver::AssertFailed(const QString& file, unsigned int line, const QString& function, void* result)
{
    // Named arrays keep the character data alive until Report returns.
    const QByteArray fileBytes = file.toLocal8Bit();
    const QByteArray functionBytes = function.toLocal8Bit();
    AssertionHandler::Instance().Report(fileBytes.constData(), static_cast<int>(line), functionBytes.constData(),
                                        static_cast<int*>(result));
}

void AssertionReceiver::KWAssertFailed(const QString& file, unsigned int line, const QString& function, void* result)
{
    AssertFailed(file, line, function, result);
}

void AssertionReceiver::Register(QObject* receiver)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    RegisteredSlot() = receiver;
}

QObject* AssertionReceiver::Registered()
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    return RegisteredSlot().data();
}

} // namespace didora
