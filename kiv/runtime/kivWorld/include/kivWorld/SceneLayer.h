#pragma once
// kiv::SceneLayer: the bridge between the stream units and the render scene.
// For every loaded unit it keeps a cell group (kivWorld/UnitCellGroup.h, the
// least the streaming side needs until the scene graph joins), joins the
// portals of neighbouring units once both have streamed in, moves cell groups
// when units or the world are relocated, and forwards unit and stream-group
// events to up to six registered streaming callbacks. Statics only; main
// thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
struct SignalRecord;
struct StreamUnit;
class UnitCellGroup;

// Told of units and stream groups coming and going.
class StreamingCallback
{
public:
    virtual ~StreamingCallback() {}
    virtual void OnUnitLoaded(StreamUnit* unit) { KIV_UNUSED(unit); }
    virtual void OnUnitDumped(StreamUnit* unit) { KIV_UNUSED(unit); }
    virtual void OnStreamGroupLoaded(void* group) { KIV_UNUSED(group); }
    virtual void OnStreamGroupDumped(void* group) { KIV_UNUSED(group); }
};

// Told before and after a unit's cell group is refreshed. Intrusive links:
// a notifier must be removed before it is destroyed.
class ISceneRefreshNotifier
{
public:
    ISceneRefreshNotifier() : m_pNext(nullptr), m_pPrev(nullptr) {}
    virtual ~ISceneRefreshNotifier();
    virtual void BeforeRefresh(StreamUnit* unit, UnitCellGroup* oldGroup) = 0;
    virtual void AfterRefresh(StreamUnit* unit, UnitCellGroup* newGroup) = 0;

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

    static void CreateScene(int32 imfStreamingMode);
    static void DestroyScene();
    static bool HasScene();

    // A seventh callback is refused (asserted); null is ignored.
    static void RegisterStreamingCallback(StreamingCallback* callback);
    // Moves the last callback into the freed place (order not kept).
    static void UnregisterStreamingCallback(StreamingCallback* callback);
    static uint32 GetNumStreamingCallbacks();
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

    // Joins portal `portalIndex` of `fromUnit` to `toUnit`; the portal is
    // enabled by ResolvePendingBindings once both units have streamed in.
    static void BindPortal(StreamUnit* fromUnit, uint32 portalIndex, StreamUnit* toUnit);
    static void ResolvePendingBindings();
    static uint32 GetNumPendingBindings();
    static void SetStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal, bool enable);
    static bool IsStreamSignalEnabled(StreamUnit* unit, const SignalRecord* signal);

    // The world offset given to the last RelocateWorld (cleared by PreStreamIn).
    static Vector3 GetWorldOffset();
    static bool IsStaticLightDirty();
    // Per frame: flushes pending static light data.
    static void Process();

    // The signal record of stream portal `portalIndex` of a unit (by its own signal id), or null.
    static const SignalRecord* FindPortalSignal(const StreamUnit* unit, uint32 portalIndex);
};
} // namespace kiv
