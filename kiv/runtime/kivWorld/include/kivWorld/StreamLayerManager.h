#pragma once
// kiv::StreamLayerManager: the single owner of the stream-layer states of
// every unit named since the last reset, loaded or not. Actions (Load,
// Unload, Activate, Deactivate, Hide) on a loaded unit are batched and carried
// out once a frame (or at once when asked); on a unit that is not loaded they
// change its state record, or wait in a queue until the unit has one. When a
// unit is loaded or the level reset, InitActiveStreamLayers rebuilds the
// unit's layers from its record; the records go into and come back from the
// save area (block kind 11). It also runs the stream waits of action graphs,
// the world and local states of units, and the set verification.
// One instance (Create/Destroy); main thread only.

#include "kivWorld/StreamLayerBits.h"

namespace kiv
{
class ResolveObject;
struct StreamUnit;
struct TerrainGroup;
struct InstanceHandle;

class StreamLayerManager
{
public:
    enum Action : int32
    {
        kNone = 0,
        kLoad = 1,
        kUnload = 2,
        kActivate = 3,
        kDeactivate = 4,
        kHide = 5,
    };
    enum : uint32
    {
        kMaxActions = 256,
        kActionWarning = 48,
        kMaxUnitStates = 128, // STREAM_MAX_STREAMLAYERMANAGER_UNITS
        kMaxCachedStates = 16,
        kMaxWaits = 32,
        kMaxSpawned = 256, // MAX_STREAMLAYER_SPAWNED_INSTANCES (255 used)
        kImfQueueCapacity = 2048,
        kReservedChunkBytes = 204800,
        kMaxSetPairs = 2048,
    };

    // Layout of the save data (pinned).
    struct LayerAction
    {
        int32 streamLayer;
        uint16 unitId;
        uint16 reserved;
        int32 kind;
    };
    struct UnitState
    {
        uint8 initialised = 0;
        uint8 reserved[3] = {0, 0, 0};
        int32 unitId = 0;
        int32 numLayers = 0;
        StreamLayerBits active;
        StreamLayerBits loadReady;
        StreamLayerBits loaded;
    };
    struct WaitRecord
    {
        int32 streamLayer;
        uint16 unitId;
        uint8 flags; // bit 0 wait for all, bit 1 success (results)
        uint8 reserved;
    };

    static void Create();
    static void Destroy();
    static StreamLayerManager* GetInstance();
    // The manager, or null before Create (no assertion).
    static StreamLayerManager* TryGetInstance() { return s_instance; }
    void Reset();

    // The one entry for actions.
    void SetStreamLayerState(int32 unitId, int32 layer, int32 kind, bool immediate);
    void ActivateStreamLayer(int32 unitId, int32 layer) { SetStreamLayerState(unitId, layer, kActivate, false); }
    void DeactivateStreamLayer(int32 unitId, int32 layer) { SetStreamLayerState(unitId, layer, kDeactivate, false); }
    void LoadStreamLayer(int32 unitId, int32 layer) { SetStreamLayerState(unitId, layer, kLoad, false); }
    void UnloadStreamLayer(int32 unitId, int32 layer) { SetStreamLayerState(unitId, layer, kUnload, false); }
    void HideStreamLayer(int32 unitId, int32 layer) { SetStreamLayerState(unitId, layer, kHide, false); }
    void ExecuteBatchedActions();
    void InitActiveStreamLayers(StreamUnit* unit, bool isReset);
    void OnUnitDumped(StreamUnit* unit);

    // Queries.
    static const char* GetActionName(int32 kind);
    static const char* GetStreamLayerName(const StreamUnit* unit, int32 layer);
    static int32 GetStreamLayerCount(const StreamUnit* unit);
    static bool IsStreamLayerActive(const StreamUnit* unit, int32 layer);
    static bool IsStreamLayerLoadReady(const StreamUnit* unit, int32 layer);
    static bool IsStreamLayerLoaded(const StreamUnit* unit, int32 layer);
    // The unit's state record, created when missing; null (reported) when 128 records exist.
    UnitState* GetUnitState(int32 unitId);
    uint32 GetNumUnitStates() const { return m_numUnitStates; }
    uint32 GetQueueCount() const { return m_queueCount; }
    uint32 GetBatchCount() const { return m_batchCount; }

    // Save data (block kind 11; the block's header word is the save area's).
    uint32 GetSaveDataSize() const;
    void WriteSaveData(void* block) const;
    // The block was checked by the save area; counts are bounded again here.
    void RestoreSaveData(const void* block, uint32 blockBytes);

    // Activation of one layer of a loaded unit.
    void SetStreamLayer(StreamUnit* unit, int32 layer, bool activate, bool keepLoaded);
    void LoadStreamLayerAssets(StreamUnit* unit, int32 layer);
    void UnloadStreamLayerAssets(StreamUnit* unit, int32 layer, bool force);
    static void OnStreamLayerAssetsLoaded(void* primary, void* unit, void* layer, ResolveObject* object);
    void SetStreamLayerTerrainGroups(StreamUnit* unit, int32 layer, bool enable);
    static void SetTerrainGroupEnabled(TerrainGroup* group, bool enable);
    void UpdateStreamLayerUnitLights(StreamUnit* unit, int32 layer, bool activate, bool updateLights);
    void AllocateReservedRam(StreamUnit* unit, int32 layer);
    void FreeReservedRam(StreamUnit* unit, int32 layer);
    void BeginImfQueue();
    void QueueImf(void* imfRef, StreamUnit* unit);
    void EndImfQueue();
    uint32 GetImfQueueCount() const { return m_imfQueueCount; }
    // Instances spawned into a layer: killed when the layer deactivates.
    bool AddSpawnedInstance(const InstanceHandle& instance, int32 unitId, int32 layer);
    void KillSpawnedInstances(int32 unitId, int32 layer);
    void RemoveSpawnedInstances(int32 unitId);
    uint32 GetNumSpawned() const { return m_numSpawned; }
    void DumpStreamUnitStuff(StreamUnit* unit);
    // Builds the layer resource path: <data root>StreamLayers\<unit>_<layer>.drm.
    static void BuildStreamLayerPath(char* out, uint32 capacity, const char* unitName, const char* layerName);

    // Stream waits of action graphs.
    void RequestStreamWait(int32 unitId, int32 layer, bool waitForAll);
    void ProcessStreamWaits();
    bool QueryStreamWaitResults(int32 unitId, int32 layer, bool waitForAll) const;
    bool WaitForStreamLayerObjects(StreamUnit* unit, int32 layer);
    // World and local states (one-shot action graphs of the unit data).
    void ProcessWorldState(StreamUnit* unit);
    void ProcessLocalState(StreamUnit* unit, const void* checkpointIntro);
    typedef void (*OneShotGraphRunner)(const void* graph, int32 ownerUnitId);
    static void SetOneShotGraphRunner(OneShotGraphRunner runner);
    // Adds or removes the unit's lights whose unit light group follows the
    // layer (installed by the light manager).
    typedef void (*UnitLightHook)(StreamUnit* unit, int32 layer, bool activate);
    static void SetUnitLightHook(UnitLightHook hook) { s_unitLightHook = hook; }

    // Set verification and the debug state display.
    bool VerifyStreamLayerSets();
    int32 GetLastReportedUnit() const { return m_lastReportedUnit; }
    // The debug list of layers (when "Streaming/Show StreamLayer State" is on):
    // a row per layer of every loaded unit that the display filter keeps; the
    // selected row takes the pending debug action. Called by the verification.
    static void DrawStreamLayerState();
    // The handler of the game's "Streaming/ShowLoadedStreamLayers": the state
    // display on with filter 3 ("All loaded"), or off with filter 0.
    static void SetShowStreamLayerState(bool show);
    // Every layer of every loaded unit to the game log.
    static void DumpStreamLayerData();
    static int32 GetDebugSelectedRow();
    static bool IsDebugSelectionVisible();
    static int32 GetDebugPendingAction();

private:
    StreamLayerManager();
    void ApplyAction(UnitState& state, int32 layer, int32 kind);
    void QueueAction(int32 unitId, int32 layer, int32 kind);
    void BatchAction(int32 unitId, int32 layer, int32 kind);
    bool PopQueuedAction(int32 unitId, int32& layer, int32& kind);
    UnitState* FindUnitState(int32 unitId);
    void RunAction(StreamUnit* unit, int32 layer, int32 kind);
    void FinishSetStreamLayer(StreamUnit* unit);
    bool IsLayerResourceReady(StreamUnit* unit, int32 layer, bool* exists);

    static StreamLayerManager* s_instance;
    static UnitLightHook s_unitLightHook;

    LayerAction m_queue[kMaxActions];
    uint32 m_queueCount;
    LayerAction m_batch[kMaxActions];
    uint32 m_batchCount;
    UnitState m_unitStates[kMaxUnitStates];
    uint32 m_numUnitStates;
    bool m_cachedInUse[kMaxCachedStates];
    UnitState m_cached[kMaxCachedStates];
    uint32 m_numCached;
    struct ImfQueueEntry
    {
        void* imfRef;
        StreamUnit* unit;
    };
    ImfQueueEntry* m_imfQueue;
    uint32 m_imfQueueCount;
    WaitRecord m_waitRequests[kMaxWaits];
    uint32 m_streamWaitRequestCount;
    WaitRecord m_waitResults[kMaxWaits];
    uint32 m_waitResultCount;
    struct Spawned
    {
        uint32 slot;
        uint32 uniqueId;
        uint16 unitId;
        int32 streamLayer;
    };
    Spawned m_spawned[kMaxSpawned];
    uint32 m_numSpawned;
    int32 m_lastReportedUnit;
};
} // namespace kiv
