#pragma once
// Timing helpers of the benchmarks that drive windows on the UI thread: a
// millisecond clock, the median of a series, the lateness of a 10 ms timer,
// and the photo-like sample picture they show.

#include "app/tests/fixtures/ImageFixtures.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

namespace didora::bench {

inline double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

/// The CPU time the calling thread has used, in milliseconds.
inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/// The CPU time the whole process has used (all its threads), in
/// milliseconds.
inline double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double Worst(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

/// The worst lateness of a 10 ms timer on the UI thread since the last Reset:
/// how long the UI thread was kept from its events. WorstBusy is the most
/// CPU time the UI thread itself used between two of the timer's events:
/// the part of a lateness that is its own work rather than waiting (for a
/// processor of a loaded machine, or for a lock).
class LatenessMonitor : public QObject {
public:
    LatenessMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = NowMs();
            const double cpu = ThreadCpuMs();
            m_worst = std::max(m_worst, now - m_last - 10.0);
            m_worstBusy = std::max(m_worstBusy, cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
        m_timer.start();
        Reset();
    }
    void Reset()
    {
        m_last = NowMs();
        m_lastCpu = ThreadCpuMs();
        m_worst = 0.0;
        m_worstBusy = 0.0;
    }
    double Worst() const { return std::max(m_worst, NowMs() - m_last - 10.0); }
    /// Call on the UI thread.
    double WorstBusy() const { return std::max(m_worstBusy, ThreadCpuMs() - m_lastCpu); }

private:
    QTimer m_timer;
    double m_last = 0.0;
    double m_lastCpu = 0.0;
    double m_worst = 0.0;
    double m_worstBusy = 0.0;
};

/// A photo-like sample of `width` x `height` (smooth gradients with texture),
/// 8-bit values in `s`; opaque alpha when `channels` is 4.
inline void PhotoPixel(int x, int y, uint16_t* s, int channels, int width, int height)
{
    fixtures::GradientPattern(x, y, s, 255, width, height);
    const int texture = (x * 131 + y * 71) % 37;
    for (int c = 0; c < 3; ++c)
        s[c] = static_cast<uint16_t>(std::min(255, s[c] + texture));
    if (channels == 4)
        s[3] = 255;
}

} // namespace didora::bench
