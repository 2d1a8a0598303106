#pragma once
// Key texts of the per-user settings store (organisation "Dodedida",
// application "Didora 7") that more than one part of the program uses. The
// texts are compile-time constants, valid before any other code runs and from
// any thread. Defaults are the ones every reader passes; a missing key reads as
// its default.

#include <QLatin1String>

namespace didora {

/// A compile-time key text. QLatin1String's one-argument constructor measures
/// the text with strlen, which only some compilers evaluate at compile time;
/// the length is given here so that every compiler can.
template <int N>
constexpr QLatin1String SettingKey(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}

struct PreferenceKeys {
    /// Top level, int 0..100, default 50: larger render chunks nearer 100.
    static constexpr QLatin1String FavorSpeedFactor = SettingKey("Favor Speed Factor");
    /// Defined; nothing reads or writes it.
    static constexpr QLatin1String AllowNetworkConnection = SettingKey("Allow Network Connection");
    /// Defined; nothing reads or writes it.
    static constexpr QLatin1String LastMessageViewTime = SettingKey("Last Message View Time");
    /// "FilterDialog", bool, default false: the previous version's user presets were imported.
    static constexpr QLatin1String UserSettingsImported = SettingKey("User Settings Imported");
    /// "FilterDialog", colour text, default "RGB: 0 255 255 ": solid background of matte style 4.
    static constexpr QLatin1String CustomMatteColor = SettingKey("Custom Matte Color");
    /// "FilterDialog", colour text, default "RGB: 204 204 204 ".
    static constexpr QLatin1String PreviewCheckerboardColor1 = SettingKey("Preview Checkerboard Color 1");
    /// "FilterDialog", colour text, default "RGB: 255 255 255 ".
    static constexpr QLatin1String PreviewCheckerboardColor2 = SettingKey("Preview Checkerboard Color 2");
    /// "FilterDialog", int, default 0: 0 checkerboard, 1 black, 2 gray, 3 white, 4 custom colour.
    static constexpr QLatin1String PreviewMatte = SettingKey("Preview Matte");
    /// "FilterDialog"/<dialog filter's internal name>, bool, default true.
    static constexpr QLatin1String UseProgressivePreview = SettingKey("Use Progressive Preview");
    /// "FilterDialog", int, default 8: edge of one checker square in pixels.
    static constexpr QLatin1String PreviewCheckerboardSize = SettingKey("Preview Checkerboard Size");
    /// "FilterDialog", int 0, 1 or 2, default 1: where the host puts the result.
    static constexpr QLatin1String OutputOnNewLayer = SettingKey("Output On New Layer");
    /// "FilterDialog"/<dialog filter's internal name>, text, default empty: last preset export folder.
    static constexpr QLatin1String ExportFolder = SettingKey("Export Folder");
    /// Top level, int 0..100, default 80: JPEG quality of saved images.
    static constexpr QLatin1String JpegCompressionLevel = SettingKey("JPEG Compression Level");
    /// Top level, text, default the per-user application-data folder.
    static constexpr QLatin1String UserFolder = SettingKey("User Folder");
    /// Group of the effect dialog's preferences and window state.
    static constexpr QLatin1String FilterDialogGroup = SettingKey("FilterDialog");
    /// Top level, bool, default false: use sRGB as the preview's display profile.
    static constexpr QLatin1String ForceSrgbDefaultColorSpace = SettingKey("Force sRGB Default Color Space");
    /// Defined; nothing reads or writes it.
    static constexpr QLatin1String RssFeed = SettingKey("RSSFeed");
    /// "FilterDialog", bool; absent means the user was not asked yet.
    static constexpr QLatin1String AnalyticsEnabled = SettingKey("AnalyticsEnabled");
};

struct NotificationKeys {
    /// Group of the dismissal flags (top level).
    static constexpr QLatin1String DismissGroup = SettingKey("NotificationDismiss");
    /// Bool, default false: hide critical notifications (kind 2).
    static constexpr QLatin1String Critical = SettingKey("NotificationCritical");
    /// Bool, default false: hide warnings (kind 1).
    static constexpr QLatin1String Warning = SettingKey("NotificationWarning");
    /// Bool, default false: hide tips (kind 0 and any other kind).
    static constexpr QLatin1String Tip = SettingKey("NotificationTip");
};

struct ReflectionMapKeys {
    /// Group of the reflection-map library's folders (top level).
    static constexpr QLatin1String Group = SettingKey("ReflectionMaps");
    /// "ReflectionMaps", text, default empty: last reflection-map export folder.
    static constexpr QLatin1String ExportFolder = SettingKey("Export Folder");
    /// "ReflectionMaps", text, default empty: folder of the last image added.
    static constexpr QLatin1String ImportFolder = SettingKey("Import Folder");
    /// Not a settings key: the `filter` name of reflection-map setting files.
    static constexpr QLatin1String FilterName = SettingKey("Reflection Maps");
};

/// The main window's pane layout, all in "FilterDialog", bool, default true.
struct MainWindowKeys {
    static constexpr QLatin1String LeftPaneVisible = SettingKey("LeftPane Visible");
    static constexpr QLatin1String RightPaneVisible = SettingKey("RightPane Visible");
    static constexpr QLatin1String BatchWidgetVisible = SettingKey("BatchWidget Visible");
    /// Defined; nothing reads or writes it.
    static constexpr QLatin1String ThumbnailVisible = SettingKey("Thumbnail Visible");
};

} // namespace didora
