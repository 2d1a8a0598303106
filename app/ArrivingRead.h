#pragma once
// A JPEG file read on a thread of its own, so that a render may begin while
// its pixels are still being decoded: the read is started at once, and the
// caller learns as soon as the picture's memory is made (the pixels then
// still coming, see SourceArrival) or the read has ended without that (it
// failed, or its pixels needed turning upright, which makes new memory).
//
// Threads: made, asked and finished on one thread (the UI thread); the read
// runs on its own std::thread, joined by Finish or the destructor. The
// reader (an ImageIO) is touched by nobody else until Finish has returned.

#include "app/ImageIO.h"
#include "effects/framework/core/SourceArrival.h"
#include "image/core/KWImageBuffer.h"

#include <QString>

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace didora {

class ArrivingRead {
public:
    /// Starts reading `path` and waits until its pixels' memory is made or
    /// the read has ended. Throws std::system_error when no thread can be
    /// started (the caller then reads the file itself).
    explicit ArrivingRead(const QString& path);
    /// Waits for the read to end.
    ~ArrivingRead();
    ArrivingRead(const ArrivingRead&) = delete;
    ArrivingRead& operator=(const ArrivingRead&) = delete;

    const QString& Path() const { return m_path; }
    /// The memory the pixels are being decoded into; null when the read
    /// ended before it was made, or when it was made for pixels that are then
    /// turned upright (new memory).
    const boost::shared_ptr<KWImageBuffer>& Coming() const { return m_coming; }
    /// Says when the pixels in Coming are all there (or never will be).
    std::shared_ptr<const SourceArrival> Arrival() const { return m_arrival; }
    /// Waits for the read to end: the reader, whose `image` is the loaded
    /// picture (Coming, when that was given), or null with what the read threw
    /// in `failure`.
    boost::shared_ptr<ImageIO> Finish(std::exception_ptr& failure);

private:
    QString m_path;
    boost::shared_ptr<ImageIO> m_reader;
    std::shared_ptr<SourceArrival> m_arrival;
    boost::shared_ptr<KWImageBuffer> m_coming;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    boost::shared_ptr<KWImageBuffer> m_made; ///< set by the read, under the mutex
    bool m_ended = false;                    ///< likewise
    std::exception_ptr m_failure;            ///< likewise
    std::thread m_thread;
};

} // namespace didora
