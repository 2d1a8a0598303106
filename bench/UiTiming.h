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
#include <vector>

namespace didora::bench {

inline double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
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
/// how long the UI thread was kept from its events.
class LatenessMonitor : public QObject {
public:
    LatenessMonitor()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = NowMs();
            m_worst = std::max(m_worst, now - m_last - 10.0);
            m_last = now;
        });
        m_timer.start();
        Reset();
    }
    void Reset()
    {
        m_last = NowMs();
        m_worst = 0.0;
    }
    double Worst() const { return std::max(m_worst, NowMs() - m_last - 10.0); }

private:
    QTimer m_timer;
    double m_last = 0.0;
    double m_worst = 0.0;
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
