/*
 * Fetches the adapter anew for each request and passes the request on to it. Both colour getters
 * run through HostColor and differ only in the adapter method they name.
 */
#include "ui/controls/HostColors.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"

namespace didora {

IHostAdapter* CurrentHostAdapter()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? bridge->hostAdapter : nullptr;
}

namespace {

KWColor HostColor(void (IHostAdapter::*ask)(int32_t&, int16_t*))
{
    KWColor color;
    IHostAdapter* host = CurrentHostAdapter();
    if (!host)
        return color;
    // Model and components start from the KWColor defaults, so whatever the host leaves unwritten
    // keeps a defined value.
    int32_t model = color.model;
    int16_t components[4] = {color.components[0], color.components[1], color.components[2], color.components[3]};
    (host->*ask)(model, components);
    // The plug-in's host answers for a document of any model and depth.
    color = KWColor::FromComponents(model, components[0], components[1], components[2], components[3]);
    // Clamping comes after the colour is built, because the ranges depend on the model the host
    // reported.
    color.Clamp();
    return color;
}

} // namespace

KWColor HostForegroundColor()
{
    return HostColor(&IHostAdapter::ForegroundColor);
}

KWColor HostBackgroundColor()
{
    return HostColor(&IHostAdapter::BackgroundColor);
}

bool HostConvertColor(int32_t sourceModel, const int16_t source[4], int32_t targetModel, int16_t target[4])
{
    IHostAdapter* host = CurrentHostAdapter();
    if (!host)
        return false;
    host->ConvertColor(sourceModel, source, targetModel, target);
    return true;
}

} // namespace didora
