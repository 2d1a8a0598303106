#pragma once
// The messaging library's exception for failures of shared memory and of the
// cross-process conditions. Mutex failures and failures of the link itself
// (broken link, silent or vanished peer, unexpected answer) are
// std::runtime_error with fixed texts.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace didora {

class InterProcessException : public std::exception {
public:
    explicit InterProcessException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& Message() const { return m_message; }

private:
    std::string m_message;
};

/// A shared object could not be created because another live object, maybe
/// of another user, has its name: the creator may try again under another.
class SharedNameTaken : public std::runtime_error {
public:
    explicit SharedNameTaken(const std::string& message) : std::runtime_error(message) {}
};

} // namespace didora
