#pragma once
// The user-interface end of assertions that fail on worker threads.
//
// A worker's QtAssertionDialog hands its question to the UI thread by calling
// the slot KWAssertFailed(QString, uint, QString, void*) there. The slot is
// looked up on the registered receiver, else on the application object, else
// AssertionReceiver::AssertFailed is used. The application may register an
// AssertionReceiver (or a subclass) of its own.

#include <QObject>
#include <QString>

namespace didora {

class AssertionReceiver : public QObject {
    Q_OBJECT
public:
    explicit AssertionReceiver(QObject* parent = nullptr);

    /// Creates the AssertionHandler if missing and reports to it with the file
    /// and function as local 8-bit strings; `result` (an int*, may be null)
    /// receives the answer of the dialog handler.
    static void AssertFailed(const QString& file, unsigned int line, const QString& function, void* result);

    /// Makes `receiver` (an object with the slot, living on the UI thread) the
    /// target of worker hand-offs; null returns to the default lookup. The
    /// receiver must outlive its registration.
    static void Register(QObject* receiver);
    /// The registered receiver, or null.
    static QObject* Registered();

public slots:
    virtual void KWAssertFailed(const QString& file, unsigned int line, const QString& function, void* result);
};

} // namespace didora
