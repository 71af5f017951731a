#pragma once
// The scene: everything that can be seen in a level. It holds the cell groups
// (the global and exterior groups, then one per added unit), the cells inside
// them with their portals and occluders, the entities and the lights; answers
// lookups by index and by 16-bit id; places entities and lights into the cells
// they touch; and renders views: for each view it walks the cells the camera
// sees through portals, runs the scene jobs that test what those cells hold,
// gathers the visible entities and lights and draws them through the render
// device with their lights.

#include "kivScene/CameraViewParams.h"
#include "kivScene/SceneDebug.h"
#include "kivScene/SceneVolumes.h"
#include "kivScene/SceneJobManager.h"
#include "kivSys/Array.h"
#include "kivSys/TransientHeapAllocator.h"

namespace kiv
{
class OcclusionTree;
class CullingFrustum;
class DebugDisplay;
struct PackedConvexHull;
class CommonRenderDevice;
class SceneCell;
class SceneCellGroup;
class SceneEntity;
class SceneLight;
class SceneTerrain;
struct StaticOcclusionTree;
struct CellGroupData;
struct PortalLink;
struct OccluderRecord;
struct ScenePortalRecord;
struct SceneViewState;

// Told before and after each view it belongs to.
class SceneViewCallback
{
public:
    virtual ~SceneViewCallback() {}
    virtual void BeginView(const CameraViewParams* view) = 0;
    virtual void EndView() = 0;
};

// Per-view values every scene job reads.
struct SceneJobContext
{
    Vector3 m_eye;
    Vector3 m_forward;
    uint32 m_frame = 0;
    uint32 m_regionMask = 0;
    uint32 m_regionValue = 0;
    float m_lodScale = 1.0f;
    // Added to every distance the draw-distance test measures: the renderer's
    // "kivRender/LOD/Global LOD Bias" (0 where no module registers it).
    float m_lodBias = 0.0f;
};

class Scene
{
public:
    enum : uint32
    {
        kDefaultSceneHeapSize = 0x200000,  // "kivScene": per-render trees, lists and job records
        kDefaultJobHeapSize = 0x40000,     // "kivSceneJob": trees made by traversal jobs
    };
    // Made by SceneManager::CreateScene. Large levels may ask for larger heaps.
    explicit Scene(CommonRenderDevice* device, uint32 sceneHeapSize = kDefaultSceneHeapSize,
                   uint32 jobHeapSize = kDefaultJobHeapSize);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    CommonRenderDevice* GetRenderDevice() const { return m_pRenderDevice; }

    // --- Cell groups
    // Binds the unit's cell-group block (CellDataLoader.h) and adds its group.
    // Null, with a logged line, when the block is refused.
    SceneCellGroup* AddCellGroup(void* block, uint32 size);
    // Destroys a unit's group (the built-in groups stay).
    void RemoveCellGroup(SceneCellGroup* group);
    uint32 GetNumCellGroups() const { return m_cellGroups.size(); }
    SceneCellGroup* GetCellGroup(uint32 index) const;
    SceneCell* GetGlobalCell() const;
    SceneCell* GetExteriorCell() const;

    // --- Ids (cells and occluders)
    // The cell with the id, null when none (an occluder's id reports "Requested ID is not a cell").
    SceneCell* GetCell(uint16 id) const;
    // Sets the occluder's enabled bit; null (and a report) for an unknown id.
    OccluderRecord* SetOccluderEnabled(uint16 id, bool enable);
    bool IsOccluderEnabled(uint16 id) const;
    void RegisterId(uint16 id, void* object, bool isCell);
    // Removes the entry only while it still names `object`.
    void UnregisterId(uint16 id, const void* object);

    // --- Portals
    void SetPortalEnabled(PortalLink* link, bool enable);
    bool IsPortalEnabled(const PortalLink* link) const;
    // Binds a static portal to "unit::cell": now when that unit is loaded, else when it is added.
    void BindPortalToNamedCell(const char* name, SceneCell* cell, uint32 portalIndex);
    SceneCell* FindCellByQualifiedName(const char* name, uint16* value) const;
    uint32 GetNumPendingBindings() const;

    // --- Entities and lights
    SceneEntity* CreateEntity();
    SceneLight* CreateLight(int32 type, float range);
    uint32 GetNumEntities() const { return m_entities.size(); }
    SceneEntity* GetEntity(uint32 index) const;
    uint32 GetNumLights() const { return m_lights.size(); }
    SceneLight* GetLight(uint32 index) const;

    // --- Terrain
    // A terrain over the caller's node tree (SceneTerrain.h), placed at `offset`.
    SceneTerrain* CreateTerrain(const struct TerrainNode* nodes, uint32 count, const Vector3& offset);
    void DestroyTerrain(SceneTerrain* terrain);
    // Terrains whose nodes the last view saw.
    const Array<SceneTerrain*>& GetVisibleTerrains() const { return m_lastVisibleTerrains; }

    // --- Camera cells
    // When set, the camera cells are looked for in this group only.
    void SetForcedCameraCellGroup(SceneCellGroup* group) { m_pForcedCameraCellGroup = group; }
    // Renders a view clipped by its clip plane (which it must have).
    void RenderPartition(const CameraViewParams& view);
    // One line per entity on the scene's trace channel: index, state, name,
    // move state, flags and its drawable; `verbose` adds its bounds and cells.
    // `onlyInView`: only enabled entities with a drawable that the last view's
    // frustum meets.
    void DumpEntities(bool verbose, bool onlyInView = false);

    // --- Queries
    // First cell, in the unit groups, that contains the position.
    SceneCell* FindCell(const Vector3& position) const;
    // Cells of the unit groups the volume meets; at most `max` written, returns
    // how many. With `centerTakesPrecedence` (spheres only) a group answers with
    // the cell containing the centre when there is one.
    uint32 GetCellsIntersectingVolume(const BasicCullingVolume& volume, SceneCell** cells, uint32 max,
                                      bool centerTakesPrecedence, const char* name);

    // --- Irradiance and the entities' lighting caches (SceneIrradiance.h)
    // The irradiance at a point: the cell's irradiance volume, else its group's
    // data blended with its paths; the neutral value outside every cell.
    bool SampleIrradiance(const Vector3& point, struct SceneIrradianceSample* out);
    void SetIrradianceFallback(class ISceneIrradianceFallback* fallback) { m_pIrradianceFallback = fallback; }
    // Moves every converging cache towards its sampled value by at most
    // `maxStep` per component; caches that arrive leave the update list.
    void UpdateEntityCaches(float maxStep);
    // Every cache samples again on its next use.
    void InvalidateEntityCaches();
    void AddToCacheUpdateList(SceneEntity* entity);
    void RemoveFromCacheUpdateList(SceneEntity* entity);
    SceneEntity* GetFirstCacheUpdateEntity() const { return m_pFirstCacheEntity; }

    // --- Light flushes
    // Sets the flush request; returns whether one was already set.
    bool ScheduleFlush();
    bool IsFlushScheduled() const { return m_flushScheduled; }
    void FlushLights(bool all);
    // Re-places the light now, or at the scheduled flush.
    void ReplaceLight(SceneLight* light);

    // --- Light and region selection
    // ANDed into every light's light mask when the light is used in a view.
    int32 GetLightMaskFilter() const { return m_lightMaskFilter; }
    void SetLightMaskFilter(int32 mask) { m_lightMaskFilter = mask; }
    // A light takes part in a view only when it is enabled and (its filtered
    // light mask AND the select mask) equals the select value.
    void SetLightSelectMask(uint32 mask) { m_lightSelectMask = mask; }
    void SetLightSelectValue(uint32 value) { m_lightSelectValue = value; }
    // Handed to the scene jobs and the terrain in the job context.
    void SetRegionMask(uint32 mask) { m_regionMask = mask; }
    void SetRegionValue(uint32 value) { m_regionValue = value; }

    // --- Rendering
    // Renders one view. `cells` (may be null) are forced camera cells; the
    // callback (may be null) is told before and after the view. A Render made
    // while one runs (from a callback or a drawable) is queued and processed in
    // the same render, right after the view during which it was queued; requests
    // queued during one view run last-queued first.
    void Render(const CameraViewParams& view, SceneCell* const* cells, uint32 numCells,
                SceneViewCallback* callback = nullptr);
    uint32 GetFrame() const { return m_frame; }
    // Draws every enabled entity with a drawable whose volume meets the view's
    // orthographic frustum, without cells or lights (the view's field of view is ignored).
    void DrawEntitiesInView(const CameraViewParams& view);
    // A projector's captured model (CapturedModel.h; the caller releases it):
    // `transform` places the projector looking along its +Z axis, the other
    // values shape its frustum (aspect 1). Every enabled entity with a drawable
    // whose volume meets the frustum captures itself; the terrain groups under
    // it whose region bits pass are handed over. Null without a device.
    class CapturedModel* CaptureModel(const Matrix& transform, float fovY, float nearZ, float farZ,
                                      const void* material);
    // Moves everything: every entity, light and cell group.
    void Relocate(const Vector3& offset);
    // Every entity takes its bounds and LOD data from its drawable again and
    // refreshes its placement.
    void RefreshEntities();
    // What the last view found (valid until the next Render).
    const Array<SceneCell*>& GetVisibleCells() const { return m_lastVisibleCells; }
    const Array<SceneEntity*>& GetVisibleEntities() const { return m_lastVisibleEntities; }
    const Array<SceneLight*>& GetVisibleLights() const { return m_lastVisibleLights; }
    const Array<SceneCell*>& GetCameraCells() const { return m_lastCameraCells; }
    // Peak use of the scene heap over every render so far.
    uint32 GetSceneHeapPeak() const { return m_sceneHeapPeak; }
    uint32 GetJobHeapPeak() const { return m_jobHeapPeak; }
    TransientHeapAllocator& GetSceneHeap() { return m_sceneHeap; }
    TransientHeapAllocator& GetJobHeap() { return m_jobHeap; }
    const SceneJobContext& GetJobContext() const { return m_jobContext; }
    SceneJobManager& GetViewJobManager() { return m_viewJobManager; }
    SceneJobManager& GetLightJobManager() { return m_lightJobManager; }

    // --- The view in progress (terrain and cell code)
    const Array<SceneLight*>& GetViewLights() const { return m_visibleLights; }
    const CameraViewParams& GetView() const { return m_view; }
    uint32 GetRegionMask() const { return m_regionMask; }
    uint32 GetRegionValue() const { return m_regionValue; }
    // The view's tree flattened once per view (the frustum alone).
    const StaticOcclusionTree* GetFlatViewTree();
    // The sun of this view: its projection axes and four cascade rectangles
    // (min u, max u, min v, max v each); false without a sun.
    bool GetSunParameters(Vector3* u, Vector3* v, float* rects) const;
    // The light's per-view state (masks, taking part), once per view.
    void UpdateLightForView(SceneLight* light);

    // --- Used by the scene's own objects
    void AddEntity(SceneEntity* entity);
    void RemoveEntity(SceneEntity* entity);
    void AddLight(SceneLight* light);
    void RemoveLight(SceneLight* light);
    void LinkFrustumEntity(SceneEntity* entity);
    void UnlinkFrustumEntity(SceneEntity* entity);
    void UpdateEntityCells(SceneEntity* entity, bool force);
    void RefreshStaticCasters(SceneEntity* entity);
    // The entity casts the light's shadow in this view.
    void AddShadowEntity(SceneEntity* entity, SceneLight* light);
    // Entities drawn only for the shadows of the last view.
    const Array<SceneEntity*>& GetShadowOnlyEntities() const { return m_lastShadowOnlyEntities; }
    void PlaceLight(SceneLight* light);
    void PlaceEntitiesAndLights(SceneCellGroup* group);
    // Re-files the entities of a cell after a group was attached inside it.
    void RefileEntitiesOf(SceneCell* cell);
    // The cell is being destroyed: forget every reference to it.
    void ForgetCell(SceneCell* cell);
    // A terrain of a cell or group is being destroyed.
    void ForgetTerrain(SceneTerrain* terrain);
    void ResolvePendingPortalBindings(SceneCellGroup* group);

    // Traversal and job steps (SceneTraversal.cpp, the jobs).
    // `trace` is the trace node of the cell the walk came from (tracing only);
    // `from`, `portals` and `omni` say how the cell was entered.
    void VisitCell(SceneCell* cell, const Vector3& eye, struct SceneTraversalPath& path, OcclusionTree* tree,
                   struct SceneTraceNode* trace = nullptr, SceneCell* from = nullptr, const uint32* portals = nullptr,
                   uint32 numPortals = 0, bool omni = false);
    void ProcessPortals(SceneCell* cell, const Vector3& eye, struct SceneTraversalPath& path, OcclusionTree* tree);
    void ProcessPortalGroup(SceneCell* cell, SceneCell* target, OcclusionTree* tree, ScenePortalRecord** portals,
                            const uint32* portalIndices, uint32 count, struct SceneTraversalPath& path,
                            const Vector3& eye);
    // Tracing (SceneTrace.h): a node for a cell entry, an item found in a cell.
    struct SceneTraceNode* TraceEnter(struct SceneTraceNode* parent, SceneCell* cell, SceneCell* from,
                                      const uint32* portals, uint32 numPortals, bool omni);
    void TraceItem(SceneCell* cell, uint32 kind, void* object);
    bool IsTracing() const { return m_pTraceRoot != nullptr; }
    SceneDebug& GetDebug() { return m_debug; }
    // The tree with the cell's enabled occluders inserted (a new tree when any
    // was), or `tree` itself. For a light the new tree is on the engine heap,
    // owned by the caller, and occluders flagged as not occluding lights are left out.
    // A light's tree goes on the engine heap unless `onSceneHeap` (the sun's per-view walk).
    OcclusionTree* AddOccluders(SceneCell* cell, OcclusionTree* tree, bool forLight = false, bool onSceneHeap = false);
    void ReleaseOccluders(SceneCell* cell);
    void AddVisibleEntity(SceneEntity* entity);
    void AddVisibleTerrainInstance(SceneTerrain* terrain) { m_visibleTerrainInstances.push_back(terrain); }
    void AddVisibleLight(SceneLight* light);
    void AddLitEntity(SceneEntity* entity, SceneLight* light);
    // The view's frustum as a culling volume (valid while a view is processed).
    const CullingFrustum* GetViewFrustum() const { return m_pViewFrustum; }
    void* HeapAlloc(uint32 size) { return m_sceneHeap.Alloc(size, 0); }
    // What `tree` leaves visible of the cell, as debug triangles and lines
    // (the open region clipped to the cell by its container's BSP, and the
    // visible parts of the cell's mesh).
    void BuildOcclusionVolume(class SceneDebugGeometry& geometry, SceneCell* cell, const OcclusionTree* tree);
    void DrawOcclusionVolume(SceneCell* cell, const OcclusionTree* tree);
    // The geometry of the last "Capture camera occlusion volume NOW!" (null before one).
    const class SceneDebugGeometry* GetCapturedOcclusionGeometry() const { return m_pCapturedGeometry; }
    // The cell's combined tree of this view (the first of its view trees), or null.
    const OcclusionTree* GetCellViewTree(SceneCell* cell);
    // Waits until the view's jobs (terrain queries included) are done.
    void WaitForViewJobs();
    // A tree of the walk could not be completed: the view falls back to the frustum.
    void NoteTraversalOverflow() { m_traversalOverflow = true; }
    void KickPortalTraversalJob(SceneCell* cell, const Vector3& eye, struct SceneTraversalPath& path,
                                OcclusionTree* tree);
    static void OnPortalTraversalDone(Scene* scene, void* const* words);
    static void OnCellJobDone(Scene* scene, void* const* words);
    static void OnLightJobDone(Scene* scene, void* const* words);
    // The static shadow casters of a light tested against its shadow volume in jobs.
    void KickShadowTestingJobs(SceneLight* light);
    static void OnShadowTestingDone(Scene* scene, void* const* words);

private:
    // Reports every entity and light that still names a group being removed
    // and places it without one.
    void DetachFromRemovedGroup(SceneCellGroup* group);
    struct IdEntry
    {
        uint16 m_id;
        bool m_isCell;
        void* m_object;
    };
    struct PendingBinding
    {
        const char* m_cellName;
        SceneCell* m_cell;
        uint32 m_portalIndex;
    };
    struct QueuedRender;
    struct PendingUnit
    {
        const char* m_unitName;
        Array<PendingBinding> m_bindings;
        PendingUnit* m_next;
    };

    int32 FindIdIndex(uint16 id) const;
    void ProcessView();
    void CompactQueuedRenders(QueuedRender* pendingBefore);
    bool SetupView();
    void FindCameraCells();
    void GatherVisible();
    void GatherBruteForce();
    void KickCellJobs(SceneCell* cell);
    void ProcessLights();
    void WalkDynamicLight(SceneLight* light, SceneCell* cell, Array<SceneCell*>& path, Array<SceneCell*>& reached);
    void KickLightJobs(SceneLight* light, SceneCell* cell);
    // The light reaches the cell in this view: its view lights, the lit
    // cells, and the light's jobs there.
    void GatherLightInCell(SceneLight* light, SceneCell* cell);
    void SunBacktrace(SceneLight* sun);
    void SunBacktraceCell(SceneLight* sun, SceneCell* cell, OcclusionTree* tree, bool withTrees);
    void GatherSunStack(SceneLight* sun);
    void ChooseSun();
    void BuildShadowHull(SceneLight* light);
    void PrepareTerrain();
    void PrepareCellLights();
    void DrawGathered();
    // Development displays of the view (SceneDebugOverview.cpp); the last step of a view.
    void DrawDebugOverview();
    void DrawActiveCellInfo(DebugDisplay& render);
    void DrawTreeInCell(DebugDisplay& render, int32 selected);
    void DrawLightInfo(DebugDisplay& render);
    void DrawEntityInfo(DebugDisplay& render);
    void DrawEntityDisplays(DebugDisplay& render);
    void DrawTerrainDisplays(DebugDisplay& render);
    void DrawCellList(DebugDisplay& render);
    void DrawStreamGroupList(DebugDisplay& render);
    void PickEntityAtCursor();
    void DrawLightOcclusionVolumes();
    void ReplayTrace(ISceneTraceListener* listener, const struct SceneTraceNode* node);
    void EndView();

    CommonRenderDevice* m_pRenderDevice;
    TransientHeapAllocator m_sceneHeap;
    TransientHeapAllocator m_jobHeap;
    class SceneCullingAllocator* m_pViewAllocator;  // culling geometry of a view, on the scene heap
    CullingFrustum* m_pViewFrustum;
    SceneJobManager m_viewJobManager;
    SceneJobManager m_lightJobManager;
    Array<SceneCellGroup*> m_cellGroups;
    Array<IdEntry> m_idMap;
    Array<SceneEntity*> m_entities;
    Array<SceneLight*> m_lights;
    Array<SceneTerrain*> m_terrains;
    PendingUnit* m_pendingBindings;
    bool m_flushScheduled;
    int32 m_lightMaskFilter;
    uint32 m_lightSelectMask;
    uint32 m_lightSelectValue;
    uint32 m_regionMask;
    uint32 m_regionValue;
    SceneLight* m_pFlushList;
    SceneEntity* m_pFirstFrustumEntity;
    SceneEntity* m_pFirstCacheEntity;
    SceneEntity* m_pLastCacheEntity;
    class ISceneIrradianceFallback* m_pIrradianceFallback;
    SceneCell* m_pLastCameraCell;
    SceneCellGroup* m_pForcedCameraCellGroup;
    bool m_isInRender;
    QueuedRender* m_pPendingRenders;
    SceneDebug m_debug;
    struct SceneTraceNode* m_pTraceRoot;
    // A walk through portals visits a cell once per way to it; in dense levels
    // those ways are too many, and a view then falls back to the frustum alone.
    enum : uint32
    {
        kMaxViewVisits = 4096,
    };
    uint32 m_traversalVisits;
    bool m_traversalOverflow;
    uint32 m_frame;
    SceneJobContext m_jobContext;
    CameraViewParams m_view;
    Vector3 m_viewPlanes[8];  // outward planes of the view frustum
    uint32 m_numViewPlanes;
    OcclusionTree* m_pViewTree;
    SceneCell* const* m_pForcedCells;  // the view's forced cells (caller's, or a queued request's)
    uint32 m_numForcedCells;
    TransientHeapAllocator::Mark m_renderMark;  // the scene heap below it holds the queued requests
    bool m_subCellsDisabled;
    bool m_partitionActive;
    Vector3 m_partitionPlane;
    bool m_cameraFallback;

    // Per-view lists (entries live until the next Render).
    Array<SceneCell*> m_cameraCells;
    Array<SceneCell*> m_visibleCells;
    Array<SceneEntity*> m_visibleEntities;
    Array<SceneEntity*> m_shadowOnlyEntities;
    Array<SceneEntity*> m_lastShadowOnlyEntities;
    Array<SceneLight*> m_visibleLights;
    Array<SceneCell*> m_lastVisibleCells;
    Array<SceneEntity*> m_lastVisibleEntities;
    Array<SceneLight*> m_lastVisibleLights;
    Array<SceneCell*> m_lastCameraCells;
    Array<SceneTerrain*> m_lastVisibleTerrains;
    Array<SceneTerrain*> m_visibleTerrainInstances;  // shared terrain the view's cells see
    Array<SceneCell*> m_litCells;                     // cells the view's lights reach
    Array<SceneCell*> m_sunStack;                     // the sun backtrace's path
    uint32 m_sunGathers;
    uint32 m_sunVisits;
    class SceneDebugGeometry* m_pCapturedGeometry;
    uint32 m_captureStamp;
    StaticOcclusionTree* m_pFlatViewTree;
    SceneLight* m_pCurrentSun;
    Vector3 m_sunAxes[2];
    float m_sunRects[16];
    uint32 m_sceneHeapPeak;
    uint32 m_jobHeapPeak;
};
} // namespace kiv
