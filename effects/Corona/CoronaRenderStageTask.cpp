#include "effects/Corona/CoronaRenderStageTask.h"

namespace didora::corona {

template <typename T>
void CoronaRenderStageTask<T>::Render(const Settings& settings)
{
    (void)settings; // the preparation read them for the whole render
    const auto prepared = this->PreparedData(this->Progress());
    DrawCoronaCell(*prepared, this->Cell(), this->Abort(), this->Progress());
}

template class CoronaRenderStageTask<unsigned char>;
template class CoronaRenderStageTask<unsigned short>;

} // namespace didora::corona
