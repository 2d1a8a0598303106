#pragma once
// An application object for the length of one test, made only when none
// exists. The global thread pool and the event loop that delivers future
// watchers' signals both need one; destroying an application also stops the
// global pool until the next application is made, so tests that use the pool
// hold one of these.

#include <QCoreApplication>

#include <memory>

namespace didora {
namespace testing_support {

class ScopedTestApplication {
public:
    ScopedTestApplication()
    {
        if (!QCoreApplication::instance())
            m_app.reset(new QCoreApplication(s_argc, s_argv));
    }
    ScopedTestApplication(const ScopedTestApplication&) = delete;
    ScopedTestApplication& operator=(const ScopedTestApplication&) = delete;

private:
    static inline int s_argc = 1;
    static inline char s_arg0[] = "image_tests";
    static inline char* s_argv[] = {s_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace testing_support
} // namespace didora
