#pragma once
// The outcome of a render task, resize tile or pyramid job.

#include <cstdint>

namespace didora {

class KWResult {
public:
    enum : int32_t { Done = 0, Cancelled = 1, Failed = -1, OutOfMemory = -108 };

    KWResult() = default;
    KWResult(int32_t code) : m_code(code) {}

    int32_t Code() const { return m_code; }
    operator int32_t() const { return m_code; }
    bool operator==(const KWResult& o) const { return m_code == o.m_code; }
    bool operator!=(const KWResult& o) const { return m_code != o.m_code; }

private:
    int32_t m_code = Done;
};

} // namespace didora
