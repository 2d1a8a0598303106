#pragma once
// The named screenshot sheets of the user interface: each makes a top-level
// window of real widgets showing real data, which didora_ui_shots shows under
// a virtual display and grabs into <out>/<area>/<name>.png.
//
// To add a sheet, write it in a file of sheets/ (the folder is globbed; one
// file per area, named <Area>Sheets.cpp):
//
//   DIDORA_UI_SHEET(preview_zoom, "preview", "zoom")
//   {
//       auto* window = new QWidget;   // owned by the harness from here on
//       ...                           // real widgets, real data
//       return window;                // shown at its size hint unless resized
//   }
//
// and name the sheet in tools/ui-shots/CMakeLists.txt
// (didora_ui_screenshots(preview zoom ...)) so that `ctest -L screenshots`
// checks it; link the sheet's library there too. Keep sheets small: every
// one is drawn in every test run.

#include <QWidget>

#include <vector>

namespace didora::uishots {

struct UiSheet {
    const char* area; ///< the folder of the sheet's picture: "controls", "preview", ...
    const char* name; ///< the picture's name: lower case words joined by '-'
    QWidget* (*make)();
};

/// Every sheet, in the order their files were linked.
std::vector<UiSheet>& UiSheets();

struct UiSheetRegistration {
    explicit UiSheetRegistration(const UiSheet& sheet) { UiSheets().push_back(sheet); }
};

} // namespace didora::uishots

#define DIDORA_UI_SHEET(id, area, name)                                                                                \
    static QWidget* MakeUiSheet_##id();                                                                                \
    static const ::didora::uishots::UiSheetRegistration kUiSheetRegistration_##id(                                     \
        ::didora::uishots::UiSheet{area, name, &MakeUiSheet_##id});                                                    \
    static QWidget* MakeUiSheet_##id()
