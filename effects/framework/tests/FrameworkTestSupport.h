#pragma once
// Helpers shared by the framework tests.

#include "image/qt/MessageBoxSeam.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <clocale>
#include <cstdint>
#include <ostream>
#include <string>

// Readable values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}

namespace didora::testing {

/// A code not used before in this process (for tests of process-wide tables
/// that never forget an entry, so that repeated runs start clean).
inline int32_t FreshCode()
{
    static uint32_t next = 0x58580000u; // 'XX' followed by a counter
    return static_cast<int32_t>(++next);
}

/// A four-character code from a run-time text of four characters.
inline int32_t Code(const char* s)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(s[i]);
    return static_cast<int32_t>(v);
}

/// Sets (or, with a null value, removes) an environment variable for a scope.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

/// Answers message boxes with OK and keeps them, for the life of the object.
class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        m_previous = MessageBoxSeam::SetAnswerer([this](const MessageBoxRequest& r) {
            requests.append(r);
            return int(QMessageBox::Ok);
        });
    }
    ~MessageBoxRecorder() { MessageBoxSeam::SetAnswerer(m_previous); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    QList<MessageBoxRequest> requests;

private:
    MessageBoxSeam::Answerer m_previous;
};

/// Switches Qt's default locale to German and, when the machine has one, the
/// C library's locale to a comma-decimal one; restores both on destruction.
class ScopedCommaLocale {
public:
    ScopedCommaLocale() : m_qtLocale(QLocale())
    {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        m_cLocale = previous ? previous : "C";
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name)) {
                m_cChanged = true;
                break;
            }
        }
    }
    ~ScopedCommaLocale()
    {
        QLocale::setDefault(m_qtLocale);
        std::setlocale(LC_ALL, m_cLocale.c_str());
    }
    /// True when the C library's decimal point is now a comma.
    bool CLocaleChanged() const { return m_cChanged; }

private:
    QLocale m_qtLocale;
    std::string m_cLocale;
    bool m_cChanged = false;
};

} // namespace didora::testing
