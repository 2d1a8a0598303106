// The preset readers (current and older XML forms): any document is read or
// refused, never more.

#include "effects/framework/PresetFile.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"

#include <QString>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace didora;
    // The common parameters and one parameter of every stored type, so that
    // typed values are parsed.
    const int32_t effect = FourCC("lmFZ");
    DeclareCommonParameters();
    DeclareEffectCommonParameters(effect);
    RegisterParameter(FourCC("FZin"), kTypeInt, 5, QStringLiteral("Integer"), effect, true);
    RegisterParameter(FourCC("FZdb"), kTypeDouble, 0.5, QStringLiteral("Real"), effect, true);
    RegisterParameter(FourCC("FZbl"), kTypeBool, false, QStringLiteral("Flag"), effect, true);
    RegisterParameter(FourCC("FZst"), kTypeString, QStringLiteral("10 1179869540"), QStringLiteral("Size"), effect,
                      true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ParameterMap map = NewParameterMap();
    if (ReadPresetString(text, map)) {
        QString written;
        WritePresetString(written, map); // what was read can be written again
    }
    ParameterMap legacy = NewParameterMap();
    QString log;
    ReadLegacySettingsXml(text, legacy, log);
    return 0;
}
