#pragma once
// One box of a cell's sub-cell grid with the entities registered in it: the
// static entities first (positions 0 .. m_numStaticEntities-1), then the dynamic
// ones, so passes that want one kind read one run.

#include "kivMath/Vector3.h"
#include "kivSys/Array.h"

namespace kiv
{
class SceneCell;
class SceneEntity;

class SceneSubCell
{
public:
    SceneSubCell();

    // A dynamic entity is appended; a static one goes to m_numStaticEntities (the
    // entity there moves to the end).
    void AddEntity(SceneEntity* entity);
    // Position of the entity, or -1. Starts at the last position found.
    int32 FindEntity(const SceneEntity* entity);
    // Removes the entity (asserts it is there); order within each run is not kept.
    void RemoveEntity(SceneEntity* entity);
    void RemoveEntityAt(uint32 index);
    // Moves the entity between the static and dynamic runs after its mode
    // changed, keeping the order of the others; returns its new position.
    int32 MobilityChanged(SceneEntity* entity);
    void Clear();

    uint32 GetNumEntities() const { return m_entities.size(); }
    SceneEntity* GetEntity(uint32 i) const { return m_entities[i]; }

    Vector3 m_centre;
    Vector3 m_halfExtents;
    SceneCell* m_pOwner;
    uint32 m_numStaticEntities;
    uint32 m_lastIndex;
    Array<SceneEntity*> m_entities;
    uint64 m_fullyLitMask;
    uint64 m_partlyLitMask;
    uint8 m_gatherMark;
};
} // namespace kiv
