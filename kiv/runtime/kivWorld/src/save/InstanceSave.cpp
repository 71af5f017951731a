#include "kivWorld/InstanceSave.h"

#include "kivWorld/unit/LevelData.h"

namespace kiv
{
void GetLevelOrigin(const LevelData* level, float* out)
{
    out[0] = out[1] = out[2] = 0.0f;
    const TerrainGroup* g = level && level->terrain ? level->terrain->signalTerrainGroup : nullptr;
    if (g)
    {
        out[0] = g->position.x;
        out[1] = g->position.y;
        out[2] = g->position.z;
    }
}

void ReintroduceSavedInstances(StreamUnit* unit)
{
    KIV_UNUSED(unit);
}

bool SAVE_SaveInstance(Instance* instance, const LevelData* level)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(level);
    return false;
}
} // namespace kiv
