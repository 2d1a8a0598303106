#pragma once
// What the main window's tests share: a standalone host over generated JPEG
// files with the process's filter bridge, and a clean settings store.

#include "app/StandaloneHostAdapter.h"
#include "effects/framework/IGeneralFilter.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace didora::testing {

/// The standalone host over `count` generated 96 x 64 photos (the first one
/// current) and the filter bridge over it; both go with the object.
class StandaloneWorld {
public:
    explicit StandaloneWorld(int count);
    ~StandaloneWorld();

    StandaloneHostAdapter& Host() { return *host; }
    QStringList Paths() const { return paths; }

private:
    QTemporaryDir folder;
    QStringList paths;
    StandaloneHostAdapter* host = nullptr;
    IGeneralFilter* bridge = nullptr;
};

/// Removes every key of the process's settings store.
void ClearSettings();

} // namespace didora::testing
