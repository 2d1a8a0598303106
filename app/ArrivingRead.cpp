/*
 * Loads one picture on a worker thread, while the constructor waits just until the pixel memory
 * exists or the load is over. The worker hands over m_made, m_ended and m_failure under m_mutex
 * and signals m_changed. Finish and the destructor join it.
 */
#include "app/ArrivingRead.h"

namespace didora {

ArrivingRead::ArrivingRead(const QString& path)
    : m_path(path), m_reader(new ImageIO), m_arrival(std::make_shared<SourceArrival>())
{
    m_thread = std::thread([this] {
        std::exception_ptr failure;
        try {
            m_reader->Load(m_path, [this](const boost::shared_ptr<KWImageBuffer>& memory) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_made = memory;
                m_changed.notify_all();
            });
        } catch (...) {
            // An exception leaving a thread's function would terminate the program, so it is
            // carried to Finish.
            failure = std::current_exception();
        }
        // The reader's picture is the memory given only when Load kept it.
        const bool complete = !failure && m_reader->image && m_reader->image == m_made;
        m_arrival->Arrive(complete);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_failure = failure;
        m_changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_made || m_ended; });
    m_coming = m_made;
}

ArrivingRead::~ArrivingRead()
{
    if (m_thread.joinable())
        m_thread.join();
}

boost::shared_ptr<ImageIO> ArrivingRead::Finish(std::exception_ptr& failure)
{
    if (m_thread.joinable())
        m_thread.join();
    // After the join no other thread writes m_failure, so no lock is needed.
    failure = m_failure;
    if (failure)
        return boost::shared_ptr<ImageIO>();
    return m_reader;
}

} // namespace didora
