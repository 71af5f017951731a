#pragma once
// A cell: one room-like volume of the level. Cells belong to a cell group, are
// joined by portals and omni portals, may contain child cells and a grid of
// sub-cells, and hold occluders, lights and (through the sub-cells) entities.
// A cell is made empty by its group and initialised once from its bound cell
// data (CellData.h).

#include "kivScene/ScenePortal.h"
#include "kivScene/SceneCellContainer.h"
#include "kivScene/SceneSubCell.h"

namespace kiv
{
class OcclusionTree;
class SceneLight;
struct CellData;
struct CellStreamGroup;
struct OccluderRecord;
struct StaticOcclusionTree;
class BasicCullingVolume;
class IrradianceVolume;
class RenderModelInstance;
class SceneTerrain;
struct CellDataVec4;
struct CellTerrainRecord;
struct SceneIrradiancePath;

class SceneCell : public SceneCellContainer
{
public:
    explicit SceneCell(SceneCellGroup* group);
    ~SceneCell();
    SceneCell(const SceneCell&) = delete;
    SceneCell& operator=(const SceneCell&) = delete;

    // Initialises the cell from its bound data (once; the group calls it in order).
    void Init(CellData* data);

    SceneCellGroup* GetCellGroup() const { return m_pOwnerGroup; }
    SceneCell* GetParent() const { return m_pParentCell; }
    uint16 GetId() const { return m_id; }
    const char* GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    // Four floats 0..1 (from the cell data, or derived from the id).
    const Vector3& GetDebugColour() const { return m_debugColour; }
    CellData* GetCellData() const { return m_pCellData; }
    CellStreamGroup* GetStreamGroup() const;
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enable);
    // Copies the box; returns whether the cell has bounds.
    bool GetBounds(Vector3* centre, Vector3* halfExtents) const;
    bool HasBounds() const { return m_hasBounds; }
    bool IsNoSun() const;

    uint32 GetNumSubCells() const { return m_numSubCells; }
    SceneSubCell* GetSubCell(uint32 i) { return &m_subCells[i < m_numSubCells ? i : 0]; }
    const Array<SceneCellGroup*>& GetAttachedGroups() const { return m_attachedGroups; }

    // Portals: static + static omni + dynamic + dynamic omni.
    uint32 GetNumPortals() const;
    uint32 GetNumStaticPortals() const { return m_numPortals; }
    ScenePortalRecord* GetStaticPortal(uint32 i) { return i < m_numPortals ? &m_portals[i] : nullptr; }
    SceneDynamicPortal* CreateDynamicPortal(SceneCell* toCell, const Vector3* vertices, uint32 numVertices, int32 mode);
    uint32 GetNumDynamicPortals() const { return m_dynamicPortals.size(); }
    SceneDynamicPortal* GetDynamicPortal(uint32 index) const;
    void RemoveDynamicPortal(SceneDynamicPortal* portal);
    // Sets the target word of one static portal only.
    void SetPortalTarget(uint32 portalIdx, SceneCell* cell);
    void AddIncomingPortal(ScenePortalRecord* record);
    void RemoveIncomingPortal(ScenePortalRecord* record);

    void AddOmniConnection(SceneCell* toCell);
    void RemoveOmniConnection(SceneCell* toCell);
    void SetOmniPortalEnabled(SceneCell* target, bool enable);
    bool HasStaticOmniTarget(const SceneCell* cell) const;
    uint32 GetNumStaticOmniTargets() const { return m_numOmniTargets; }
    SceneCell* GetStaticOmniTarget(uint32 i) const { return m_omniTargets[i]; }
    const Array<SceneCell*>& GetDynamicOmniTargets() const { return m_dynamicOmniTargets; }
    const Array<ScenePortalRecord*>& GetIncomingPortals() const { return m_incomingPortals; }
    const Array<SceneCell*>& GetIncomingOmniSources() const { return m_incomingOmniSources; }

    // --- Terrain (SceneTerrain.h)
    // Places a terrain group of `owner` in the cell: at the record object's
    // root translation plus the owner's offset, or placed by `placement` (four
    // rows: axes, then translation) plus the owner's offset. Null without an
    // object. Static lights of the cell that cull objects light it unless it is dynamic.
    SceneTerrain* AddTerrainGroup(const CellTerrainRecord& record, SceneCellGroup* owner,
                                  const CellDataVec4* placement = nullptr);
    // Removes the terrain group made of the object `key` (nothing when absent).
    void RemoveTerrainGroup(const void* key);
    uint32 GetNumTerrainGroups() const { return m_terrainGroups.size(); }
    SceneTerrain* GetTerrainGroup(uint32 i) const { return m_terrainGroups[i]; }
    // Stream data: a count, then terrain-group records added while it is set.
    void SetStreamData(const uint32* list);
    void ClearStreamData();
    const uint32* GetStreamData() const { return m_pStreamData; }
    // Shared terrain that reaches the cell (not owned).
    void AddSharedTerrain(SceneTerrain* terrain);
    void RemoveSharedTerrain(SceneTerrain* terrain);
    const Array<SceneTerrain*>& GetSharedTerrainGroups() const { return m_sharedTerrainGroups; }
    // Moves the terrain groups that belong to `owner`.
    void TranslateTerrainGroups(SceneCellGroup* owner, const Vector3& offset);
    // The cell mesh placed in the renderer, or null.
    RenderModelInstance* GetMeshModel() const { return m_pMeshModel; }

    // Irradiance sources (SceneIrradiance.h); not owned.
    void SetIrradianceVolume(const IrradianceVolume* volume) { m_pIrradianceVolume = volume; }
    const IrradianceVolume* GetIrradianceVolume() const { return m_pIrradianceVolume; }
    void AddIrradiancePath(const SceneIrradiancePath* path) { m_irradiancePaths.push_back(path); }
    const Array<const SceneIrradiancePath*>& GetIrradiancePaths() const { return m_irradiancePaths; }
    // The irradiance path of static portal i (then of the dynamic portals' records).
    void SetPortalIrradiancePath(uint32 portal, const SceneIrradiancePath* path);

    uint32 GetNumOccluders() const;
    OccluderRecord* GetOccluder(uint32 i) const;

    // Re-places every registered light whose volume meets the portal's box.
    void UpdateLightsForPortal(const ScenePortalRecord& portal);
    void Relocate(const Vector3& offset, bool includeDynamicPortals);
    void AttachGroup(SceneCellGroup* group);
    void DetachGroup(SceneCellGroup* group);

    // Lights registered with the cell.
    const Array<SceneLight*>& GetLights() const { return m_lights; }
    // Registers the light (both lists); a light that is not dynamic also takes
    // an entry of the cell's static lights. `tree` (may be null) limits what the
    // light reaches in the cell: an entry with trees lights what any of them
    // sees; a registration without one lights the whole cell.
    void RegisterLight(SceneLight* light, const OcclusionTree* tree = nullptr);
    void RemoveLight(SceneLight* light);

    // Entries of the lights that are not dynamic. The first 64 are kept for
    // forward lights, and only they mark the sub-cells they light wholly or
    // partly (bit i of the sub-cells' masks for entry i).
    enum : uint32
    {
        kForwardSlots = 64,
    };
    uint32 GetNumLightEntries() const { return m_staticLights.size(); }
    SceneLight* GetLightEntry(uint32 i) const { return m_staticLights[i]; }
    // The trees that limit entry i (empty: the light reaches the whole cell).
    const Array<const OcclusionTree*>& GetLightEntryTrees(uint32 i) const { return m_lightEntryTrees[i]; }
    // The light's entry, or -1.
    int32 FindLightEntry(const SceneLight* light) const;
    // The entry the light takes, or -1 (every forward slot taken by a forward light).
    int32 AddLightEntry(SceneLight* light);
    // Makes the static entity a shadow caster of the static lights whose entries
    // reach the sub-cell (wholly, or partly and the light's volume meets it).
    void UpdateStaticCasters(SceneEntity* entity, SceneSubCell* subCell);

    // Per-view state (reset lazily against the scene's view counter).
    void ResetViewState();
    // Adds a tree (once) to the view trees; `link` is room for the list entry.
    void AddViewTree(const OcclusionTree* tree, void* link);
    // The trees of what reaches the cell in this view, one per path that reached
    // it (trees are never changed once handed along, so they are shared, not
    // copied); the cell's contents are visible when any of them sees them.
    struct ViewTree
    {
        const OcclusionTree* m_tree;
        ViewTree* m_next;
    };
    ViewTree* m_pViewTrees;
    uint32 m_numViewTrees;
    // The view trees flattened for the jobs (on the scene heap, this view only).
    StaticOcclusionTree** m_flatTrees;
    struct SceneTraceNode* m_pTraceNode;  // the cell's latest entry in the view's trace
    uint32 m_resetStamp;
    uint32 m_visibleStamp;
    volatile int32 m_spinLock;
    uint8 m_excluded;
    uint8 m_viewFlags;          // bit 1: tree needs occluders
    uint8 m_gatherMark;
    uint8 m_collectMark;
    uint8 m_sunPathMark;        // on the sun backtrace's path
    bool m_sunReaches;          // the sun backtrace reached the sun through the cell
    uint32 m_sunStamp;          // view of the last sun backtrace through the cell
    uint32 m_orderKey;          // creation order: a stable order for per-view lists
    SceneLight* m_pLastViewLight;
    Array<SceneLight*> m_viewLights;

private:
    friend class SceneCellContainer;
    friend class SceneCellGroup;
    void ReleaseCellData();
    void CollectLightsInto(SceneLight** lights, uint32* count, uint32 max);
    void ReplaceLights(SceneLight** lights, uint32 count);
    void MarkSubCells(uint32 entry, const SceneLight* light);
    void ClearSubCellMarks(uint32 entry);
    // Whether a tree of the entry sees the volume (true for an entry without trees).
    bool EntrySees(uint32 entry, const BasicCullingVolume& volume) const;

    SceneSubCell* m_subCells;
    uint32 m_numSubCells;
    uint16 m_id;
    bool m_hasBounds;
    bool m_enabled;
    Vector3 m_boundsCentre;
    Vector3 m_boundsHalfExtents;
    ScenePortalRecord* m_portals;
    uint32 m_numPortals;
    Array<Vector3> m_portalVertices;
    SceneCell** m_omniTargets;
    uint32 m_numOmniTargets;
    Array<SceneDynamicPortal*> m_dynamicPortals;
    Array<SceneCell*> m_dynamicOmniTargets;
    Array<ScenePortalRecord*> m_incomingPortals;
    Array<SceneCell*> m_incomingOmniSources;
    Array<SceneCellGroup*> m_attachedGroups;
    Array<SceneLight*> m_lights;
    Array<SceneLight*> m_staticLights;  // null: a free entry
    Array<Array<const OcclusionTree*>> m_lightEntryTrees;  // per entry
    CellData* m_pCellData;
    const char* m_name;
    Vector3 m_debugColour;
    const IrradianceVolume* m_pIrradianceVolume;
    Array<const SceneIrradiancePath*> m_irradiancePaths;
    Array<SceneTerrain*> m_terrainGroups;        // owned
    Array<SceneTerrain*> m_sharedTerrainGroups;  // not owned
    const uint32* m_pStreamData;
    RenderModelInstance* m_pMeshModel;
    void InitTerrainAndMesh();
    void ReleaseTerrainAndMesh();
    void RegisterLightWithTerrain(SceneLight* light);
    void UnregisterLightFromTerrain(SceneLight* light);
};
} // namespace kiv
