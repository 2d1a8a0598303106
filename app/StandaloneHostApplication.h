#pragma once
// The application object of the standalone host and render server. Built by
// `main` on its stack; on the first turn of the event loop it starts the
// program's work.

#include "effects/framework/BaseGraphicsApplication.h"

namespace didora {

class StandaloneHostApplication : public BaseGraphicsApplication {
    Q_OBJECT
public:
    /// Builds the application (BaseGraphicsApplication) and schedules Start
    /// for the first turn of the event loop. `argc` must outlive the object.
    StandaloneHostApplication(int& argc, char** argv);
    ~StandaloneHostApplication() override;

protected slots:
    /// Starts the program's work. This build has neither the standalone
    /// application's window nor the render server: it reports that (on
    /// stderr without a window) and ends the event loop with status 1.
    virtual void Start();
};

} // namespace didora
