#include "kivObjects/AnimGraphUnitTest.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectFamily.h"
#include "kivObjects/ObjectManager.h"

#include "kivAnim/TransformComponent.h"
#include "kivMath/Quat.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
IAnimGraphTestServices s_defaultServices;
IAnimGraphTestServices* s_services = &s_defaultServices;

InstanceHandle s_current;
InstanceHandle s_hostedOwner;
bool s_leftOut = false;
bool s_rightOut = false;

const float kHalfTurn = 3.14159265f;
const float kFullTurn = 6.2831853f;
const float kDeadZone = 0.2f;

void StartTimelineCommand(CommandOption*)
{
    AnimGraphUnitTest::StartTimeline();
}
CommandOption s_timeline("Animation/Unit Test/Start Timeline", &StartTimelineCommand);

uint32 RecordTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/AnimGraphUnitTest.h");
    return s_tag;
}

const uint8* PropOf(const Instance* instance)
{
    const uint8* d = instance ? objdata::DesignData(instance->object) : nullptr;
    return d ? objdata::ReadPtr(d, objdata::kUberProp) : nullptr;
}

AnimGraphUnitTest::Record* RecordOf(const Instance* instance)
{
    return instance && instance->m_userDataComponent
               ? static_cast<AnimGraphUnitTest::Record*>(instance->m_userDataComponent->GetExtraData())
               : nullptr;
}

float Wrap(float a)
{
    while (a > kHalfTurn)
        a -= kFullTurn;
    while (a <= -kHalfTurn)
        a += kFullTurn;
    return a;
}

void Queue(Instance* instance, const uint8* prop, uint32 at)
{
    const uint32 hash = objdata::Read<uint32>(prop, at);
    if (hash)
        s_services->QueueTransition(instance, hash);
}

// A stick leaving or returning to its dead zone queues the event at `leave`
// or `back` once.
void StickEdges(Instance* instance, const uint8* prop, float x, float y, bool& out, uint32 leave, uint32 back)
{
    const bool outside = std::sqrt(x * x + y * y) > kDeadZone;
    if (outside && !out)
        Queue(instance, prop, leave);
    else if (!outside && out)
        Queue(instance, prop, back);
    out = outside;
}

// The actions and the property positions of their events, in test order.
const uint32 kActions[][2] = {{12, 12}, {11, 16}, {14, 20}, {13, 24}, {5, 36}, {6, 40},  {7, 44},
                              {8, 48},  {15, 28}, {16, 32}, {17, 76}, {16, 80}, {23, 52}, {24, 56}};
} // namespace

IAnimGraphTestServices* IAnimGraphTestServices::Get()
{
    return s_services;
}

void IAnimGraphTestServices::Set(IAnimGraphTestServices* services)
{
    s_services = services ? services : &s_defaultServices;
}

void AnimGraphUnitTest::RegisterFamily()
{
    ObjectFamily f;
    std::memset(&f, 0, sizeof(f));
    f.m_init = &InitObject;
    f.m_uninit = &InitObject;
    f.m_process = &Process;
    f.m_message = &OnMessage;
    f.m_display = [](Instance*, const MessageParams*) -> uint32 { return 0; };
    ObjectManager::RegisterFamily(kFamily, f);
}

uint32 AnimGraphUnitTest::InitObject(Instance* instance, const MessageParams* params)
{
    KIV_UNUSED(params);
    if (!instance)
        return 0;
    const ObjectComponent* oc = instance->GetObjectComponent();
    const bool tearDown = oc && (oc->m_flags & ObjectComponent::kBeingReleased);
    if (!tearDown)
    {
        Record* data = KIV_NEW(Record, RecordTag());
        KIV_ASSERT_MSG(data, "data");
        if (data)
        {
            if (Instance::GetOrCreateUserDataComponent(instance))
                instance->m_userDataComponent->SetExtraData(data);
            data->m_byteFlag = 0;
        }
        const bool animated = s_services->HasAnimatedComponent(instance);
        KIV_ASSERT_MSG(animated, "ac");
        if (animated)
            s_services->SetMessageCallback(instance, &OnAnimGraphMessage);
        s_current = instance->GetHandle();
        return 0;
    }
    Record* data = RecordOf(instance);
    KIV_ASSERT_MSG(data, "data");
    if (data)
    {
        instance->m_userDataComponent->SetExtraData(nullptr);
        KIV_DELETE(data);
    }
    return 0;
}

uint32 AnimGraphUnitTest::Process(Instance* instance, const MessageParams* params)
{
    Record* data = RecordOf(instance);
    const uint8* prop = PropOf(instance);
    KIV_ASSERT_MSG(data, "data");
    KIV_ASSERT_MSG(prop, "prop");
    const bool animated = s_services->HasAnimatedComponent(instance);
    KIV_ASSERT_MSG(animated, "ac");
    if (!instance || !prop)
        return 0;
    const float seconds = params ? params->m_frameTime : 1.0f / 30.0f;
    // Left stick: turning and its two edge events.
    const float lx = s_services->GetAxis(0), ly = s_services->GetAxis(1);
    if (std::sqrt(lx * lx + ly * ly) > kDeadZone)
    {
        if (objdata::Read<uint8>(prop, 8))
        {
            const float target = Wrap(Wrap(kHalfTurn * 0.5f - std::atan2(ly, lx)) + s_services->GetCameraYaw());
            float yaw = instance->rotation.z;
            const float step = 0.2f * seconds * 30.0f;
            float delta = Wrap(target - yaw);
            if (delta > step)
                delta = step;
            else if (delta < -step)
                delta = -step;
            yaw = std::fmod(yaw + delta, kFullTurn);
            if (yaw < 0.0f)
                yaw += kFullTurn;
            instance->rotation.z = yaw;
        }
    }
    StickEdges(instance, prop, lx, ly, s_leftOut, 60, 64);
    StickEdges(instance, prop, s_services->GetAxis(3), s_services->GetAxis(2), s_rightOut, 68, 72);
    for (const uint32* a : kActions)
        if (s_services->IsActionPressed(a[0]))
            Queue(instance, prop, a[1]);
    s_services->Update(instance, seconds);
    return 0;
}

void* AnimGraphUnitTest::OnAnimGraphMessage(Instance* owner, uint32 kind)
{
    switch (kind)
    {
    case kGraphTransitionTriggered:
    {
        KIV_ASSERT_MSG(PropOf(owner), "prop");
        if (owner)
        {
            Matrix r;
            r.BuildRotationZYX(owner->rotation);
            const Vector3 ahead = r.TransformVector(Vector3(100.0f, 0.0f, 0.0f, 0.0f));
            const float pos[4] = {owner->position.x + ahead.x, owner->position.y + ahead.y,
                                  owner->position.z + ahead.z, 0.0f};
            Matrix turn;
            turn.BuildRotationZYX(Vector3(0.0f, 0.0f, kHalfTurn * 0.5f, 0.0f));
            Matrix both;
            MatrixMultiply(both, r, turn);
            Quat q;
            q.SetFromMatrix(both);
            const float rot[4] = {q.x, q.y, q.z, q.w};
            const float time = 60.0f;
            const float wait = 0.0f;
            s_services->SetNamedValue(owner, "animtarget_pos", 2, pos);
            s_services->SetNamedValue(owner, "animtarget_rot", 8, rot);
            s_services->SetNamedValue(owner, "animtarget_time", 1, &time);
            s_services->SetNamedValue(owner, "animtarget_wait", 7, &wait);
        }
        s_services->DebugLog("AnimGraphUnitTest Object recieved TRANSITION_TRIGGERED msg\n");
        return nullptr;
    }
    case kGraphStateDone:
        s_services->DebugLog("AnimGraphUnitTest Object recieved STATE_DONE msg\n");
        return nullptr;
    case kGraphHostedQuery:
    {
        // Successive queries alternate between hosted graphs 1 and 0.
        if (Instance* hostOwner = s_hostedOwner.GetInstance())
        {
            s_hostedOwner = InstanceHandle();
            return s_services->GetHostedGraph(hostOwner, 0);
        }
        s_hostedOwner = owner ? owner->GetHandle() : InstanceHandle();
        return s_services->GetHostedGraph(owner, 1);
    }
    default:
        return nullptr;
    }
}

uint32 AnimGraphUnitTest::OnMessage(Instance* instance, uint32 message, uint32 data)
{
    KIV_UNUSED(data);
    switch (message)
    {
    case 1:
        return 32;
    case 11:
    {
        const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
        const Matrix* m = tc && tc->HasMatrices() ? tc->GetCurrentPool() : nullptr;
        KIV_ASSERT_MSG(m, "pMatrix");
        static Matrix s_copy;
        if (!m)
            return 0;
        s_copy = *m;
        return uint32(uintptr_t(&s_copy));
    }
    case kMsgObjectEnable:
    case kMsgObjectDisable:
    {
        Record* r = RecordOf(instance);
        ObjectComponent* oc = instance ? instance->GetObjectComponent() : nullptr;
        const bool disable = message == kMsgObjectDisable;
        if (r)
            r->m_flags = disable ? (r->m_flags | kFlagDisabled) : (r->m_flags & ~uint32(kFlagDisabled));
        if (oc)
            oc->m_flags = disable ? (oc->m_flags | 0x80u) : (oc->m_flags & ~0x80u);
        return 0;
    }
    default:
        return 0;
    }
}

void AnimGraphUnitTest::StartTimeline()
{
    if (Instance* i = s_current.GetInstance())
        s_services->StartTimeline(i);
}

Instance* AnimGraphUnitTest::GetCurrentInstance()
{
    return s_current.GetInstance();
}

void AnimGraphUnitTest::Reset()
{
    s_current = InstanceHandle();
    s_hostedOwner = InstanceHandle();
    s_leftOut = s_rightOut = false;
}
} // namespace kiv
