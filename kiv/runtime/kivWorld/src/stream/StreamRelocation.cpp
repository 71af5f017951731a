// World relocation: one unit, or the whole world, moved by an offset, with
// every module that keeps world positions told.
#include "kivWorld/Stream.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/IntroManager.h"
#include "kivWorld/RelocatablePosition.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivCollide/CollisionMesh.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/StreamComponent.h"
#include "kivResource/GameNotifier.h"
#include "kivSys/Option.h"
#include "kivSys/ProfileSpan.h"

namespace kiv
{
namespace
{
bool s_relocationRequested = false;
bool s_relocationAroundPlayer = false;
int32 s_relocationUnit = 0;

Option<float>& RelocationOffsetOption()
{
    return WorldOptions::RelocationOffset();
}

const float kOffsetEpsilon = 0.000061035156f; // 2^-14

void AddOffset(Float4& v, const Vector3& o)
{
    v.x += o.x;
    v.y += o.y;
    v.z += o.z;
}

void AddOffset(float* v, const Vector3& o)
{
    v[0] += o.x;
    v[1] += o.y;
    v[2] += o.z;
}

void MoveMeshInstances(TerrainGroup* g, const Vector3& offset)
{
    for (uint32 m = 0; m < g->numCollisionMeshes; ++m)
        AddOffset(g->collisionMeshes[m]->position, offset);
}

void RelocateWorldDataRecords(LevelData* level, const Vector3& offset)
{
    WorldData* w = level->worldData;
    for (uint32 i = 0; i < w->m_introCount; ++i)
    {
        Intro* in = w->m_ppIntros[i];
        AddOffset(in->position, offset);
        if (in->flagsA & Intro::kA_SavedPosition)
            AddOffset(in->savedPosition, offset);
    }
    for (uint32 i = 0; i < w->numPlacedRecords; ++i)
        AddOffset(w->placedRecords[i].position, offset);
    // Stream portals: their position and quad move; the facing vector is a
    // direction and stays as it is.
    Terrain* t = level->terrain;
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
    {
        StreamPortal& p = t->streamPortals[i];
        AddOffset(p.position, offset);
        for (Float4& q : p.quad)
            AddOffset(q, offset);
    }
}

void MoveUnitWorldData(StreamUnit* u, const Vector3& offset)
{
    LevelData* level = u->level;
    RelocateWorldDataRecords(level, offset);
    WorldData* w = level->worldData;
    for (uint32 i = 0; i < w->numMarkers; ++i)
        AddOffset(w->markers[i]->position, offset);
    const float o[4] = {offset.x, offset.y, offset.z, 0.0f};
    IGameNotifier::GetInstance()->OnWorldRelocated(o);
    if (TerrainGroup* ref = level->terrain->signalTerrainGroup)
    {
        AddOffset(ref->position, offset);
        MoveMeshInstances(ref, offset);
    }
}
} // namespace

bool STREAM_IsOffsetNone(const Vector3& o)
{
    return o.x > -kOffsetEpsilon && o.x < kOffsetEpsilon && o.y > -kOffsetEpsilon && o.y < kOffsetEpsilon &&
           o.z > -kOffsetEpsilon && o.z < kOffsetEpsilon;
}

void STREAM_RelocateUnit(StreamUnit* unit, const Vector3& offset)
{
    if (!unit || !unit->level || STREAM_IsOffsetNone(offset))
        return;
    // Placed positions are the file's positions minus the world offset.
    LevelData* level = unit->level;
    level->worldOffset.x -= offset.x;
    level->worldOffset.y -= offset.y;
    level->worldOffset.z -= offset.z;
    if (unit->pCellGroup || (unit->pCoreUnit && unit->pCoreUnit->pCellGroup))
        SceneLayer::RelocateUnit(unit, offset);
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].IsLoaded() && table[s].pCoreUnit == unit && table[s].level)
            MoveUnitWorldData(&table[s], offset);
    MoveUnitWorldData(unit, offset);
    if (level->waterZ != kWaterZHigh && level->waterZ != kWaterZLow)
        level->waterZ += offset.z;
    Terrain* t = level->terrain;
    for (uint32 g = 0; g < t->numTerrainGroups; ++g)
    {
        TerrainGroup* group = t->terrainGroups[g];
        if (group == t->signalTerrainGroup)
            continue; // moved with the world data
        AddOffset(group->position, offset);
        MoveMeshInstances(group, offset);
    }
    InstanceManager& im = InstanceManager::Get();
    for (Instance* instance = im.GetFirst(); instance; instance = im.GetNext(instance))
    {
        const StreamComponent* sc = instance->GetStreamComponent();
        if (!sc || sc->m_currentUnit != unit->StreamUnitID)
            continue;
        instance->position = instance->position + offset;
        instance->oldPosition = instance->oldPosition + offset;
    }
}

void STREAM_RelocateGlobals(const Vector3& offset)
{
    if (STREAM_IsOffsetNone(offset))
        return;
    IntroManager::Get().OffsetRadialIntros(offset);
    const float o[4] = {offset.x, offset.y, offset.z, 0.0f};
    IGameNotifier::GetInstance()->OnWorldRelocated(o);
}

void STREAM_MoveWorld(const Vector3& offset, StreamUnit* onlyUnit)
{
    SceneLayer::RelocateWorld(offset);
    if (onlyUnit)
        STREAM_RelocateUnit(onlyUnit, offset);
    else
    {
        StreamUnit* table = StreamUnit::Table();
        for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
            if (table[s].IsLoaded())
                STREAM_RelocateUnit(&table[s], offset);
    }
    STREAM_RelocateGlobals(offset);
    if (!STREAM_IsOffsetNone(offset))
        RelocatablePosition::RelocateAll(offset);
}

void STREAM_RelocateWorld()
{
    if (!s_relocationRequested)
        return;
    ProfileSpan::Enter("STREAM_RelocateWorld");
    s_relocationRequested = false;
    const int32 id = s_relocationUnit ? s_relocationUnit : StreamFocus::GetInstance().m_currentUnitId;
    s_relocationUnit = 0;
    StreamUnit* unit = StreamUnit::FindLoaded(id);
    const TerrainGroup* ref = unit && unit->level ? unit->level->terrain->signalTerrainGroup : nullptr;
    if (ref)
    {
        Vector3 offset(-ref->position.x, -ref->position.y, -ref->position.z, 0.0f);
        const float v = RelocationOffsetOption().Get();
        if (v != 0.0f)
            offset = Vector3(v, v, v, 0.0f);
        if (s_relocationAroundPlayer)
        {
            s_relocationAroundPlayer = false;
            const StreamFocus& focus = StreamFocus::GetInstance();
            if (focus.m_numActiveFocusPoints)
                offset = Vector3(-focus.m_points[0].position.x, -focus.m_points[0].position.y,
                                 -focus.m_points[0].position.z, 0.0f);
        }
        STREAM_MoveWorld(offset, nullptr);
    }
    ProfileSpan::Leave();
}

void STREAM_RequestWorldRelocation(int32 unitId)
{
    s_relocationRequested = true;
    s_relocationUnit = unitId;
}

void STREAM_RequestWorldRelocationNow()
{
    s_relocationRequested = true;
}

void STREAM_RequestWorldRelocationAroundPlayer()
{
    s_relocationRequested = true;
    s_relocationAroundPlayer = true;
}
} // namespace kiv
