// Walks over every panel the program installs (whoever wrote it): every
// bound slider offers what its declaration row says, and no value a preset,
// the plug-in or a pasted text can carry breaks a panel.

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/LayerFillValue.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "image/core/KWColor.h"
#include "ui/controls/ButtonTabWidget.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/SliderEditBox.h"
#include "ui/controls/TabWidget.h"
#include "ui/controls/WindowServices.h"
#include "ui/mainwindow/PaneWidgets.h"
#include "ui/panels/tests/PanelWalkSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <QAbstractSlider>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace didora {
namespace {

using testing::CodeText;
using testing::KindOf;
using testing::ReflectingWindow;
using testing::World;

class PanelCatalogueWalk : public testing::PanelWorldTest {};

/// The row a panel's control of `code` is made from: the effect's own, else
/// the first effect's that declares the code.
const EffectParameterDeclaration* RowOf(int32_t effect, int32_t code)
{
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.code == effect && entry.declarations) {
            if (const EffectParameterDeclaration* row = FindDeclaration(entry.declarations(), code))
                return row;
        }
    }
    for (const EffectCatalogEntry& entry : InstalledEffectCatalog()) {
        if (entry.declarations) {
            if (const EffectParameterDeclaration* row = FindDeclaration(entry.declarations(), code))
                return row;
        }
    }
    return nullptr;
}

QList<int32_t> PanelEffects()
{
    QList<int32_t> effects;
    for (const auto& entry : World().Window().EffectPanels())
        effects << entry.first;
    return effects;
}

/// What a slider shows of a description: the curve only inside (0, 1], the
/// default only inside the range (else the minimum).
QString Offered(double minimum, double maximum, double curve, double defaultValue)
{
    return QStringLiteral("%1..%2 curve %3 default %4").arg(minimum).arg(maximum).arg(curve).arg(defaultValue);
}

QString OfferedByRow(const SliderDescription& d)
{
    const double curve = d.curve > 0.0 && d.curve <= 1.0 ? d.curve : 0.0;
    const double defaultValue = d.defaultValue >= d.minimum && d.defaultValue <= d.maximum ? d.defaultValue : d.minimum;
    return Offered(d.minimum, d.maximum, curve, defaultValue);
}

void ChooseScaling(int32_t mode)
{
    World().Window().Reflect(FourCC("FSmo"), QVariant(mode));
}

TEST_F(PanelCatalogueWalk, EverySliderOffersTheRangeAndDefaultOfItsRowInBothModes)
{
    ASSERT_FALSE(PanelEffects().isEmpty());
    for (int32_t mode : {kScalingModeFixed, kScalingModeAdaptive}) {
        ChooseScaling(mode);
        for (int32_t effect : PanelEffects()) {
            for (ParameterControl* control : World().BoundControls(effect)) {
                auto* slider = qobject_cast<SliderControl*>(control);
                if (!slider)
                    continue;
                const int32_t code = slider->Key();
                SCOPED_TRACE(CodeText(effect).toStdString() + " " + CodeText(code).toStdString() +
                             (mode == kScalingModeFixed ? " fixed" : " adaptive"));
                const EffectParameterDeclaration* row = RowOf(effect, code);
                ASSERT_NE(row, nullptr) << "a slider without a declaration row";
                const bool size = qobject_cast<MultiModeSliderControl*>(slider) != nullptr;
                const SliderDescription expected =
                    MakeSliderDescription(*row, QString(), QString(), 0, size ? mode : kScalingModeAdaptive);
                EXPECT_EQ(Offered(slider->Minimum(), slider->Maximum(), slider->Curve(), slider->DefaultValue()),
                          OfferedByRow(expected));
                EXPECT_EQ(slider->IsInteger(), expected.isInteger);
            }
        }
    }
    ChooseScaling(kScalingModeAdaptive);
}

/// The codes a radio group offers, row by row as the user reads them.
QList<int32_t> RadioCodes(RadioGroupControl* group, const std::vector<int32_t>& candidates)
{
    QMap<int, int32_t> byCell;
    for (int32_t value : candidates) {
        if (QRadioButton* button = group->Button(value)) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            group->Grid()->getItemPosition(group->Grid()->indexOf(button), &row, &column, &rowSpan, &columnSpan);
            byCell.insert(row * 100 + column, value);
        }
    }
    QList<int32_t> codes = byCell.values();
    // A button for a value the row does not declare shows as 0.
    for (int i = codes.size(); i < group->findChildren<QRadioButton*>().size(); ++i)
        codes << 0;
    return codes;
}

QString CodesText(const QList<int32_t>& codes)
{
    QStringList texts;
    for (int32_t code : codes)
        texts << CodeText(code);
    return texts.join(QLatin1Char(' '));
}

QString CodesText(const std::vector<int32_t>& codes)
{
    return CodesText(QList<int32_t>(codes.begin(), codes.end()));
}

/// What is wrong with a control for the row of its code: the kind of value
/// the control edits against the row's type and unit, the choices it offers
/// against the row's, the default it must show; empty when they agree.
QString Mismatch(ParameterControl* control, int32_t code, const EffectParameterDeclaration& row)
{
    const QString kind = KindOf(control);
    const auto expect = [&](bool ok, const QString& what) {
        return ok ? QString() : kind + QStringLiteral(": ") + what;
    };
    if (kind == QLatin1String("slider") || kind == QLatin1String("real"))
        return expect((row.typeId == kTypeInt || row.typeId == kTypeDouble) && row.unit != ParameterUnit::Choice &&
                          row.unit != ParameterUnit::Seed && row.unit != ParameterUnit::Size,
                      QStringLiteral("a number row"));
    if (kind == QLatin1String("size"))
        return expect(row.IsSize(), QStringLiteral("a size row"));
    if (kind == QLatin1String("check"))
        return expect(row.typeId == kTypeBool, QStringLiteral("a flag row"));
    if (kind == QLatin1String("dial"))
        return expect(row.typeId == kTypeInt && row.unit == ParameterUnit::Degrees, QStringLiteral("an angle row"));
    if (kind == QLatin1String("seed"))
        return expect(row.unit == ParameterUnit::Seed, QStringLiteral("a seed row"));
    if (kind == QLatin1String("colour")) {
        KWColor colour;
        colour.FromString(row.defaultValue.toString());
        return expect(row.typeId == kTypeString && colour.ToString() == row.defaultValue.toString(),
                      QStringLiteral("a colour row, its default \"%1\"").arg(row.defaultValue.toString()));
    }
    if (kind == QLatin1String("list")) {
        auto* list = qobject_cast<ListBoxControl*>(control);
        QList<int32_t> offered;
        for (int i = 0; i < list->ComboBox()->count(); ++i)
            offered << list->ComboBox()->itemData(i).toInt();
        return expect(row.unit == ParameterUnit::Choice && CodesText(offered) == CodesText(row.choices),
                      CodesText(offered) + QStringLiteral(" offered, the row declares ") + CodesText(row.choices));
    }
    if (kind == QLatin1String("radio")) {
        const QString offered = CodesText(RadioCodes(qobject_cast<RadioGroupControl*>(control), row.choices));
        return expect(row.unit == ParameterUnit::Choice && offered == CodesText(row.choices),
                      offered + QStringLiteral(" offered, the row declares ") + CodesText(row.choices));
    }
    if (kind == QLatin1String("fill")) {
        auto* fill = qobject_cast<LayerFillControl*>(control);
        const LayerFillValue normal(row.defaultValue.toString(), fill->SecondColorControl() != nullptr);
        QRadioButton* shown = normal.mode == kLayerFillMode0   ? fill->ColorRadio()
                              : normal.mode == kLayerFillMode2 ? fill->NoneRadio()
                                                               : fill->TransparentRadio();
        return expect(row.typeId == kTypeString && shown != nullptr,
                      QStringLiteral("a layer-fill row whose default the control offers"));
    }
    if (kind == QLatin1String("lighting") || kind == QLatin1String("gradient") || kind == QLatin1String("profile") ||
        kind == QLatin1String("map"))
        return expect(row.typeId == kTypeString, QStringLiteral("a text row"));
    if (kind == QLatin1String("preview"))
        return QString(); // holds several codes; each has its row (checked by the caller)
    return QStringLiteral("a control of a kind the walk does not know: ") + kind + QLatin1Char(' ') + CodeText(code);
}

TEST_F(PanelCatalogueWalk, TheSliderTracksOfEveryPageEndAtOneLineInBothModes)
{
    ReflectingWindow& window = World().Window();
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int32_t mode : {kScalingModeFixed, kScalingModeAdaptive}) {
        ChooseScaling(mode);
        for (int32_t effect : PanelEffects()) {
            World().Choose(effect);
            int pageNumber = 0;
            for (TabWidget* page : World().Pages(effect)) {
                SCOPED_TRACE(CodeText(effect).toStdString() + " page " + std::to_string(pageNumber++) +
                             (mode == kScalingModeFixed ? " fixed" : " adaptive"));
                window.PaneOf(effect)->Tabs()->setCurrentWidget(page);
                QCoreApplication::processEvents();
                // The page's own sliders (not the parts of a larger control):
                // those of one column end at one line, and every value box
                // of the page is as wide as the others.
                std::map<const QWidget*, std::map<int, QStringList>> endsByColumn;
                std::map<int, QStringList> boxWidths;
                const auto partOfAnother = [page](const QWidget* slider) {
                    for (const QWidget* w = slider->parentWidget(); w && w != page; w = w->parentWidget()) {
                        if (qobject_cast<const ParameterControl*>(w))
                            return true;
                    }
                    return false;
                };
                for (SliderControl* slider : page->widget()->findChildren<SliderControl*>()) {
                    if (!slider->isVisibleTo(page) || partOfAnother(slider))
                        continue;
                    const QWidget* track = slider->Slider();
                    endsByColumn[slider->parentWidget()][track->mapTo(page, QPoint(track->width(), 0)).x()]
                        << CodeText(slider->Key());
                    boxWidths[slider->EditBox()->width()] << CodeText(slider->Key());
                }
                const auto described = [](const std::map<int, QStringList>& seen) {
                    QStringList texts;
                    for (const auto& entry : seen)
                        texts << QStringLiteral("%1: %2").arg(entry.first).arg(entry.second.join(QLatin1Char(' ')));
                    return texts.join(QStringLiteral("; ")).toStdString();
                };
                for (const auto& column : endsByColumn)
                    EXPECT_EQ(column.second.size(), 1u) << "track ends " << described(column.second);
                EXPECT_LE(boxWidths.size(), 1u) << "value boxes " << described(boxWidths);
            }
        }
    }
}

// Every control of every panel edits the value its declaration row
// describes: the right kind of value, the choices in the row's order, a
// default the control can show. The scaling-mode group edits the one value
// no effect declares.
TEST_F(PanelCatalogueWalk, EveryControlEditsTheKindOfValueItsRowDeclares)
{
    int walked = 0;
    for (int32_t effect : PanelEffects()) {
        for (ParameterControl* control : World().BoundControls(effect)) {
            const QVector<int> keys = control->ParameterKeys();
            ASSERT_FALSE(keys.isEmpty()) << CodeText(effect).toStdString() << " " << KindOf(control).toStdString();
            SCOPED_TRACE(CodeText(effect).toStdString() + " " + CodeText(keys.first()).toStdString());
            if (keys.first() == FourCC("FSmo")) {
                auto* group = qobject_cast<RadioGroupControl*>(control);
                ASSERT_NE(group, nullptr);
                EXPECT_EQ(CodesText(RadioCodes(group, {kScalingModeAdaptive, kScalingModeFixed})),
                          QStringLiteral("FSad FSfx"));
                EXPECT_EQ(ParameterType(FourCC("FSmo")), kTypeInt);
                continue;
            }
            for (int code : keys)
                ASSERT_NE(RowOf(effect, code), nullptr)
                    << "a control without a declaration row: " << CodeText(code).toStdString();
            const QString mismatch = Mismatch(control, keys.first(), *RowOf(effect, keys.first()));
            EXPECT_TRUE(mismatch.isEmpty()) << mismatch.toStdString();
            ++walked;
        }
    }
    EXPECT_GT(walked, 200);
}

// ---- the hostile-value walk ----

struct Hostile {
    const char* name;
    QVariant value;
};

/// One value of a wrong type for the code: a text where a number or flag is
/// stored, a number where a text is.
QVariant WrongTypeFor(int32_t code)
{
    const QVariant normal = ParameterDefault(code);
    if (normal.type() == QVariant::String)
        return QVariant(QPointF(3.5, -2.0));
    return QVariant(QStringLiteral("no value of this kind"));
}

std::vector<Hostile> HostileValues()
{
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"NaN", QVariant(std::numeric_limits<double>::quiet_NaN())},
        {"+inf", QVariant(inf)},
        {"-inf", QVariant(-inf)},
        {"+1e300", QVariant(1e300)},
        {"-1e300", QVariant(-1e300)},
        {"0", QVariant(0)},
        {"-1", QVariant(-1)},
        {"empty text", QVariant(QString())},
        {"1 MB text", QVariant(QString(1 << 20, QLatin1Char('7')))},
        {"NaN text", QVariant(QStringLiteral("nan 1179870840"))},
        {"list", QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")})},
    };
}

/// True for a value no control may emit: a number that is not finite, or a
/// text that spells one.
bool Unclean(const QVariant& value)
{
    static const QRegularExpression notFinite(QStringLiteral("\\b(nan|inf|infinity)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (value.type() == QVariant::Double || static_cast<int>(value.type()) == QMetaType::Float)
        return !std::isfinite(value.toDouble());
    if (value.type() == QVariant::String) {
        const QString text = value.toString();
        return notFinite.match(text.left(4096)).hasMatch();
    }
    return false;
}

/// What a control shows that cannot be right: a text field or edit box
/// spelling a number that is not finite, a slider outside its travel, a size
/// value that is not finite.
QString BrokenState(ParameterControl* control)
{
    static const QRegularExpression notFinite(QStringLiteral("\\b(nan|inf|infinity)\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (QLineEdit* edit : control->findChildren<QLineEdit*>()) {
        if (notFinite.match(edit->text().left(4096)).hasMatch())
            return QStringLiteral("shows \"%1\"").arg(edit->text().left(40));
    }
    for (QAbstractSlider* s : control->findChildren<QAbstractSlider*>()) {
        if (s->value() < s->minimum() || s->value() > s->maximum())
            return QStringLiteral("slider at %1 outside %2..%3").arg(s->value()).arg(s->minimum()).arg(s->maximum());
    }
    if (auto* size = qobject_cast<MultiModeSliderControl*>(control)) {
        const MultiModeValue v = size->Value();
        if (!std::isfinite(v.value))
            return QStringLiteral("holds a size that is not finite");
        if (v.mode != kScalingModeAdaptive && v.mode != kScalingModeFixed)
            return QStringLiteral("holds the mode %1").arg(v.mode);
    }
    return QString();
}

/// True when a control of the code converts its value when the scaling mode
/// changes (a size slider, an in-preview control holding sizes).
bool ConvertsOnScaling(int32_t effect, int32_t code)
{
    for (ParameterControl* control : World().BoundControls(effect)) {
        if (!control->ParameterKeys().contains(code))
            continue;
        const QString kind = KindOf(control);
        if (kind == QLatin1String("size") || kind == QLatin1String("preview"))
            return true;
    }
    return false;
}

TEST_F(PanelCatalogueWalk, HostileValuesLeaveEveryControlDefinedAndEmitNothingUnfinite)
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    ASSERT_NE(bridge, nullptr);
    QList<std::pair<int, QVariant>> emitted;
    QObject::connect(World().Window().Services(), &WindowServices::UIParameterChanged,
                     [&emitted](int key, QVariant value) {
                         emitted.append({key, value});
                     });

    ChooseScaling(kScalingModeAdaptive);
    for (int32_t effect : PanelEffects()) {
        World().Choose(effect);
        QList<int32_t> codes;
        for (ParameterControl* control : World().BoundControls(effect)) {
            for (int code : control->ParameterKeys()) {
                if (!codes.contains(code))
                    codes << code;
            }
        }
        for (int32_t code : codes) {
            std::vector<Hostile> values = HostileValues();
            values.push_back({"wrong type", WrongTypeFor(code)});
            const QVariant normal = ParameterDefault(code);
            for (const Hostile& hostile : values) {
                SCOPED_TRACE(CodeText(effect).toStdString() + " " + CodeText(code).toStdString() + " " + hostile.name);
                const ParameterMap before = bridge->currentParameters;
                emitted.clear();
                World().Window().Reflect(code, hostile.value);
                // Showing a value writes nothing back into the setting.
                EXPECT_TRUE(bridge->currentParameters == before) << "the setting changed";
                // The user switches the scaling mode there and back: every
                // size slider converts what it shows and reports it.
                auto* group = qobject_cast<RadioGroupControl*>(World().Control(effect, FourCC("FSmo")));
                if (group && ConvertsOnScaling(effect, code)) {
                    group->Button(kScalingModeFixed)->click();
                    group->Button(kScalingModeAdaptive)->click();
                }
                for (const auto& e : emitted)
                    EXPECT_FALSE(Unclean(e.second))
                        << CodeText(e.first).toStdString() << " emitted " << e.second.toString().left(60).toStdString();
                for (ParameterControl* control : World().BoundControls(effect)) {
                    const QString broken = BrokenState(control);
                    EXPECT_TRUE(broken.isEmpty())
                        << KindOf(control).toStdString() << " "
                        << CodeText(control->ParameterKeys().value(0)).toStdString() << " " << broken.toStdString();
                }
                // Back to the parameter's own value before the next case.
                World().Window().Reflect(code, normal);
                bridge->currentParameters = before;
            }
        }
    }
}

} // namespace
} // namespace didora
