#include "UniversalController/UniversalController.h"

#include "GameOptions.h"
#include "GameTracker.h"

#include "kivMath/Quat.h"
#include "kivObjects/Instance.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/SystemClock.h"

#include <cmath>

namespace
{
IUniversalControllerInput* s_ucInput = nullptr;
kiv::uint32 (*s_ucClock)() = nullptr;

const char* const kSourceNames[UniversalController::kNumSources] = {"Input", "AI", "Network", "Script"};
const char kActionPrefix[] = "INPUTACTION_";

kiv::uint32 ReadControllerClock()
{
    return s_ucClock ? s_ucClock() : kiv::uint32(kiv::SystemClock::GetMilliseconds());
}

bool ValidAction(kiv::int32 action)
{
    return action >= 0 && action < kiv::int32(UniversalController::kNumActions);
}

bool SameDirection(const kiv::Vector3& a, const kiv::Vector3& b)
{
    // Lane by lane, w ignored.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool IsPlayerInstance(const Instance* instance)
{
    return instance && (instance->flags & Instance::kFlagPlayer) != 0;
}

// One mark of the raw-button picture: the action's analog value x10 (x-10 for
// the up and left directions), clamped to 0..10, shown as "-123456789+".
char RawMark(const UniversalController& controller, kiv::int32 action, bool negate)
{
    static const char kMarks[] = "-123456789+";
    float value = controller.GetActionAnalog(action) * (negate ? -10.0f : 10.0f);
    if (value < 0.0f)
        value = 0.0f;
    if (value > 10.0f)
        value = 10.0f;
    return kMarks[int(value)];
}
} // namespace

void UniversalController::SetInput(IUniversalControllerInput* input)
{
    s_ucInput = input;
}

IUniversalControllerInput* UniversalController::GetInput()
{
    return s_ucInput;
}

void UniversalController::SetClock(kiv::uint32 (*milliseconds)())
{
    s_ucClock = milliseconds;
}

const char* UniversalController::GetSourceName(int source)
{
    return source >= 0 && source < kNumSources ? kSourceNames[source] : "None";
}

const char* UniversalController::GetShortActionName(kiv::int32 action)
{
    const char* name = s_ucInput ? s_ucInput->GetActionName(action) : nullptr;
    if (!name)
        return "?";
    const size_t prefix = sizeof(kActionPrefix) - 1;
    for (size_t i = 0; i < prefix; ++i)
    {
        if (name[i] != kActionPrefix[i])
            return name;
    }
    return name + prefix;
}

UniversalController::UniversalController(Instance* owner)
    : m_onActionCallback(nullptr), m_onAnalogCallback(nullptr), m_onDirectionCallback(nullptr), m_owner(owner),
      m_inputDeviceID(-1), m_ownedObject(nullptr), m_sourceEnabled(), m_currentTime(ReadControllerClock())
{
    for (ActionRecord& record : m_actions)
        ClearRecord(record, true);
}

UniversalController::~UniversalController()
{
    delete m_ownedObject;
}

void UniversalController::SetCallbacks(ActionCallback onAction, ActionCallback onAnalog, ActionCallback onDirection)
{
    m_onActionCallback = onAction;
    m_onAnalogCallback = onAnalog;
    m_onDirectionCallback = onDirection;
}

void UniversalController::SetOwnedObject(OwnedObject* object)
{
    if (m_ownedObject != object)
        delete m_ownedObject;
    m_ownedObject = object;
}

void UniversalController::ClearRecord(ActionRecord& record, bool tracked)
{
    record.direction = kiv::Vector3();
    record.prevDirection = kiv::Vector3();
    record.analog = 0.0f;
    record.prevAnalog = 0.0f;
    record.analogTime = 0;
    record.stateTime = 0;
    record.prevStateTime = 0;
    record.flags = kiv::uint8((kOwnerNone << kOwnerShift) | (tracked ? kFlagTracked : 0));
}

void UniversalController::EnableSource(int source)
{
    if (source < 0 || source >= kNumSources || m_sourceEnabled[source])
        return;
    kiv::DebugPrintf("[Universal Controller] ENABLED %s\n", kSourceNames[source]);
    m_sourceEnabled[source] = true;
    if (source == kSourceInput)
    {
        KIV_ASSERTF(m_inputDeviceID >= 0,
                    "[Universal Controller] Enabling input device controller with invalid input device id %d.\n",
                    m_inputDeviceID);
        if (m_inputDeviceID >= 0 && s_ucInput)
            s_ucInput->UpdateDevice(m_inputDeviceID);
    }
}

void UniversalController::DisableSource(int source)
{
    if (source < 0 || source >= kNumSources || !m_sourceEnabled[source])
        return;
    kiv::DebugPrintf("[Universal Controller] DISABLED %s\n", kSourceNames[source]);
    m_sourceEnabled[source] = false;
}

bool UniversalController::IsSourceEnabled(int source) const
{
    return source >= 0 && source < kNumSources && m_sourceEnabled[source];
}

void UniversalController::SetInputDevice(kiv::int32 device, bool enableInput)
{
    if (device == m_inputDeviceID)
        return;
    if (m_inputDeviceID >= 0 && m_sourceEnabled[kSourceInput])
        DisableSource(kSourceInput);
    m_inputDeviceID = device;
    if (enableInput && device >= 0)
        EnableSource(kSourceInput);
}

bool UniversalController::IsPausedForPlayer() const
{
    const kiv::uint8 mode = gameTrackerX.gameMode;
    return (mode == GTF_MODE_PAUSE || mode == GTF_MODE_WORLD_PAUSE) && IsPlayerInstance(m_owner);
}

bool UniversalController::FilterPasses(kiv::int32 action) const
{
    const int filter = GameOptions::UcShowOnlyAction().Get();
    return filter == -1 || filter == action;
}

void UniversalController::SetActionVector(int source, kiv::int32 action, bool setAction, bool on, bool setAnalog,
                                          float analog, bool setVector, const kiv::Vector3& direction,
                                          bool localSpace)
{
    if (!ValidAction(action))
    {
        KIV_ASSERTF(false, "[Universal Controller] SetActionVector invalid action id %d\n", action);
        return;
    }
    KIV_ASSERT_MSG(setAction || setAnalog || setVector, "setAction | setAnalog | setVector");
    if (!setAction && !setAnalog && !setVector)
        return;
    if (source < 0 || source >= kNumSources || !m_sourceEnabled[source])
        return;
    ActionRecord& record = m_actions[action];
    if (!record.IsTracked())
        return;

    // A higher-priority (lower index) enabled source keeps the action.
    const int owner = record.GetOwner();
    if (owner != source)
    {
        if (owner < kNumSources && m_sourceEnabled[owner] && source > owner)
            return;
        record.flags = kiv::uint8((record.flags & 0x07) | (source << kOwnerShift));
    }

    const bool logDebugs = GameOptions::UcOutputLogDebugs().Get();
    if (setAction)
    {
        if (on != record.IsOn())
        {
            record.prevStateTime = record.stateTime;
            record.stateTime = m_currentTime;
            record.flags = kiv::uint8(on ? (record.flags | kFlagOn) : (record.flags & ~kFlagOn));
            if (logDebugs && FilterPasses(action))
                kiv::DebugPrintf("[Universal Controller] Action %s (%d) %s (time %d)\n", GetShortActionName(action),
                                 action, on ? "on" : "off", int(m_currentTime));
        }
        if (on && m_owner && m_onActionCallback)
            m_onActionCallback(m_owner, kMessageActionOn, action);
    }

    if (setVector && !SameDirection(direction, record.direction))
    {
        const bool logDirections = logDebugs && GameOptions::UcLogActionDirections().Get();
        kiv::Vector3 world = direction;
        if (localSpace)
        {
            if (logDirections)
            {
                kiv::DebugPrintf("[Universal Controller] Converting local space direction to world space:\n");
                kiv::DebugPrintf("[Universal Controller] Local space direction: (%4.2f %4.2f %4.2f)\n",
                                 double(direction.x), double(direction.y), double(direction.z));
            }
            if (m_owner)
            {
                kiv::Quat rotation;
                rotation.SetFromEuler(m_owner->rotation);
                world = kiv::RotateVectorByQuat(rotation, direction);
            }
            if (logDirections)
                kiv::DebugPrintf("[Universal Controller] World space direction: (%4.2f %4.2f %4.2f)\n", double(world.x),
                                 double(world.y), double(world.z));
        }
        record.prevDirection = record.direction;
        record.direction = world;
        if (logDirections && FilterPasses(action))
            kiv::DebugPrintf("[Universal Controller] Action %s (%d) direction (%4.2f, %4.2f %4.2f) (time %d)\n",
                             GetShortActionName(action), action, double(direction.x), double(direction.y),
                             double(direction.z), int(m_currentTime));
        if (m_owner && m_onDirectionCallback)
            m_onDirectionCallback(m_owner, kMessageDirectionChanged, action);
    }

    if (setAnalog && analog != record.analog)
    {
        record.prevAnalog = record.analog;
        record.analogTime = m_currentTime;
        record.analog = analog;
        if (logDebugs && GameOptions::UcLogAnalogActions().Get() && FilterPasses(action))
            kiv::DebugPrintf("[Universal Controller] Action %s (%d) analog %4.2f (time %d)\n",
                             GetShortActionName(action), action, double(analog), int(m_currentTime));
        if (m_owner && m_onAnalogCallback)
            m_onAnalogCallback(m_owner, kMessageAnalogChanged, action);
    }
}

void UniversalController::SetAction(int source, kiv::int32 action, bool on)
{
    SetActionVector(source, action, true, on, false, 0.0f, false, kiv::Vector3(), false);
}

void UniversalController::SetActionAnalog(int source, kiv::int32 action, float analog)
{
    SetActionVector(source, action, true, analog > 0.0f, true, analog, false, kiv::Vector3(), false);
}

void UniversalController::SetActionDirection(int source, kiv::int32 action, const kiv::Vector3& direction,
                                             bool localSpace)
{
    SetActionVector(source, action, false, false, false, 0.0f, true, direction, localSpace);
}

void UniversalController::ProcessNetworkAction(const NetworkAction& record)
{
    if (!m_sourceEnabled[kSourceNetwork])
        return;
    SetAction(kSourceNetwork, record.action, true);
    SetActionAnalog(kSourceNetwork, record.action, record.analog);
    const kiv::Vector3& d = record.direction;
    const float kZero = 6.103515625e-05f;
    const bool nonZero = std::fabs(d.x) >= kZero || std::fabs(d.y) >= kZero || std::fabs(d.z) >= kZero;
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (nonZero && std::fabs(lengthSq - 1.0f) >= 0.01f)
        KIV_ASSERTF(false,
                    "[Universal Controller] ProcessNetworkAction action %d direction is neither zero nor normalized: "
                    "%3.1f %3.1f %3.1f (%3.1f)\n",
                    record.action, double(d.x), double(d.y), double(d.z), double(std::sqrt(lengthSq)));
    SetActionDirection(kSourceNetwork, record.action, d, false);
}

void UniversalController::EnableActionTracking(kiv::int32 action)
{
    if (!ValidAction(action))
        return;
    if (GameOptions::UcShowOnlyAction().Get() == action)
        kiv::DebugPrintf("[Universal Controller] EnableActionTracking %d\n", action);
    ClearRecord(m_actions[action], true);
}

void UniversalController::DisableActionTracking(kiv::int32 action)
{
    if (!ValidAction(action))
        return;
    if (GameOptions::UcShowOnlyAction().Get() == action)
        kiv::DebugPrintf("[Universal Controller] DisableActionTracking %d\n", action);
    ClearRecord(m_actions[action], false);
}

void UniversalController::ResetActionTracking()
{
    for (kiv::int32 i = 0; i < kiv::int32(kNumActions); ++i)
        EnableActionTracking(i);
}

void UniversalController::DisableAllActionTracking()
{
    for (kiv::int32 i = 0; i < kiv::int32(kNumActions); ++i)
        DisableActionTracking(i);
}

void UniversalController::ResetAction(kiv::int32 action)
{
    if (!ValidAction(action))
        return;
    ClearRecord(m_actions[action], m_actions[action].IsTracked());
}

void UniversalController::ReleaseScriptAction(kiv::int32 action)
{
    if (!ValidAction(action))
        return;
    ActionRecord& record = m_actions[action];
    if (record.GetOwner() == kSourceScript)
        record.flags = kiv::uint8((record.flags & (kFlagTracked | kFlagOn)) | (kOwnerNone << kOwnerShift));
}

bool UniversalController::IsActionTracked(kiv::int32 action) const
{
    return ValidAction(action) && m_actions[action].IsTracked();
}

const UniversalController::ActionRecord* UniversalController::GetActionRecord(kiv::int32 action) const
{
    return ValidAction(action) ? &m_actions[action] : nullptr;
}

bool UniversalController::IsActionOn(kiv::int32 action) const
{
    return ValidAction(action) && m_actions[action].IsOn();
}

float UniversalController::GetActionAnalog(kiv::int32 action) const
{
    return ValidAction(action) ? m_actions[action].analog : 0.0f;
}

kiv::Vector3 UniversalController::GetActionDirection(kiv::int32 action) const
{
    return ValidAction(action) ? m_actions[action].direction : kiv::Vector3();
}

kiv::uint32 UniversalController::GetTimeSinceAction(kiv::int32 action, bool state) const
{
    if (!ValidAction(action))
    {
        KIV_ASSERTF(false, "[Universal Controller] GetTimeSinceAction invalid action id %d\n", action);
        return 0;
    }
    const ActionRecord& record = m_actions[action];
    return record.IsOn() == state ? m_currentTime - record.stateTime : m_currentTime - record.prevStateTime;
}

float UniversalController::GetFramesSinceAction(kiv::int32 action, bool state) const
{
    if (!ValidAction(action))
        return 0.0f;
    return float(GetTimeSinceAction(action, state)) * 30.0f / 1000.0f;
}

float UniversalController::GetActionAnalogRate(kiv::int32 action) const
{
    if (!ValidAction(action))
    {
        KIV_ASSERTF(false, "[Universal Controller] GetActionAnalogDelta invalid action id %d\n", action);
        return 0.0f;
    }
    const ActionRecord& record = m_actions[action];
    const float delta = record.analog - record.prevAnalog;
    const kiv::uint32 since = m_currentTime - record.analogTime;
    return since > 0 ? delta / float(since) : delta;
}

void UniversalController::Process()
{
    m_currentTime = ReadControllerClock();
    UpdateFromInputDevice();
    DrawDebug();
}

void UniversalController::UpdateFromInputDevice()
{
    if (!m_sourceEnabled[kSourceInput])
        return;
    // Offline there is no networked player to forward the actions to.
    KIV_ASSERT_MSG(m_inputDeviceID >= 0, "m_inputDeviceID >= 0");
    if (m_inputDeviceID < 0)
        return;
    const bool logDebugs = GameOptions::UcOutputLogDebugs().Get();
    const int filter = GameOptions::UcShowOnlyAction().Get();
    for (kiv::int32 id = 0; id < kiv::int32(kNumActions); ++id)
    {
        bool held = false;
        float analog = 0.0f;
        kiv::Vector3 direction;
        if (s_ucInput)
            s_ucInput->ReadAction(m_inputDeviceID, id, &held, &analog, &direction);
        if (logDebugs && filter >= 0 && filter == id)
            kiv::DebugPrintf("[Universal Controller] Action %d being set to (%d, %3.1f, [%3.1f %3.1f %3.1f])\n", id,
                             held ? 1 : 0, double(analog), double(direction.x), double(direction.y),
                             double(direction.z));
        SetActionVector(kSourceInput, id, true, held, true, analog, true, direction, false);
    }
}

void UniversalController::DrawDebug()
{
    if (!GameOptions::UcOnScreenDebugs().Get())
        return;
    if (GameOptions::UcShowRawButtons().Get())
    {
        const UniversalController& c = *this;
        FONT_Print("[Universal Controller]    %c         %c \n", RawMark(c, 19, false), RawMark(c, 20, false));
        FONT_Print("[Universal Controller]   %c           %c   \n", RawMark(c, 21, false), RawMark(c, 22, false));
        FONT_Print("[Universal Controller]   %c           %c \n", RawMark(c, 1, true), RawMark(c, 11, false));
        FONT_Print("[Universal Controller] %c %c %c %c   %c %c   %c \n", RawMark(c, 3, true), RawMark(c, 23, false),
                   RawMark(c, 4, false), RawMark(c, 10, false), RawMark(c, 9, false), RawMark(c, 12, false),
                   RawMark(c, 13, false));
        FONT_Print("[Universal Controller]   %c           %c \n", RawMark(c, 2, false), RawMark(c, 14, false));
        FONT_Print("[Universal Controller]     %c       %c   \n", RawMark(c, 5, false), RawMark(c, 25, true));
        FONT_Print("[Universal Controller]   %c   %c   %c %c %c  \n", RawMark(c, 7, false), RawMark(c, 8, false),
                   RawMark(c, 27, true), RawMark(c, 24, false), RawMark(c, 28, false));
        FONT_Print("[Universal Controller]     %c       %c   \n", RawMark(c, 6, false), RawMark(c, 26, false));
    }
    if (GameOptions::UcShowCurrentActions().Get())
    {
        const int filter = GameOptions::UcShowOnlyAction().Get();
        const bool showTimes = GameOptions::UcShowCurrentActionTimes().Get();
        for (kiv::int32 id = 0; id < kiv::int32(kNumActions); ++id)
        {
            if (filter >= 0)
            {
                if (filter != id)
                    continue;
                FONT_Print("[Universal Controller] Only showing Action %s (%d)\n", GetShortActionName(id), id);
            }
            const ActionRecord& record = m_actions[id];
            if (!record.IsOn() || record.analog <= 0.0f)
                continue;
            const char* disabled = record.IsTracked() ? "" : "(disabled)";
            if (showTimes)
                FONT_Print("[Universal Controller] Action %s (%d) on (%3.1f) for %3.1f frames %s\n",
                           GetShortActionName(id), id, double(record.analog), double(GetFramesSinceAction(id, true)),
                           disabled);
            else
                FONT_Print("[Universal Controller] Action %s (%d) on (%3.1f) %s\n", GetShortActionName(id), id,
                           double(record.analog), disabled);
        }
    }
}
