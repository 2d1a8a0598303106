/*
 * Turns the effect panels of a window into lines of tab-separated text, one for each control
 * found. The writer first switches the window through both scaling modes and notes what every size
 * slider shows in each. It then walks panes, tab pages and control columns in order, and describes
 * each item by its widget type. The notes are looked up by slider pointer during that walk, so the
 * reading must come first and the widgets must stay alive in between. The window is left having
 * been told of the adaptive mode last.
 */
#include "tools/panel-manifest/PanelManifest.h"

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "image/core/FourCC.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/ColorControl.h"
#include "ui/controls/KWRollUpControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/mainwindow/DidoraUI.h"
#include "ui/mainwindow/EffectPanel.h"
#include "ui/mainwindow/PaneWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

namespace didora {

namespace {

// Stands in for a column that does not apply, so that the later columns keep their places.
const QString kNone = QStringLiteral("-");

QString Code(int32_t code)
{
    return QString::fromStdString(FourCCToString(code));
}

// The name comes from the object's runtime meta-object, not from the pointer's type;
// "didora::SliderControl" becomes "SliderControl".
QString ClassOf(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    name.remove(QStringLiteral("didora::"));
    return name;
}

QString Number(double v)
{
    // Ten significant digits without trailing zeros: 100.0 gives "100", and 0.1 + 0.2 gives "0.3".
    return QString::number(v, 'g', 10);
}

/// What one size slider shows in one scaling mode.
struct SizeForm {
    QString label;
    double minimum = 0.0;
    double maximum = 0.0;
};

/// Every code a radio group of `code` can offer: the declared choices of
/// the code in any effect, and the scaling modes.
std::vector<int32_t> CandidateValues(int32_t code)
{
    // The scaling modes are always candidates, even when no declaration lists them. The result may
    // hold the same value several times, which RadioValues tolerates.
    std::vector<int32_t> values = {kScalingModeAdaptive, kScalingModeFixed};
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (!entry.declarations)
            continue;
        if (const EffectParameterDeclaration* row = FindDeclaration(entry.declarations(), code))
            values.insert(values.end(), row->choices.begin(), row->choices.end());
    }
    return values;
}

/// The values of a radio group's buttons in the order of its grid (row by
/// row); a button whose value is no known code reads "?".
QString RadioValues(RadioGroupControl* group)
{
    // The key is row, then column, so walking the map gives reading order: (0, 0), (0, 1), (1, 0).
    std::map<std::pair<int, int>, QString> cells;
    int found = 0;
    for (int32_t value : CandidateValues(group->ParameterKeys().value(0))) {
        QRadioButton* button = group->Button(value);
        if (!button)
            continue;
        const int index = group->Grid()->indexOf(button);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        group->Grid()->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // A repeated candidate finds its cell already taken and is not counted again, so the count
        // is of distinct cells filled.
        if (cells.emplace(std::make_pair(row, column), Code(value)).second)
            ++found;
    }
    QStringList values;
    for (const auto& cell : cells)
        values << cell.second;
    const int buttons = group->findChildren<QRadioButton*>().size();
    // Buttons that no candidate matched are added at the end, not at their grid place: three
    // buttons with two matched give two codes and one "?".
    for (int i = found; i < buttons; ++i)
        values << QStringLiteral("?");
    return values.join(QLatin1Char(' '));
}

QString ListValues(ListBoxControl* list)
{
    QStringList values;
    for (int i = 0; i < list->ComboBox()->count(); ++i)
        values << Code(list->ComboBox()->itemData(i).toInt());
    return values.join(QLatin1Char(' '));
}

// Lists the modes whose radio button exists, in the fixed order colour, none, transparent, not in
// the numeric order of the constants.
QString FillValues(LayerFillControl* fill)
{
    QStringList values;
    if (fill->ColorRadio())
        values << Code(kLayerFillMode0);
    if (fill->NoneRadio())
        values << Code(kLayerFillMode2);
    if (fill->TransparentRadio())
        values << Code(kLayerFillMode1);
    return values.join(QLatin1Char(' '));
}

/// The label with the unit a size slider's mode adds taken off.
QString BaseLabel(QString label)
{
    for (const QString& unit : {QStringLiteral(" (pixels)"), QStringLiteral(" (%)")}) {
        if (label.endsWith(unit))
            return label.left(label.size() - unit.size());
    }
    return label;
}

class Writer {
public:
    explicit Writer(DidoraUI& w) : window(w) {}

    /// Reads the size sliders of every pane in both modes.
    void ReadSizeForms()
    {
        for (int32_t mode : {kScalingModeFixed, kScalingModeAdaptive}) {
            // A size slider is read in one mode at a time, so the window must be told of the mode
            // before labels and limits are taken.
            window.OnUIParameterChanged(kScalingModeCode, mode);
            for (const auto& entry : window.EffectPanels()) {
                ControlLayoutWidget* pane = window.PaneOf(entry.first);
                if (!pane)
                    continue;
                // The search is recursive, so sliders inside roll-up sections are found too.
                for (auto* slider : pane->findChildren<MultiModeSliderControl*>())
                    forms[slider][mode] = SizeForm{slider->Label()->text(), slider->Minimum(), slider->Maximum()};
            }
        }
    }

    // Call after ReadSizeForms; without its notes a size slider would be written with "-" for
    // label, range and scaling.
    QStringList Lines()
    {
        QStringList lines;
        for (const auto& entry : window.EffectPanels()) {
            ControlLayoutWidget* pane = window.PaneOf(entry.first);
            if (!pane || !pane->Tabs())
                continue;
            const QString head = Code(entry.first) + QLatin1Char('\t') + ClassOf(entry.second.get());
            for (int p = 0; p < pane->Tabs()->count(); ++p) {
                auto* page = qobject_cast<TabWidget*>(pane->Tabs()->widget(p));
                if (!page)
                    continue;
                // Pages are numbered from 1 by tab position, so a page that is skipped still uses
                // up its number.
                const QString pageText = QString::number(p + 1) + QLatin1Char(' ') + pane->Tabs()->tabText(p);
                // The count restarts on each page and runs on through sections: a section at row 3
                // with two controls puts them at 4 and 5, and the next item at 6.
                int row = 0;
                QVBoxLayout* column = page->ControlColumn();
                for (int i = 0; i < column->count(); ++i) {
                    QWidget* item = column->itemAt(i)->widget();
                    // Layout items such as spacers have no widget; they get neither a line nor a
                    // row number.
                    if (!item)
                        continue;
                    lines << head + QLatin1Char('\t') + pageText + QLatin1Char('\t') + QString::number(++row) +
                                 QLatin1Char('\t') + Describe(item);
                    // Sections are opened one level deep: a section inside another gets its own
                    // line, but its contents are not listed.
                    if (auto* section = qobject_cast<KWRollUpControl*>(item)) {
                        QVBoxLayout* content = section->ContentLayout();
                        for (int j = 0; j < content->count(); ++j) {
                            if (QWidget* inner = content->itemAt(j)->widget())
                                lines << head + QLatin1Char('\t') + pageText + QLatin1Char('\t') +
                                             QString::number(++row) + QLatin1Char('\t') + Describe(inner);
                        }
                    }
                }
            }
        }
        return lines;
    }

private:
    /// class, code, label, range, scaling of one item of a column.
    QString Describe(QWidget* item)
    {
        QString className = ClassOf(item);
        QString code = kNone;
        QString label = kNone;
        QString range = kNone;
        QString scaling = kNone;
        // The code is read apart from the chain below, so any parameter control gets one whatever
        // its type. Only the first key is written.
        if (auto* control = qobject_cast<ParameterControl*>(item)) {
            if (!control->ParameterKeys().isEmpty())
                code = Code(control->ParameterKeys().first());
        }
        // The first matching cast wins, and a cast also accepts derived classes, so the order of
        // the branches matters. An item that matches none keeps "-" for label, range and scaling.
        if (auto* section = qobject_cast<KWRollUpControl*>(item)) {
            label = section->TitleLabel()->text();
        } else if (auto* size = qobject_cast<MultiModeSliderControl*>(item)) {
            const auto found = forms.find(size);
            if (found != forms.end()) {
                const SizeForm& fixed = found->second[kScalingModeFixed];
                const SizeForm& adaptive = found->second[kScalingModeAdaptive];
                label = BaseLabel(adaptive.label);
                // With limits 1 to 250 in fixed mode and 0 to 100 in adaptive mode this gives "px
                // 1..250 % 0..100".
                range = QStringLiteral("px %1..%2 %3 %4..%5")
                            .arg(Number(fixed.minimum), Number(fixed.maximum), QStringLiteral("%"),
                                 Number(adaptive.minimum), Number(adaptive.maximum));
                // Only a slider whose label changed its unit in both modes counts as following the
                // scaling mode.
                if (fixed.label.endsWith(QStringLiteral(" (pixels)")) &&
                    adaptive.label.endsWith(QStringLiteral(" (%)")))
                    scaling = QStringLiteral("follows");
            }
        } else if (auto* slider = qobject_cast<SliderControl*>(item)) {
            // The integer flag, not the real class name, decides what is written in the class
            // column.
            className =
                slider->IsInteger() ? QStringLiteral("IntSliderControl") : QStringLiteral("DoubleSliderControl");
            label = slider->Label()->text();
            range = Number(slider->Minimum()) + QStringLiteral("..") + Number(slider->Maximum());
        } else if (auto* group = qobject_cast<RadioGroupControl*>(item)) {
            label = group->Section()->TitleLabel()->text();
            range = RadioValues(group);
            // Marks the group that chooses the scaling mode, as opposed to the sliders that follow
            // it.
            if (group->ParameterKeys().value(0) == kScalingModeCode)
                scaling = QStringLiteral("group");
        } else if (auto* list = qobject_cast<ListBoxControl*>(item)) {
            label = list->Label()->text();
            range = ListValues(list);
        } else if (auto* check = qobject_cast<CheckboxControl*>(item)) {
            label = check->CheckBox()->text();
        } else if (auto* colour = qobject_cast<ColorControl*>(item)) {
            label = colour->Label()->text();
        } else if (auto* dial = qobject_cast<RotationControl*>(item)) {
            label = dial->Caption()->text();
        } else if (auto* fill = qobject_cast<LayerFillControl*>(item)) {
            label = fill->Section()->TitleLabel()->text();
            range = FillValues(fill);
        }
        if (label.isEmpty())
            label = kNone;
        return QStringList{className, code, label, range, scaling}.join(QLatin1Char('\t'));
    }

    DidoraUI& window;
    // What each slider showed, by slider and then by scaling mode; the pointers are keys only and
    // own nothing.
    std::map<MultiModeSliderControl*, std::map<int32_t, SizeForm>> forms;
};

} // namespace

QStringList PanelManifest(DidoraUI& window)
{
    Writer writer(window);
    writer.ReadSizeForms();
    return writer.Lines();
}

} // namespace didora
