#pragma once
// The outcome of a render task, resize tile or pyramid job.

#include <cstdint>

namespace didora {

class KWResult {
public:
    enum : int32_t { Done = 0, Cancelled = 1, Failed = -1, OutOfMemory = -108 };

    KWResult() = default;
    KWResult(int32_t code) : m_code(code) {}

    /// Any integer code as a result: 0, 1, -1 and -108 stay; -12100 (out of
    /// memory) gives -108; -128 (cancelled) gives 1; anything else -1.
    static KWResult FromCode(int32_t code)
    {
        switch (code) {
        case Done:
        case Cancelled:
        case Failed:
        case OutOfMemory:
            return KWResult(code);
        case -12100:
            return KWResult(OutOfMemory);
        case -128:
            return KWResult(Cancelled);
        default:
            return KWResult(Failed);
        }
    }

    int32_t Code() const { return m_code; }
    operator int32_t() const { return m_code; }
    bool operator==(const KWResult& o) const { return m_code == o.m_code; }
    bool operator!=(const KWResult& o) const { return m_code != o.m_code; }

private:
    int32_t m_code = Done;
};

} // namespace didora
