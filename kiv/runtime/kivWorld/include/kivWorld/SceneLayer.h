#pragma once
// kiv::SceneLayer: the bridge between the stream units and the render scene.
// It owns the one global scene (kivScene), turns each loaded unit's cell data
// into a scene cell group, joins the cells of neighbouring units through the
// units' stream signals (portals; cross-unit signals as cell connections)
// once both have streamed in, moves cell groups and lights when units or the
// world are relocated, loads and dumps stream groups, and forwards unit and
// stream-group events to up to six registered streaming callbacks. Per frame
// it flushes static light data, gives instances their scene entities and
// draws the scene for the camera's unit. Statics only; main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class CellGroupUserData;
class CommonRenderDevice;
class Scene;
class SceneCell;
class SceneCellGroup;
class SceneLight;
struct CameraViewParams;
struct CellStreamGroup;
struct LightInstance;
struct SignalRecord;
struct StreamUnit;

// Told of units and stream groups coming and going.
class StreamingCallback
{
public:
    virtual ~StreamingCallback() {}
    virtual void OnUnitLoaded(StreamUnit* unit) { KIV_UNUSED(unit); }
    virtual void OnUnitDumped(StreamUnit* unit) { KIV_UNUSED(unit); }
    virtual void OnStreamGroupLoaded(CellStreamGroup* group) { KIV_UNUSED(group); }
    virtual void OnStreamGroupDumped(CellStreamGroup* group) { KIV_UNUSED(group); }
};

// Told before and after a unit's cell group is refreshed. Intrusive links:
// a notifier must be removed before it is destroyed.
class ISceneRefreshNotifier
{
public:
    ISceneRefreshNotifier() : m_pNext(nullptr), m_pPrev(nullptr) {}
    virtual ~ISceneRefreshNotifier();
    virtual void BeforeRefresh(StreamUnit* unit, SceneCellGroup* oldGroup) = 0;
    virtual void AfterRefresh(StreamUnit* unit, SceneCellGroup* newGroup) = 0;

    ISceneRefreshNotifier* m_pNext;
    ISceneRefreshNotifier* m_pPrev;
};

class SceneLayer
{
public:
    enum : uint32
    {
        kMaxStreamingCallbacks = 6,
    };
    enum RenderPass : int32
    {
        kRenderPassMain = 0,
        kRenderPassReflection = 1,
        kRenderPassCapture = 2,
    };

    // The scene on the global render device (kivRender/common/RenderDeviceGlobal.h;
    // without one, on a device of the layer's own). `imfStreamingMode`: 0 by
    // stream group, 1 radial (the IMF streaming manager).
    static void CreateScene(int32 imfStreamingMode);
    static void DestroyScene();
    static bool HasScene();
    static Scene* GetScene();
    static SceneLight* GetDebugLight();

    // A seventh callback is refused (asserted); null is ignored.
    static void RegisterStreamingCallback(StreamingCallback* callback);
    // Moves the last callback into the freed place (order not kept).
    static void UnregisterStreamingCallback(StreamingCallback* callback);
    static uint32 GetNumStreamingCallbacks();
    static StreamingCallback* GetStreamingCallback(uint32 index);
    static void AddSceneRefreshNotifier(ISceneRefreshNotifier* notifier);
    static void RemoveSceneRefreshNotifier(ISceneRefreshNotifier* notifier);
    // Removes the notifier when it is the list's only member (links all null).
    static void RemoveSceneRefreshNotifierIfLinked(ISceneRefreshNotifier* notifier);
    // A stream group was dumped: every streaming callback is told.
    static void NotifyStreamGroupDumped(void* group);

    // Unit lifecycle.
    static void PreStreamIn(StreamUnit* unit);
    static void PostStreamIn(StreamUnit* unit);
    static void StreamOut(StreamUnit* unit);
    static void RelocateUnit(StreamUnit* unit, const Vector3& offset);
    static void RelocateWorld(const Vector3& offset);
    static StreamUnit* StreamUnitDataDumped(StreamUnit* unit);
    // The unit's scene user data (null without a cell group).
    static CellGroupUserData* GetUserData(const StreamUnit* unit);
    // The first cell of the unit's group containing `point` within `radius`
    // (the cell at the point first), or null.
    static SceneCell* FindCellInRadius(SceneCellGroup* group, const Vector3& point, float radius);

    // Joins portal `portalIndex` of `fromUnit` to `toUnit`; the portal is
    // opened by ResolvePendingBindings once both units have streamed in.
    static void BindPortal(StreamUnit* fromUnit, uint32 portalIndex, StreamUnit* toUnit);
    static void ResolvePendingBindings();
    static uint32 GetNumPendingBindings();
    static uint32 GetNumPendingConnections();
    static void SetStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal, bool enable);
    static bool IsStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal);
    // The signal record of stream portal `portalIndex` of a unit (by its own signal id), or null.
    static const SignalRecord* FindPortalSignal(const StreamUnit* unit, uint32 portalIndex);
    // The index-th light of the unit's world data (null past them).
    static LightInstance* GetUnitLight(StreamUnit* unit, uint32 index);

    // Stream groups of the units' cell data.
    static void LoadStreamGroup(CellStreamGroup* group);
    static void DumpStreamGroup(CellStreamGroup* group);
    // Dumps only while "kivScene/StreamGroups/Stream ALL StreamGroups" is off.
    static void DumpStreamGroupUnlessStreamAll(CellStreamGroup* group);
    static void LoadAllStreamGroups(StreamUnit* unit);
    // The loaded unit whose cell data holds the group (null when none).
    static StreamUnit* FindStreamGroupUnit(const CellStreamGroup* group);
    static bool IsStreamGroupLoaded(const CellStreamGroup* group);
    // Every runtime object of the unit's placed models (its IMF trees too).
    static void RemoveAllImfs(StreamUnit* unit);

    // The world offset given to the last RelocateWorld (cleared by PreStreamIn).
    static Vector3 GetWorldOffset();
    static bool IsStaticLightDirty();
    static void SetStaticLightDirty();

    // --- Per frame and drawing (SceneLayerFrame.cpp)
    static void Process();
    static void RenderScene(int32 cameraUnitId, const CameraViewParams* views, uint32 numViews, bool isExtraView);
    // The renderer's light preparation of one view: the light manager sets
    // its lights for the view's camera (RenderScene calls it for each view).
    static void PrepareViewLights(const CameraViewParams& view);
    static void SetRenderPass(int32 pass);
    static int32 GetRenderPass();
    static int32 GetCameraUnitID();
    static bool IsWaterPlaneVisible();
    // The camera of the last main view drawn.
    static Vector3 GetCameraPosition();
    static bool HasCameraPosition();
    static void SetWaterPlaneVisible();
    // The instance's scene entity goes (when the scene and the entity exist).
    static void RemoveInstanceSceneEntity(Instance* instance);
    // Bits 0 and 1 of every instance drawable's per-frame flag byte cleared.
    static void ResetInstanceDrawableFlags();
    static uint32 GetUpdatedDrawableCount();
    // Frames drawn outside the game loop.
    static void SetMainView(const CameraViewParams& view);
    static void BeginSimpleFrame();
    static void EndSimpleFrame();
    static void FlushFrames();
    static uint32 GetSimpleFrameCount();
    // The game's frame-time factor (one frame at 30 Hz is 1; 0 while the game's
    // time is paused). Without a query a frame is 1.
    typedef float (*TimeStepQuery)();
    static void SetTimeStepQuery(TimeStepQuery query);
};
} // namespace kiv
