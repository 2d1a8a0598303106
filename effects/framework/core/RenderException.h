#pragma once
// Failures inside rendering. Thrown by value, caught by reference at the task
// boundary (ProcessTask) and turned into KWResult codes; they carry no text
// and are never shown to the user.

#include <exception>

namespace didora {

/// A render failure (KWResult -1 at the task boundary).
class RenderException : public std::exception {
public:
    const char* what() const noexcept override { return "render failure"; }
};

/// The render was cancelled (KWResult 1 at the task boundary).
class RenderAbortException : public RenderException {
public:
    const char* what() const noexcept override { return "render cancelled"; }
};

} // namespace didora
