#include "kivInput/InputActionMapper.h"

#include "kivInput/InputConfig.h"
#include "kivInput/InputSystem.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cstring>

namespace kiv
{
namespace
{
// One set of arrays per controller: a mapper never allocates.
InputActionMapper::ActionState s_mapperActions[InputActionMapper::kMaxControllers][INPUTACTION_MAX];
InputActionMapper::ConfigActionState s_mapperConfigStates[InputActionMapper::kMaxControllers]
                                                         [InputActionMapper::kMaxActionStates];
InputActionMapper::Part s_mapperParts[InputActionMapper::kMaxControllers][InputActionMapper::kMaxActionParts];

void InitMapperPart(InputActionMapper::Part& p, uint8 in1, uint8 in2, uint8 compare, float minimum, float maximum,
                    int32 invert, int32 minDelay, int32 window)
{
    std::memset(&p, 0, sizeof(p));
    p.input1 = in1;
    p.input2 = in2;
    p.compare = compare;
    p.minimum = minimum;
    p.maximum = maximum;
    p.invert = invert;
    p.minDelay = minDelay;
    p.window = window;
    p.flags = InputSystem::kUp;
}
} // namespace

InputActionMapper::InputActionMapper(const InputConfig* config, InputSystem* inputSystem, int controller)
    : m_pConfig(config), m_inputSystem(inputSystem), m_numConfigActions(0), m_numVetoListeners(0)
{
    KIV_ASSERT_MSG(controller < kMaxControllers, "controller < 1");
    m_actions = s_mapperActions[0];
    m_configStates = s_mapperConfigStates[0];
    m_parts = s_mapperParts[0];
    for (int i = 0; i < kMaxVetoListeners; ++i)
        m_vetoListeners[i] = nullptr;
    std::memset(static_cast<void*>(m_actions), 0, sizeof(ActionState) * INPUTACTION_MAX);
    for (int i = 0; i < INPUTACTION_MAX; ++i)
        m_actions[i].analogPriority = -1;
    for (int s = 0; s < atMAX; ++s)
        SetSectionWord(s, -1);
    SaveSections();
    std::memset(static_cast<void*>(m_configStates), 0, sizeof(ConfigActionState) * kMaxActionStates);
    std::memset(static_cast<void*>(m_parts), 0, sizeof(Part) * kMaxActionParts);
    if (!config || !config->m_actions)
        return;

    uint32 numParts = 0;
    for (uint32 i = 0; i < config->m_numActions && i < kMaxActionStates; ++i)
    {
        const InputConfigAction& ca = config->m_actions[i];
        if (ca.m_input1 != kInputNoInput)
            numParts += 1u + ca.m_numExtraParts;
    }
    KIV_ASSERT_MSG(config->m_numActions < kMaxActionStates, "m_pConfig->m_numActions < kMaxActionStates");
    KIV_ASSERT_MSG(numParts < kMaxActionParts, "numParts < kMaxActionParts");
    // A configuration past the capacities keeps the actions that fit whole.
    uint32 usedParts = 0;
    for (uint32 i = 0; i < config->m_numActions && i < kMaxActionStates - 1; ++i)
    {
        const InputConfigAction& ca = config->m_actions[i];
        ConfigActionState& cs = m_configStates[i];
        if (ca.m_input1 != kInputNoInput)
        {
            const uint32 need = 1u + ca.m_numExtraParts;
            if (usedParts + need >= kMaxActionParts)
                break;
            Part* first = &m_parts[usedParts++];
            InitMapperPart(*first, ca.m_input1, ca.m_input2, ca.m_trigger, ca.m_a, ca.m_b, ca.m_invert, 0, 0);
            Part* last = first;
            for (uint32 e = 0; e < ca.m_numExtraParts; ++e)
            {
                const InputConfigPart& ep = ca.m_extraParts[e];
                Part* p = &m_parts[usedParts++];
                InitMapperPart(*p, ep.m_input1, ep.m_input2, ep.m_compare, ep.m_min, ep.m_max, ep.m_invert,
                               ep.m_minDelay, ep.m_window);
                last->next = p;
                last = p;
            }
            cs.firstPart = first;
        }
        m_numConfigActions = i + 1;
    }
}

void InputActionMapper::ClearRequests()
{
    const uint32 clearBits = 2u | InputSystem::kWentDown | InputSystem::kWentUp;
    for (int i = 0; i < INPUTACTION_MAX; ++i)
    {
        ActionState& a = m_actions[i];
        a.previousAnalog = a.analog;
        a.previousDirection = a.direction;
        a.previousDirectionDot = a.directionDot;
        a.analog = 0.0f;
        a.directionDot = 0.0f;
        a.direction = Vector3();
        a.flags &= ~clearBits;
        a.analogPriority = -1;
        a.requested = 0;
    }
    for (uint32 i = 0; i < kMaxActionParts; ++i)
        m_parts[i].flags &= ~clearBits;
}

void InputActionMapper::ResetActionStates()
{
    const uint32 now = m_inputSystem ? m_inputSystem->GetNow() : 0;
    for (uint32 i = 0; i < kMaxActionParts; ++i)
    {
        Part& p = m_parts[i];
        p.state = 0;
        p.startTime = now;
        p.value = 0.0f;
        p.flags = InputSystem::kUp;
    }
    for (uint32 i = 0; i < m_numConfigActions; ++i)
        m_configStates[i].progress = 0;
    for (int i = 0; i < INPUTACTION_MAX; ++i)
    {
        ActionState& a = m_actions[i];
        a.flags = InputSystem::kUp;
        a.changeTime = now;
        a.offTime = now;
        a.onTime = 0;
        a.analog = 0.0f;
        a.directionDot = 0.0f;
        a.deltaThreshold = 0.0f;
        a.analogPriority = -1;
        a.requested = 0;
        a.stickLocked = 0;
        a.lockForced = 0;
        a.direction = Vector3();
        a.previousAnalog = 0.0f;
        a.previousDirection = Vector3();
        a.previousDirectionDot = 0.0f;
        std::memset(a.pressTimes, 0, sizeof(a.pressTimes));
    }
}

void InputActionMapper::SaveState(int level)
{
    KIV_ASSERT_MSG(level >= 0 && level < kSaveLevels, "2 > stackDepth");
    if (level < 0 || level >= kSaveLevels)
        return;
    for (int i = 0; i < INPUTACTION_MAX; ++i)
    {
        ActionState& a = m_actions[i];
        a.savedFlags[level] = a.flags;
        a.savedChangeTime[level] = a.changeTime;
        a.savedOnTime[level] = a.onTime;
        a.savedOffTime[level] = a.offTime;
        a.savedAnalog[level] = a.analog;
        a.savedDeltaThreshold[level] = a.deltaThreshold;
        a.savedRequested[level] = a.requested;
    }
    for (uint32 i = 0; i < m_numConfigActions; ++i)
    {
        ConfigActionState& c = m_configStates[i];
        c.savedStep[level] = c.step;
        c.savedStartTime[level] = c.startTime;
        c.savedProgress[level] = c.progress;
    }
    for (uint32 i = 0; i < kMaxActionParts; ++i)
    {
        Part& p = m_parts[i];
        p.savedState[level] = p.state;
        p.savedStartTime[level] = p.startTime;
        p.savedElapsed[level] = p.elapsed;
        p.savedTime2[level] = p.time2;
        p.savedFlags[level] = p.flags;
        p.savedValue[level] = p.value;
    }
}

void InputActionMapper::RestoreState(int level, uint32 shift)
{
    KIV_ASSERT_MSG(level >= 0 && level < kSaveLevels, "2 > stackDepth");
    if (level < 0 || level >= kSaveLevels)
        return;
    for (int i = 0; i < INPUTACTION_MAX; ++i)
    {
        ActionState& a = m_actions[i];
        a.flags = a.savedFlags[level];
        a.changeTime = a.savedChangeTime[level] + shift;
        a.onTime = a.savedOnTime[level] + shift;
        a.offTime = a.savedOffTime[level] + shift;
        a.analog = a.savedAnalog[level];
        a.deltaThreshold = a.savedDeltaThreshold[level];
        a.requested = a.savedRequested[level];
        a.stickLocked = 0;
        a.lockForced = 0;
        a.analogPriority = -1;
        a.direction = Vector3();
        a.previousAnalog = 0.0f;
        a.previousDirection = Vector3();
        a.previousDirectionDot = 0.0f;
        std::memset(a.pressTimes, 0, sizeof(a.pressTimes));
    }
    for (uint32 i = 0; i < m_numConfigActions; ++i)
    {
        ConfigActionState& c = m_configStates[i];
        c.step = c.savedStep[level];
        c.startTime = c.savedStartTime[level] + shift;
        c.progress = c.savedProgress[level];
    }
    for (uint32 i = 0; i < kMaxActionParts; ++i)
    {
        Part& p = m_parts[i];
        p.state = p.savedState[level];
        p.startTime = p.savedStartTime[level] + shift;
        p.elapsed = p.savedElapsed[level];
        p.time2 = p.savedTime2[level] + shift;
        p.flags = p.savedFlags[level];
        p.value = p.savedValue[level];
    }
}

void InputActionMapper::CancelAction(int action)
{
    if (action < 0 || action >= INPUTACTION_MAX)
        return;
    ActionState& a = m_actions[action];
    a.flags = (a.flags & (InputSystem::kDown | InputSystem::kWentDown)) ? uint32(InputSystem::kWentUp)
                                                                         : uint32(InputSystem::kUp);
    for (uint32 i = 0; i < m_numConfigActions; ++i)
    {
        if (m_pConfig->m_actions[i].m_action == action)
            m_configStates[i].progress = 0;
    }
}

void InputActionMapper::SetStickLock(int action, bool locked)
{
    if (action < 0 || action >= INPUTACTION_MAX)
        return;
    ActionState& a = m_actions[action];
    const uint8 value = locked ? 1 : 0;
    if (a.stickLocked != value)
        a.lockForced = 1;
    a.stickLocked = value;
}

bool InputActionMapper::AddVetoListener(InputActionVetoCB* listener)
{
    for (int i = 0; i < m_numVetoListeners; ++i)
    {
        if (m_vetoListeners[i] == listener)
        {
            KIV_ASSERT_MSG(false, "The listener should only be registered once");
            return false;
        }
    }
    KIV_ASSERT(m_numVetoListeners < kMaxVetoListeners);
    if (!listener || m_numVetoListeners >= kMaxVetoListeners)
        return false;
    m_vetoListeners[m_numVetoListeners++] = listener;
    return true;
}

void InputActionMapper::RemoveVetoListener(InputActionVetoCB* listener)
{
    for (int i = 0; i < m_numVetoListeners; ++i)
    {
        if (m_vetoListeners[i] == listener)
        {
            m_vetoListeners[i] = m_vetoListeners[--m_numVetoListeners];
            m_vetoListeners[m_numVetoListeners] = nullptr;
            return;
        }
    }
}

bool InputActionMapper::IsVetoed(int type, int action)
{
    for (int i = 0; i < m_numVetoListeners; ++i)
    {
        if (!m_vetoListeners[i]->IsActionAllowed(type, action))
            return true;
    }
    return false;
}

const InputActionMapper::ActionState* InputActionMapper::GetActionState(int action) const
{
    return action >= 0 && action < INPUTACTION_MAX ? &m_actions[action] : nullptr;
}

const InputActionMapper::ConfigActionState* InputActionMapper::GetConfigActionState(int index) const
{
    return index >= 0 && uint32(index) < m_numConfigActions ? &m_configStates[index] : nullptr;
}
} // namespace kiv
