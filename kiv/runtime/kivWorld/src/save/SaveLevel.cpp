#include "kivWorld/SaveGame.h"

#include "kivWorld/unit/LevelData.h"

#include "kivSave/SaveInfo.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
void SAVE_SaveLevel(int32 unitId, const LevelData* level)
{
    KIV_ASSERT_MSG(level, "level");
    KIV_ASSERT_MSG(level && level->terrain, "level->terrain");
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info || !level || !level->terrain)
        return;
    const Terrain* t = level->terrain;
    if (!(t->flags & 3u))
        return;
    // One level block per unit: older ones of the unit go first, so repeated
    // saves and dumps never fill the area.
    for (SavedBlock* b = info->First(); b; b = info->Next(b))
        if (b->GetKind() == SAVED_ID_LEVEL && b->word4 == uint32(unitId))
            info->DeleteBlock(b);
    const float originZ = t->signalTerrainGroup ? t->signalTerrainGroup->position.z : 0.0f;
    uint32 count = 0;
    for (uint32 i = 0; i < t->numTerrainGroups; ++i)
    {
        const TerrainGroup* g = t->terrainGroups[i];
        if (g->levelId != 0 && g->levelId != 0xFFFFFFFFu &&
            (g->position.x != 0.0f || g->position.y != 0.0f || g->position.z != 0.0f))
            ++count;
    }
    SavedLevelBlock* block =
        reinterpret_cast<SavedLevelBlock*>(info->AllocBlock(SAVED_ID_LEVEL, 16 + 16 * count));
    if (!block)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "Ran out of save Space. Can not save anymore.\n");
        KIV_ASSERT_MSG(false, "Ran out of save Space. Can not save anymore.");
        return;
    }
    block->unitId = uint32(unitId);
    const float w = level->waterZ;
    block->waterZ = (w == kWaterZHigh || w == kWaterZLow) ? w : w - originZ;
    block->numBsps = uint16(count);
    uint32 written = 0;
    for (uint32 i = 0; i < t->numTerrainGroups && written < count; ++i)
    {
        const TerrainGroup* g = t->terrainGroups[i];
        if (g->levelId == 0 || g->levelId == 0xFFFFFFFFu ||
            (g->position.x == 0.0f && g->position.y == 0.0f && g->position.z == 0.0f))
            continue;
        SavedLevelBlock::Entry& e = block->Entries()[written++];
        e.x = g->position.x;
        e.y = g->position.y;
        e.z = g->position.z;
        e.index = int32(i);
    }
    KIV_ASSERT_MSG(written == count, "actualindex == numTerrainGroups");
}
} // namespace kiv
