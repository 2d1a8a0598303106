#pragma once
// The panel manifest: one line per item of every page of every effect panel
// the window built, in the window's order (ascending effect code), read from
// the real widgets:
//
//   effect <TAB> class <TAB> page <TAB> row <TAB> control class <TAB> code
//   <TAB> label <TAB> range <TAB> scaling
//
// - page: "<n> <title>", n counting the panel's tabs from 1;
// - row: counts the page's column from 1; a titled section is a row and the
//   controls inside it are the rows after it;
// - label: the text the panel gave the control (a size slider's base label,
//   without its unit), "-" for controls that label themselves;
// - range: a slider's "low..high", a size slider's "px low..high % low..high",
//   the choices of a radio group, list or layer fill as codes in order,
//   else "-";
// - scaling: "group" for the scaling-mode group, "follows" for a control that
//   switches with the scaling mode, else "-".
//
// The lines are meant for a person and for a comparison with a file written
// by hand. UI thread only.

#include <QStringList>

namespace didora {

class DidoraUI;

/// The manifest of every panel of `window`. Switches the window's scaling
/// mode to read both forms of the size sliders, and leaves it adaptive.
QStringList PanelManifest(DidoraUI& window);

} // namespace didora
