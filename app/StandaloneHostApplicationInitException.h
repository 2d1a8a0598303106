#pragma once
// A failure to start the application. `main` shows its message and ends the
// program with -1.

#include <QString>

#include <exception>

namespace didora {

class StandaloneHostApplicationInitException : public std::exception {
public:
    explicit StandaloneHostApplicationInitException(const QString& message) : m_message(message) {}

    /// The text shown to the user.
    QString Message() const { return m_message; }

private:
    QString m_message;
};

} // namespace didora
