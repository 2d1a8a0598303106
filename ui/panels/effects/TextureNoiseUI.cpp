// The Texture Noise panel: one page. Fractal Roughness applies only to the
// two fractal textures; Opacity Noise only where the image has transparency
// (the host's per-image flag, read once when the panel is built); and the
// whole page is off while the effect is chosen on a CMYK image.

#include "effects/TextureNoise/TextureNoiseParameters.h"
#include "effects/framework/GeneralFilter.h"
#include "effects/framework/IHostAdapter.h"
#include "effects/framework/parameters/FrameworkCodes.h"
#include "effects/framework/parameters/ParameterMap.h"
#include "image/core/PixelFormat.h"
#include "ui/controls/CheckboxControl.h"
#include "ui/controls/LayerFillControl.h"
#include "ui/controls/ListBoxControl.h"
#include "ui/controls/MultiModeSliderControl.h"
#include "ui/controls/RandomSeedControl.h"
#include "ui/controls/RotationControl.h"
#include "ui/controls/SliderControl.h"
#include "ui/controls/TabWidget.h"
#include "ui/panels/SubFilterUI.h"
#include "ui/panels/effects/ControlStates.h"

#include <QCoreApplication>
#include <QPointer>

namespace didora {

namespace {

// Texts special to this panel are translated in the "TextureNoiseUI" context.
QString Own(const char* text)
{
    return QCoreApplication::translate("TextureNoiseUI", text);
}

// The result is null when there is no filter instance, and also when the instance has no adapter,
// so callers must test it before use.
IHostAdapter* Host()
{
    GeneralFilter* bridge = GeneralFilter::Instance();
    return bridge ? bridge->hostAdapter : nullptr;
}

} // namespace

// Two kinds of state are handled at different times. Whether Opacity Noise can be used is settled
// once at the end of CreateControls, while the roughness slider and the page as a whole are
// updated in OnParameterChanged. Only those last two are therefore kept as members.
class TextureNoiseUI : public SubFilterUI {
    Q_OBJECT
public:
    using SubFilterUI::SubFilterUI;
    void CreateControls() override;
    void OnParameterChanged(int key, QVariant value) override;

private:
    QPointer<TabWidget> basicPage;
    QPointer<SliderControl> roughness;
};

void TextureNoiseUI::CreateControls()
{
    using namespace texturenoise;
    TabWidget* page = AddTab(Own("Basic"));
    // The page itself is remembered so that everything on it can be switched with one call,
    // without a list of its controls.
    basicPage = page;
    AddScalingModeGroup(page);

    AddControlToTab(new LayerFillControl(kColorSource, QObject::tr("Color Source"),
                                         QObject::tr("Add Noise to a Solid Color"),
                                         Own("Fill with a solid color and add texture noise"), Own("Color"), QString(),
                                         QObject::tr("Add Noise to Original Image"),
                                         Own("Keep the original image and add texture noise"), QString(), QString()),
                    page);
    AddControlToTab(MakeSlider(kHueNoise, Own("Amount of noise variation in hue")), page);
    AddControlToTab(MakeSlider(kSaturationNoise, Own("Amount of noise variation in saturation")), page);
    AddControlToTab(MakeSlider(kBrightnessNoise, Own("Amount of noise variation in brightness")), page);
    // A local pointer is enough, as the slider is enabled or disabled at the end of this method
    // and not again.
    SliderControl* opacity =
        AddControlToTab(MakeSlider(kOpacityNoise, Own("Amount of noise variation in transparency")), page);
    AddControlToTab(MakeDial(kRotation, Own("Rotates the texture before drawing")), page);

    auto* texture =
        MakeList(kTexture, Own("Choose a texture pattern for the noise"),
                 {QObject::tr("Smooth Lumps"), QObject::tr("Smooth Fractal"), QObject::tr("Wrinkled Fractal"),
                  QObject::tr("Dots"), QObject::tr("Crinkles"), QObject::tr("Diamonds")});
    AddControlToTab(texture, page);

    // Width and height of the features are lengths, so both follow the scaling mode chosen at the
    // top of the page.
    AddScalingControlToTab(
        MakeSizeSlider(kFeatureWidth,
                       Own("Horizontal size of the texture features (lumps, dots, crinkles, or diamonds)")),
        page);
    AddScalingControlToTab(
        MakeSizeSlider(kFeatureHeight,
                       Own("Vertical size of the texture features (lumps, dots, crinkles, or diamonds)")),
        page);
    roughness = AddControlToTab(
        MakeSlider(kRoughness, Own("Amount of detail when using Smooth Fractal or Wrinkled Fractal patterns")), page);
    AddControlToTab(
        MakeCheckbox(kInvert, Own("Flips the texture values from positive to negative before adding to the image")),
        page);
    AddControlToTab(MakeCheckbox(kSeamless, QObject::tr("Check this box to create a smoothly repeating pattern")),
                    page);
    AddControlToTab(new RandomSeedControl(kRandomSeed), page);

    // Transparency noise needs an image with transparency; the standalone
    // program's images never have it.
    IHostAdapter* host = Host();
    // Without a host the id is -1. The test below then fails at `image >= 0` and never reaches
    // host->IsImageFlagged, so the order of its two halves keeps a null host from being used. With
    // a host and a valid id, the flag alone decides.
    const int image = host ? host->CurrentImageId() : -1;
    opacity->setEnabled(image >= 0 && host->IsImageFlagged(image));
}

// The texture and the chosen effect arrive under different keys and are handled apart: the first
// switches one slider, the second the whole page.
void TextureNoiseUI::OnParameterChanged(int key, QVariant value)
{
    if (key == texturenoise::kTexture) {
        const int32_t texture = VariantToInt(value);
        // Smooth Fractal and Wrinkled Fractal turn the slider on; Dots, for example, matches
        // neither and turns it off, as does a value that is not in the list.
        SetControlEnabled(roughness,
                          texture == texturenoise::kSmoothFractal || texture == texturenoise::kWrinkledFractal);
    } else if (key == kFilterModeCode && VariantToInt(value) == EffectCode()) {
        // Reached only when the effect now chosen is this panel's own; choosing another one leaves
        // the page as it was.
        IHostAdapter* host = Host();
        // With no host the colour model cannot be asked for, so the page keeps its present state.
        if (!host)
            return;
        // The colour model is asked for again each time the effect is chosen. A page turned off
        // for a CMYK image is thus turned on again when the effect is next chosen on an image of
        // another model.
        SetControlEnabled(basicPage, host->PixelFormatOf({}).colorModel != ColorModelCMYK);
    }
}

} // namespace didora

DIDORA_EFFECT_PANEL(TextureNoiseUI, "lmtN")

#include "TextureNoiseUI.moc"
