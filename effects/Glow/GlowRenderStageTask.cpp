#include "effects/Glow/GlowRenderStageTask.h"

namespace didora::glow {

template <typename T>
void GlowRenderStageTask<T>::Render(const Settings& settings)
{
    (void)settings; // the preparation read them for the whole render
    const auto prepared = this->PreparedData(this->Progress());
    DrawGlowCell(*prepared, this->Cell(), this->Abort(), this->Progress());
}

template class GlowRenderStageTask<unsigned char>;
template class GlowRenderStageTask<unsigned short>;

} // namespace didora::glow
