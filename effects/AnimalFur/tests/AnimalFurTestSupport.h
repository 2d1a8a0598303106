#pragma once
// Shared fixtures of the Animal Fur tests: a filter with its parameters
// declared, default settings, and a hand-made render context over images in
// memory for calling the task's pieces directly.

#include "effects/AnimalFur/AnimalFurFilter.h"
#include "effects/AnimalFur/AnimalFurParameters.h"
#include "effects/AnimalFur/AnimalFurRenderStageTask.h"
#include "effects/framework/core/AbortTester.h"
#include "effects/framework/parameters/ParameterRegistry.h"
#include "effects/framework/parameters/RenderContext.h"
#include "effects/testing/EffectTestHelpers.h"
#include "effects/testing/RenderTestSupport.h"
#include "image/core/Image.h"
#include "image/core/SampleTraits.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace didora::animalfur {
namespace furtest {

/// A fresh Animal Fur filter whose parameters are in the registry.
inline boost::shared_ptr<AnimalFurFilter> MakeFurFilter()
{
    return effecttest::MakeDeclaredEffect<AnimalFurFilter>();
}

/// Every registered default, with the fur parameters' own defaults.
inline ParameterMap DefaultFurParameters()
{
    return effecttest::EffectDefaults<AnimalFurFilter>();
}

/// A context of one render over images held by the fixture: full-resolution
/// area = reference = `area`, output bounds `area` scaled by 1 / scale.
template <typename T>
struct ContextFixture {
    ContextFixture(const ParameterMap& map, const Rect& area, double pixelScale = 1.0,
                   const PixelFormat& format = PixelFormat(ColorModelRGB, 3, true))
        : parameters(map)
    {
        InstallCopyingColorConversion();
        context.selectionRect = area;
        context.filterRect = area;
        context.imageRect = area;
        context.referenceRect = area;
        const Rect scaled = area.Scaled(1.0 / pixelScale);
        context.scaledSelectionRect = scaled;
        context.scaledFilterRect = scaled;
        context.outputRect = scaled.AtOrigin();
        context.inverseScale = pixelScale;
        context.parameters = &parameters;
        context.abortTester = &abort;
        source.reset(new Image<T>(format, scaled));
        source->Fill(static_cast<T>(SampleTraits<T>::kMax / 2));
        context.source = source;
    }

    /// A task over `cell` of a fresh output image covering the output bounds.
    std::unique_ptr<AnimalFurRenderStageTask<T>> MakeTask()
    {
        output.reset(new Image<T>(source->format, context.scaledSelectionRect));
        output->Fill(0);
        context.output = output;
        boost::shared_ptr<Image<T>> view(new Image<T>(*output, output->Bounds()));
        return std::unique_ptr<AnimalFurRenderStageTask<T>>(new AnimalFurRenderStageTask<T>(nullptr, &context, view));
    }

    ParameterMap parameters;
    DummyAbortTester abort;
    RenderContext<T> context;
    boost::shared_ptr<Image<T>> source;
    boost::shared_ptr<Image<T>> output;
};

} // namespace furtest
} // namespace didora::animalfur
