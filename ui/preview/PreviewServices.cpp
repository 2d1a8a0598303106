/*
 * Tells the preview how large its picture is and whether that picture is there or still loading.
 */
#include "ui/preview/PreviewServices.h"

#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"

#include <algorithm>

namespace didora {

IntPoint PreviewOutputSize(IHostAdapter* host)
{
    IntPoint size;
    // A bridge without a filter or with another host is passed over for the filter bounds.
    if (GeneralFilter* bridge = GeneralFilter::Instance(); bridge && bridge->filter && bridge->hostAdapter == host)
        size = bridge->OutputSize();
    else if (host)
        size = IntPoint(host->FilterBounds().Width(), host->FilterBounds().Height());
    return IntPoint(std::max(0, size.x), std::max(0, size.y));
}

bool PreviewHasImage(IHostAdapter* host)
{
    return host && host->ImageCount() > 0 && host->CurrentImageId() >= 0 && !host->ImageBounds().IsEmpty();
}

bool PreviewImageLoading(IHostAdapter* host)
{
    // Requiring empty bounds keeps this from being true together with PreviewHasImage.
    return host && host->ImageCount() > 0 && host->CurrentImageId() >= 0 && host->ImageBounds().IsEmpty() &&
           !host->ImageName().isEmpty();
}

} // namespace didora
