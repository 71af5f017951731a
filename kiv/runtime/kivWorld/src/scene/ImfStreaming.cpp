#include "scene/SceneLayerInternal.h"

namespace kiv
{
void scenelayer::CreateImfStreaming(int32 mode)
{
    KIV_UNUSED(mode);
}

void scenelayer::DestroyImfStreaming()
{
}

void scenelayer::RelocateUnitImfDrawables(StreamUnit* unit, const Vector3& offset)
{
    KIV_UNUSED(unit);
    KIV_UNUSED(offset);
}

void scenelayer::ProcessImfTrees(uint32 budgetMicroseconds)
{
    KIV_UNUSED(budgetMicroseconds);
}
} // namespace kiv
