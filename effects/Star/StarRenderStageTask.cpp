/*
 * Renders one cell: stops if cancelled, fetches the shared preparation, then composites the star
 * over the cell.
 */
#include "effects/Star/StarRenderStageTask.h"

namespace didora::star {

template <typename T>
void StarRenderStageTask<T>::Render(const Settings& settings)
{
    AbortTester& abort = this->Abort();
    // Checked first, so that a cancelled task throws before it can start the preparation.
    abort.ThrowIfAborted();
    this->Progress().SetProgress(0.05);
    const RenderPreferences preferences = PreferencesOfStage(this->stage);
    const auto prepared = this->Prepared().Get(
        [&](const auto&) { return PrepareStar(settings, this->Context(), preferences, this->Cell().format); });
    DrawStarCell(*prepared, this->Cell(), abort, this->Progress());
}

template class StarRenderStageTask<unsigned char>;
template class StarRenderStageTask<unsigned short>;

} // namespace didora::star
