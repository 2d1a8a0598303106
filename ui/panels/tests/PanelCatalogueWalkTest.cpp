// Walks over every panel the program installs (whoever wrote it): every
// bound slider offers what its declaration row says, and no value a preset,
// the plug-in or a pasted text can carry breaks a panel.

#include "effects/framework/EffectCatalog.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/parameters/MultiModeValue.h"
#include "effects/framework/parameters/ParameterDeclaration.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "image/core/FourCC.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RadioGroupControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/SliderDescription.h"
#include "ui/controls/WindowServices.h"
#include "ui/panels/tests/PanelWalkSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <QAbstractSlider>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cmath>
#include <limits>

namespace didora {
namespace {

using testing::CodeText;
using testing::KindOf;
using testing::PanelWorld;

PanelWorld* current = nullptr;

/// The world of the running test.
PanelWorld& World()
{
    return *current;
}

class PanelCatalogueWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = std::make_unique<PanelWorld>();
        current = world.get();
    }
    void TearDown() override
    {
        current = nullptr;
        world.reset();
    }

private:
    std::unique_ptr<PanelWorld> world;
};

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
