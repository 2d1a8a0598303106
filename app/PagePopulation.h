#pragma once
// Backing a freshly allocated picture with memory on helper threads.
//
// The first write to each page of a new block makes the system find and
// clear a page for it; for a picture of tens of megabytes that costs more
// than decoding into it, and a decoder that writes rows one after another
// would pay it all on its own thread. A PagePopulation asks the system to
// back the block, chunk by chunk from the top, on helper threads of the
// pool while the decoder goes on writing: it never writes a byte itself, so
// the decoder's rows are never touched, whichever side reaches a chunk
// first.

#include <cstddef>
#include <memory>

namespace didora {

class PagePopulation {
public:
    /// Starts helpers over the `bytes` at `data`; nothing when the block is
    /// small or no helper can be had.
    PagePopulation(void* data, size_t bytes);
    /// Stops handing out chunks and waits for those being backed.
    ~PagePopulation();
    PagePopulation(const PagePopulation&) = delete;
    PagePopulation& operator=(const PagePopulation&) = delete;

    /// Blocks below this size are left to the decoder.
    static constexpr size_t kMinBytes = size_t(4) << 20;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace didora
