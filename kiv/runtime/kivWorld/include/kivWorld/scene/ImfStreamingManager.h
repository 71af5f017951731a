#pragma once
// The placed models of the units (IMF references, kivWorld/unit/WorldData.h):
// when the runtime object of each reference exists and of which kind.
// Embedded IMFs get mesh instances, or, for model instances, an
// IMFObjectDrawable when their stream layer is added (or are batched into IMF
// trees while "kivScene/IMF Tree/Enable Terrain Generation" is on); streamed
// IMFs name a file of their own, which this manager loads and releases, by
// stream group (mode 0) or by distance to the streaming positions (mode 1).
// A model instance is an IMF whose reference names a model. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;
class SceneCell;
struct ImfRef;
struct RenderModel;
struct StreamUnit;

class ImfStreamingManager
{
public:
    enum Mode : int32
    {
        kModeStreamGroup = 0,
        kModeRadial = 1,
    };

    // One manager (asserted), made and destroyed by the scene layer.
    static void Create(int32 mode);
    static void Destroy();
    static ImfStreamingManager* Get();
    int32 GetMode() const { return m_mode; }

    static bool IsImfStreamed(const ImfRef* ref);
    static bool IsModelInstance(const ImfRef* ref);
    bool IsPending(const ImfRef* ref) const;
    uint32 GetNumPendingLoads() const;

    void StreamInImf(ImfRef* ref, StreamUnit* unit);
    void StreamOutImf(ImfRef* ref, StreamUnit* unit);
    void UpdateImfStreaming(ImfRef* ref, StreamUnit* unit);
    // Radial mode: streamed IMFs within their radius (x-y plane) of a streaming
    // position come in; those beyond the radius plus "Streaming/Diff between
    // IMF intro and remove distances" of every position go (all of them when
    // there is no position).
    void StreamInRadialImfs(StreamUnit* unit, const Vector3* positions, uint32 numPositions);
    void StreamOutRadialImfs(StreamUnit* unit, const Vector3* positions, uint32 numPositions);

    // The model of a model-instance IMF by its identifier (null: missing).
    typedef const RenderModel* (*ModelLookup)(uint32 modelId);
    static void SetModelLookup(ModelLookup lookup);
    static void AddModelInstanceImf(ImfRef* ref, StreamUnit* unit);
    static void RemoveModelInstanceImf(ImfRef* ref);
    static uint32 GetNumModelInstances();

    // Stream layers (the stream layer manager calls these).
    static void AddStreamLayerImfs(StreamUnit* unit, int32 layer);
    static void ActivateStreamLayerImfs(StreamUnit* unit, int32 layer, bool activate);
    static void RemoveStreamLayerImfs(StreamUnit* unit, int32 layer, bool isUnitDump);
    // Every runtime object of the unit's embedded IMFs and its IMF trees.
    static void RemoveAllImfs(StreamUnit* unit);

    // IMF trees: one per (source unit, layer, scene cell, destination unit).
    static void AddModelInstanceImfTreesFilteredByUnit(StreamUnit* unit, int32 layer, StreamUnit* filterUnit);
    static void AddModelInstanceImfTreesAfterUnitLoad(StreamUnit* unit);
    static void RemoveModelInstanceImfTrees(StreamUnit* unit, int32 layer);
    static void RemoveModelInstanceImfTreesByCell(SceneCell* cell);
    static void SetImfTreesActive(StreamUnit* unit, int32 layer, bool activate);
    static uint32 GetNumImfTrees();
    // The number of IMFs in the tree entries of a unit and layer (-2: any layer).
    static uint32 CountImfsInTrees(StreamUnit* unit, int32 layer);
    static bool IsImfTreeActive(StreamUnit* unit, int32 layer);
    static void DumpImfTreeList();

    // Mesh instances of an embedded IMF (the placement's own copy of its meshes).
    static void CreateMeshInstances(ImfRef* ref);
    static void ReleaseMeshInstances(ImfRef* ref);

    static void HandleImfLoaded(void* primary, void* ref, void* unit, ResolveObject* object);

    // Made through Create only.
    explicit ImfStreamingManager(int32 mode);
    ~ImfStreamingManager();

private:

    int32 m_mode;
    class StreamingCallback* m_callback;
    static ImfStreamingManager* s_pInstance;
};
} // namespace kiv
