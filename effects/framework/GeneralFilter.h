#pragma once
// The one object per process through which the host adapters and the user
// interface reach the effect framework: it holds the effect dialog's current
// setting and its own composite filter, applies settings and presets that
// arrive from the host or the windows, answers the hosts' questions about the
// effects, and connects the program's colour conversion and the size
// conversions of the parameter controls to the host adapter.
//
// The application shell makes it with CreateGeneralFilter right after the
// host adapter and destroys it with DestroyGeneralFilter after the event loop
// has ended; everyone else finds it through GeneralFilter::Instance().
//
// Threads: creation, destruction and every operation run on the UI thread;
// nothing is locked. ConvertColorViaHost runs on the calling thread and may
// be used only while the bridge exists.

#include "effects/framework/IGeneralFilter.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/KWResult.h"
#include "image/core/Rect.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace didora {

class Filter;
class IHostAdapter;

class GeneralFilter : public QObject, public IGeneralFilter {
    Q_OBJECT
    Q_INTERFACES(didora::IGeneralFilter)
public:
    /// The bridge of the process, or null when none exists.
    static GeneralFilter* Instance();

    ~GeneralFilter() override;

    /// Applies a setting to `currentParameters`, entry by entry in ascending
    /// code order; entries the map lacks keep their values. A map of exactly
    /// four entries holding 'SEca', 'SEus' and 'SEna' is a preset reference:
    /// the preset "<category>__<name>.f1s" in the filter's folder of the user
    /// ('SEus' true) or factory data folder is read and applied instead.
    /// Returns -1, changing nothing, when the referenced preset cannot be read
    /// (also when the category or name would lead out of the preset folder);
    /// 0 otherwise. Text under a language-map code is decoded as typed text.
    virtual KWResult SetParameters(const ParameterMap& parameters);
    /// The filter's output size (x width, y height) for the host's filter bounds.
    virtual IntPoint OutputSize();

    KWResult ApplyParameters(const ParameterMap& parameters) override;
    KWResult LoadPreset(bool factory, const QString& category, const QString& name) override;
    KWResult SaveableParameters(ParameterMap& out) override;
    KWResult ParseSettingXml(ParameterMap& parameters, const QString& xml) override;
    QString DisplayName() override;
    QString IdentifierString() override;
    QString WindowTitle() override;
    QString FactorySettingsFolder() override;
    QString UserSettingsFolder() override;
    bool FlagA() override;
    bool FlagC() override;
    bool SupportsCMYK() override;
    bool FlagD() override;
    std::pair<int32_t, int32_t> SizeLimits() override;
    bool FlagB() override;
    bool RequiresShape() override;
    int32_t NewLayerMode() override;

    /// The product folder below a base folder, created when missing (for a
    /// newly chosen user folder and the preset caches).
    static QString ProductFolderIn(const QString& base);

    /// The composite made at creation; never changes.
    boost::shared_ptr<Filter> filter;
    /// The effect dialog's current setting.
    ParameterMap currentParameters;
    /// The host adapter (not owned).
    IHostAdapter* hostAdapter = nullptr;

signals:
    /// A setting was applied through ApplyParameters.
    void newSettingLoaded();

private:
    explicit GeneralFilter(IHostAdapter* host);

    KWResult ReadPresetInto(bool userFolder, const QString& fileName, ParameterMap& map);

    friend IGeneralFilter* CreateGeneralFilter(IHostAdapter* hostAdapter, int32_t kind);
};

/// Makes the bridge for `hostAdapter` with a filter of `kind` (0), installs
/// the colour conversion hook and the parameter controls' host, and fills the
/// current setting with every registered default. Null when anything fails
/// (the partly built bridge is destroyed).
IGeneralFilter* CreateGeneralFilter(IHostAdapter* hostAdapter, int32_t kind);

/// Destroys the bridge behind the pointer; null and foreign pointers are ignored.
void DestroyGeneralFilter(IGeneralFilter* bridge);

/// The colour conversion hook: passes the conversion to the bridge's host
/// adapter. Without a bridge or adapter the output stays untouched.
void ConvertColorViaHost(int32_t sourceModel, const int16_t* source, int32_t targetModel, int16_t* target);

/// Decodes the typed text in which a language map travels: parts joined by
/// " -=- ", three per entry (name, type, value). The types are "QString",
/// "int", "double" and "bool"; any other type, or a value that does not
/// convert, leaves an invalid value under the name. A later entry of the same
/// name replaces the earlier one; parts after the last complete entry are
/// ignored.
QVariantMap DecodeTypedText(const QString& text);

} // namespace didora
