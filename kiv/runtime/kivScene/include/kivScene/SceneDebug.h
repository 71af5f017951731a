#pragma once
// The scene's development hooks: a listener told of every change of the scene
// (cell groups, entities, lights, cell contents) and listeners told of the next
// traversal of the camera or of one light, replayed in the order of the walk.

#include "kivMath/Vector3.h"

namespace kiv
{
class DebugDisplay;
class SceneCell;
class SceneCellGroup;
class SceneEntity;
class SceneLight;
class SceneTerrain;

class ISceneMutationListener
{
public:
    virtual ~ISceneMutationListener() {}
    virtual void OnCellGroupAdded(SceneCellGroup* group, uint32 index) = 0;
    virtual void OnCellGroupRemoved(SceneCellGroup* group, uint32 index) = 0;
    virtual void OnCellGroupRenamed(SceneCellGroup*) {}
    virtual void OnEntityAdded(SceneEntity* entity, uint32 index) = 0;
    virtual void OnEntityRemoved(SceneEntity* entity, uint32 index) = 0;
    virtual void OnEntityRenamed(SceneEntity*, uint32) {}
    virtual void OnLightAdded(SceneLight* light, uint32 index) = 0;
    virtual void OnLightRemoved(SceneLight* light, uint32 index) = 0;
    virtual void OnLightRenamed(SceneLight*, uint32) {}
    virtual void OnCellContentAdded(void* item, SceneCell* cell) = 0;
    virtual void OnCellContentRemoved(void* item, SceneCell* cell) = 0;
};

class ISceneTraceListener
{
public:
    virtual ~ISceneTraceListener() {}
    virtual void Begin() = 0;
    // The walk enters `cell` from `fromCell` (null at the start) through the
    // listed portals of `fromCell` (indices: static portals, then dynamic ones).
    virtual void EnterCell(SceneCell* cell, SceneCell* fromCell, const uint32* portalIndices, uint32 count) = 0;
    virtual void EnterCellThroughOmniPortal(SceneCell* cell, SceneCell* fromCell) = 0;
    virtual void IntersectTerrain(SceneCell* cell, SceneTerrain* terrain) = 0;
    virtual void IntersectLight(SceneCell* cell, SceneLight* light) = 0;
    virtual void IntersectEntity(SceneCell* cell, SceneEntity* entity) = 0;
    virtual void Exit() = 0;
    virtual void End() = 0;
};

class SceneDebug
{
public:
    // Where the development displays draw (null: the displays that print or use
    // its shapes do not run).
    void SetDebugRender(DebugDisplay* render) { m_pDebugRender = render; }
    DebugDisplay* GetDebugRender() const { return m_pDebugRender; }
    // The cell the game reports the player to be in (the displays' 'P').
    void SetPlayerCell(SceneCell* cell) { m_pPlayerCell = cell; }
    SceneCell* GetPlayerCell() const { return m_pPlayerCell; }
    void SetValue(uint32 value) { m_value = value; }
    uint32 GetValue() const { return m_value; }
    // Null stops the reports.
    void SetMutationListener(ISceneMutationListener* listener) { m_pMutationListener = listener; }
    ISceneMutationListener* GetMutationListener() const { return m_pMutationListener; }
    // Traces the camera's traversals while set (a listener usually removes
    // itself at End); null stops tracing.
    void SetTraceListener(ISceneTraceListener* listener) { m_pTraceListener = listener; }
    ISceneTraceListener* GetTraceListener() const { return m_pTraceListener; }
    // Traces the next walk of the light (its cell update or per-view walk).
    void SetLightTraceListener(SceneLight* light, ISceneTraceListener* listener);

private:
    uint32 m_value = 0;
    DebugDisplay* m_pDebugRender = nullptr;
    SceneCell* m_pPlayerCell = nullptr;
    ISceneMutationListener* m_pMutationListener = nullptr;
    ISceneTraceListener* m_pTraceListener = nullptr;
};

// A debug colour from a byte: its bits reversed, taken modulo 36, around a hue circle.
Vector3 DebugColourFromId(uint32 byte);
} // namespace kiv
