#pragma once
// A notice the effect dialog shows when the chosen effect does not suit the
// current image (DidoraFilter::CheckApplicability).

#include <QString>

#include <cstdint>

namespace didora {

enum NotifyType : int32_t {
    kNotifyTip = 0,
    kNotifyWarning = 1,
    kNotifyCritical = 2,
};

enum NotifyInfoType : int32_t {
    kNotifyNoInfo = 0,          ///< no further information
    kNotifyInfoScalingMode = 1, ///< links to the help page on the scaling mode
    kNotifyInfoShape = 2,       ///< links to the help page on shape effects
};

struct ApplicabilityNotice {
    NotifyType type = kNotifyTip;
    QString message;
    NotifyInfoType infoType = kNotifyNoInfo;
    QString infoUrl; ///< the help page the link opens; empty without one
};

} // namespace didora
