#include "plugin/FilterGlobals.h"

namespace didora::plugin {

FilterGlobals::FilterGlobals() = default;
FilterGlobals::~FilterGlobals() = default;

} // namespace didora::plugin
