#pragma once
// AnimGraphUnitTest: a development object type (family 24) for exercising an
// animation graph by hand. An instance plays its object's animation graph;
// the debug pad's sticks and fourteen debug actions queue graph transitions
// whose events come from the object's property data, and the left stick can
// turn the instance relative to the camera. The graph's messages are logged;
// a triggered transition publishes a target pose as named values. The
// command "Animation/Unit Test/Start Timeline" starts the animation debug
// timeline of the current test instance. What it needs of the input, camera
// and animation code it asks through IAnimGraphTestServices. Main thread.

#include "kivMath/Vector3.h"
#include "kivObjects/UserDataComponent.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct MessageParams;

class IAnimGraphTestServices
{
public:
    // The animation-graph message callback: the owner instance, the message
    // kind; answers a graph or null.
    typedef void* (*GraphMessageCallback)(Instance* owner, uint32 kind);

    virtual ~IAnimGraphTestServices() {}
    // Input: axes 0-3 of player 0's pad, and whether a debug action is pressed.
    virtual float GetAxis(uint32 axis) const
    {
        KIV_UNUSED(axis);
        return 0.0f;
    }
    virtual bool IsActionPressed(uint32 action) const
    {
        KIV_UNUSED(action);
        return false;
    }
    // The yaw of the current camera's matrix.
    virtual float GetCameraYaw() const { return 0.0f; }
    // The animated component.
    virtual bool HasAnimatedComponent(const Instance* instance) const
    {
        KIV_UNUSED(instance);
        return false;
    }
    virtual void SetMessageCallback(Instance* instance, GraphMessageCallback callback)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(callback);
    }
    virtual void QueueTransition(Instance* instance, uint32 eventHash)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(eventHash);
    }
    virtual void Update(Instance* instance, float seconds)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(seconds);
    }
    // Named values on the animated component: vector, quaternion, float, bool.
    virtual void SetNamedValue(Instance* instance, const char* name, uint32 type, const float* value)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(name);
        KIV_UNUSED(type);
        KIV_UNUSED(value);
    }
    // Hosted graph `index` of the instance's graph manager (made on demand).
    virtual void* GetHostedGraph(Instance* instance, uint32 index)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(index);
        return nullptr;
    }
    virtual void StartTimeline(Instance* instance) { KIV_UNUSED(instance); }
    virtual void DebugLog(const char* text) { KIV_UNUSED(text); }

    static IAnimGraphTestServices* Get();
    static void Set(IAnimGraphTestServices* services);
};

namespace AnimGraphUnitTest
{
enum : uint32
{
    kFamily = 24,
    kFlagDisabled = 0x2000,
    kMsgObjectEnable = 0x0EA4807Au,
    kMsgObjectDisable = 0x1243E3A8u,
    kGraphTransitionTriggered = 6,
    kGraphStateDone = 13,
    kGraphHostedQuery = 1001,
};
// The test record attached as the instance's extra data.
struct Record : InstanceUserData
{
    uint8 m_byteFlag = 0;
};

void RegisterFamily();
uint32 InitObject(Instance* instance, const MessageParams* params);
uint32 Process(Instance* instance, const MessageParams* params);
uint32 OnMessage(Instance* instance, uint32 message, uint32 data);
void* OnAnimGraphMessage(Instance* owner, uint32 kind);
void StartTimeline();
Instance* GetCurrentInstance();
// Forgets the current instance and the hosted-graph owner (tests, level changes).
void Reset();
} // namespace AnimGraphUnitTest
} // namespace kiv
