#pragma once
// What the hosts and the user interface ask of the process-wide filter
// bridge (GeneralFilter). Every operation runs on the UI thread.

#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWResult.h"

#include <QString>
#include <QtPlugin>

#include <cstdint>
#include <utility>

namespace didora {

class IGeneralFilter {
public:
    /// Applies a setting or a preset reference (GeneralFilter::SetParameters)
    /// and announces a newly loaded setting when that gives 0.
    virtual KWResult ApplyParameters(const ParameterMap& parameters) = 0;
    /// Reads the preset of that category and name from the factory or the
    /// user data folder and applies it; -1 when it cannot be read.
    virtual KWResult LoadPreset(bool factory, const QString& category, const QString& name) = 0;
    /// `out` becomes the current setting reduced to what a preset stores.
    virtual KWResult SaveableParameters(ParameterMap& out) = 0;
    /// Reads a preset document held as text into `parameters`; always 0.
    virtual KWResult ParseSettingXml(ParameterMap& parameters, const QString& xml) = 0;
    /// The translated product name.
    virtual QString DisplayName() = 0;
    /// The filter's identifier text.
    virtual QString IdentifierString() = 0;
    /// The filter's window title for the current setting.
    virtual QString WindowTitle() = 0;
    /// The factory data folder, or empty text when it does not exist.
    virtual QString FactorySettingsFolder() = 0;
    /// The user data folder, created when missing.
    virtual QString UserSettingsFolder() = 0;
    virtual bool FlagA() = 0;
    virtual bool FlagC() = 0;
    virtual bool SupportsCMYK() = 0;
    virtual bool FlagD() = 0;
    virtual std::pair<int32_t, int32_t> SizeLimits() = 0;
    virtual bool FlagB() = 0;
    virtual bool RequiresShape() = 0;
    /// The new-layer mode of the current setting's effect.
    virtual int32_t NewLayerMode() = 0;

protected:
    // Never deleted through the interface: DestroyGeneralFilter does that.
    ~IGeneralFilter() = default;
};

} // namespace didora

Q_DECLARE_INTERFACE(didora::IGeneralFilter, "com.dodedida.Didora7.IGeneralFilter")
