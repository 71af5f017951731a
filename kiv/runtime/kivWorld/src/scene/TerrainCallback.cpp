#include "scene/SceneLayerInternal.h"

namespace kiv
{
void scenelayer::ReleaseWaterSurface(TerrainGroup* group)
{
    KIV_UNUSED(group);
}

void scenelayer::ClearWaterDistortion()
{
}
} // namespace kiv
