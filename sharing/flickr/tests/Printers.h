/*
 * Lets GoogleTest show QString and QByteArray values as quoted text when an expectation on them
 * fails.
 */
#pragma once
// Readable failure messages for Qt's strings.

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}
