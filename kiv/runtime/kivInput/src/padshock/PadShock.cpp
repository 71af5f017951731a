// Effect instances, timed rumbles and the frame's motor mix.
#include "PadShockInternal.h"

#include "InputOptions.h"
#include "kivInput/InputServices.h"
#include "kivInput/PCCombinationInputDevice.h"
#include "kivInput/PCInput.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GameFrame.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace kiv
{
namespace
{
PadShockState s_padShock = [] {
    PadShockState s;
    std::memset(&s, 0, sizeof(s));
    s.nextHandle = 1;
    s.vibrationEnabled = true;
    return s;
}();

PadShockInstance* FindPadShockInstance(int32 handle)
{
    if (handle == 0)
        return nullptr;
    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (inst.active && inst.handle == handle)
            return &inst;
    }
    return nullptr;
}

bool PadShockVibrationOff()
{
    return !s_padShock.vibrationEnabled || InputOptions().m_disableVibration.Get();
}

// Rumbles may be stored while vibration is on, or while the option keeps the
// motors silent (so their timing goes on).
bool PadShockAcceptsRumbles()
{
    return s_padShock.vibrationEnabled || InputOptions().m_disableVibration.Get();
}

float PadShockTimeMult()
{
    float mult = 1.0f;
    if (IInputGameData* data = INPUT_GetGameData())
        mult = data->GetTimeMult();
    else if (g_gameLastFrameTime)
        mult = float(g_gameLastFrameTime) * 30.0f / 1000.0f;
    KIV_ASSERT(mult > 0.0001f);
    return mult > 0.0001f ? mult : 1.0f;
}

int32 MotorModeOfKind(int kind)
{
    return kind == 1 ? 2 : kind == 2 ? 1 : 0;
}

bool MotorAccepts(int32 mode, int32 kind)
{
    return (mode == 2 && (kind == 1 || kind == 2)) || (mode == 1 && kind == 2);
}

// Gives each channel (by kind; 0 takes none) at most one motor, each motor at
// most one channel: first the motors whose mode accepts the kind, then any
// free motor.
void AssignPadShockMotors(const int32* kinds, int count, int numMotors, int* assigned)
{
    bool taken[2] = {false, false};
    for (int c = 0; c < count; ++c)
    {
        assigned[c] = -1;
        if (kinds[c] == 0)
            continue;
        for (int m = 0; m < numMotors; ++m)
        {
            if (!taken[m] && MotorAccepts(s_padShock.motorModes[m], kinds[c]))
            {
                assigned[c] = m;
                taken[m] = true;
                break;
            }
        }
    }
    for (int c = 0; c < count; ++c)
    {
        if (assigned[c] >= 0 || kinds[c] == 0)
            continue;
        for (int m = 0; m < numMotors; ++m)
        {
            if (!taken[m])
            {
                assigned[c] = m;
                taken[m] = true;
                break;
            }
        }
    }
}

// The channel's value at the instance's time; reaching the channel's last
// point ends the instance (false).
bool PadShockChannelValue(PadShockInstance& inst, const uint8* channel, float* value)
{
    *value = 0.0f;
    const int32 points = PadShockEffect::ReadInt(channel);
    const int32 kind = PadShockEffect::ReadInt(channel + 4);
    const float bias = PadShockEffect::ReadFloat(channel + 12);
    const float scale = PadShockEffect::ReadFloat(channel + 16);
    const uint8* p = channel + 20;
    const float t = inst.time;
    if (points <= 0 || t >= PadShockEffect::ReadFloat(p + 8 * uint32(points - 1)))
        return false;
    int32 prev = -1;
    for (int32 i = 0; i < points && PadShockEffect::ReadFloat(p + 8 * uint32(i)) <= t; ++i)
        prev = i;
    KIV_ASSERT_MSG(prev >= 0, "prevPoint");
    if (prev < 0)
        return true;
    const float t0 = PadShockEffect::ReadFloat(p + 8 * uint32(prev));
    const float v0 = PadShockEffect::ReadFloat(p + 8 * uint32(prev) + 4);
    if (kind == 1)
    {
        const float t1 = PadShockEffect::ReadFloat(p + 8 * uint32(prev + 1));
        const float v1 = PadShockEffect::ReadFloat(p + 8 * uint32(prev + 1) + 4);
        const float delta = t1 - t0;
        KIV_ASSERT_MSG(delta != 0.0f, "deltaPointTime != 0.f");
        const float v = (delta != 0.0f ? v0 + (v1 - v0) * (t - t0) / delta : v1) * scale + bias;
        *value = v < 0.0f ? 0.0f : inst.intensity * std::min(1.0f, v);
    }
    else if (kind == 2)
        *value = v0 * inst.intensity;
    else
        KIV_ASSERT_MSG(false, "padshock channel kind");
    return true;
}

PadShockRumble* PadShockRumbleSlot(int32 id)
{
    if (id != 0)
    {
        for (PadShockRumble& r : s_padShock.rumbles)
        {
            if (r.id == id)
                return &r;
        }
    }
    for (PadShockRumble& r : s_padShock.rumbles)
    {
        if (r.time[0] <= 0.0f && r.time[1] <= 0.0f)
            return &r;
    }
    PadShockRumble* best = &s_padShock.rumbles[0];
    for (PadShockRumble& r : s_padShock.rumbles)
    {
        if (std::max(r.time[0], r.time[1]) < std::max(best->time[0], best->time[1]))
            best = &r;
    }
    return best;
}

void StoreRumble(int32 id, bool set0, float speed0, int frames0, bool set1, float speed1, int frames1)
{
    if (!PadShockAcceptsRumbles())
        return;
    const float mult = PadShockTimeMult();
    PadShockRumble* r = PadShockRumbleSlot(id);
    r->id = id;
    r->time[0] = set0 ? float(frames0) * mult / 30.0f : 0.0f;
    r->speed[0] = set0 ? speed0 : 0.0f;
    r->time[1] = set1 ? float(frames1) * mult / 30.0f : 0.0f;
    r->speed[1] = set1 ? speed1 : 0.0f;
}
} // namespace

PadShockState& PadShockGlobals()
{
    return s_padShock;
}

void PadShockClearInstance(PadShockInstance& inst)
{
    if (inst.active && inst.record)
        PadShockSendToTool(kPadShockMsgStopped, PadShockEffect{inst.record}.GetName());
    std::memset(&inst, 0, sizeof(inst));
}

int32 PadShockStart(const uint8* record, PadShockLibrary* library)
{
    KIV_ASSERT_MSG(record, "fileHeader");
    if (!record)
        return 0;
    PadShockInstance* slot = nullptr;
    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (!inst.active)
        {
            slot = &inst;
            break;
        }
    }
    if (!slot)
    {
        for (PadShockInstance& inst : s_padShock.instances)
        {
            if (!slot || inst.priority < slot->priority)
                slot = &inst;
        }
        if (slot->priority >= 255)
            return 0;
        PadShockClearInstance(*slot);
    }
    slot->record = record;
    slot->library = library;
    slot->handle = s_padShock.nextHandle;
    s_padShock.nextHandle += 2;
    slot->time = 0.0f;
    slot->totalTime = 0.0f;
    slot->speedMult = 1.0f;
    slot->intensity = 1.0f;
    slot->priority = 128;
    slot->active = true;
    slot->playing = false;
    slot->finishLoop = false;
    return slot->handle;
}

void PADSHOCK_Init()
{
    DebugPrintf("PADSHOCK_INIT...\n");
    for (int i = 0; i < kPadShockMaxLibraries; ++i)
        s_padShock.libraries[i] = nullptr;
    s_padShock.defaultLibrary = nullptr;
    for (PadShockInstance& inst : s_padShock.instances)
        std::memset(&inst, 0, sizeof(inst));
    PADSHOCK_StopAll(0);
    PadShockInstallToolHandler(true);
    // A missing library is reported by the load; a damaged one logs one line.
    // Either way the game runs on without effects.
    PADSHOCK_LoadLibrary("padshocklib.tfb", true);
}

void PADSHOCK_Shutdown()
{
    PadShockInstallToolHandler(false);
}

void PADSHOCK_Update(float dt)
{
    PCCombinationInputDevice* device = PCINPUT_GetDevice(0);
    if (!device || !device->IsConnected())
        return;
    s_padShock.motorModes[0] = MotorModeOfKind(device->GetMotorKind(0));
    s_padShock.motorModes[1] = MotorModeOfKind(device->GetMotorKind(1));

    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (!inst.active || !inst.playing)
            continue;
        const float d = inst.speedMult * dt;
        inst.totalTime += d;
        inst.time += d;
        const PadShockEffect effect{inst.record};
        if (effect.GetLoopMode() == 1 && !inst.finishLoop && inst.time >= effect.GetLoopEnd())
        {
            // Back by whole loops (the library guarantees end > start).
            const float start = effect.GetLoopStart(), length = effect.GetLoopEnd() - start;
            inst.time = start + std::fmod(inst.time - start, length);
        }
        KIV_ASSERT(effect.GetLoopMode() == 0 || effect.GetLoopMode() == 1);
    }

    int numMotors = device->GetNumMotors();
    KIV_ASSERT_MSG(numMotors <= InputDevice::MaxNumMotors, "numMotors <= InputDevice::MaxNumMotors");
    numMotors = std::max(0, std::min<int>(numMotors, InputDevice::MaxNumMotors));
    float totals[2] = {0.0f, 0.0f};
    const bool debug = InputOptions().m_debugVibration.Get();
    int slotIndex = 0;
    for (PadShockInstance& inst : s_padShock.instances)
    {
        ++slotIndex;
        if (!inst.active || !inst.playing)
            continue;
        const PadShockEffect effect{inst.record};
        const int count = std::min<int32>(effect.GetChannelCount(), 64);
        int32 kinds[64];
        int assigned[64];
        for (int c = 0; c < count; ++c)
            kinds[c] = PadShockEffect::ReadInt(effect.GetChannel(c) + 4);
        AssignPadShockMotors(kinds, count, numMotors, assigned);
        float motor[2] = {0.0f, 0.0f};
        bool anyAssigned = false;
        bool ended = false;
        for (int c = 0; c < count && !ended; ++c)
        {
            if (assigned[c] < 0)
                continue;
            anyAssigned = true;
            float value = 0.0f;
            if (!PadShockChannelValue(inst, effect.GetChannel(c), &value))
                ended = true;
            else
                motor[assigned[c]] += value;
        }
        // Without a motor for any channel an effect still ends on time.
        if (!anyAssigned && inst.time >= effect.GetDuration())
            ended = true;
        if (debug)
            DEBUGDRAW_Printf("PadShock (slot %d): motor 0 (%f), motor 1 (%f) %s\n", slotIndex - 1, double(motor[0]),
                             double(motor[1]), effect.GetName()[0] ? effect.GetName() : "<no name>");
        if (ended)
        {
            PadShockClearInstance(inst);
            continue;
        }
        totals[0] += motor[0];
        totals[1] += motor[1];
    }

    const int32 rumbleKinds[2] = {s_padShock.motorModes[0], s_padShock.motorModes[1]};
    int rumbleMotor[2];
    AssignPadShockMotors(rumbleKinds, 2, numMotors, rumbleMotor);
    slotIndex = 0;
    for (PadShockRumble& r : s_padShock.rumbles)
    {
        if (debug && (r.time[0] > 0.0f || r.time[1] > 0.0f))
            DEBUGDRAW_Printf("OLD PadShock (slot %d): motor 0 (%f), motor 1 (%f)\n", slotIndex, double(r.speed[0]),
                             double(r.speed[1]));
        ++slotIndex;
        for (int m = 0; m < 2; ++m)
        {
            if (r.time[m] <= 0.0f)
                continue;
            if (rumbleMotor[m] >= 0)
                totals[rumbleMotor[m]] += r.speed[m];
            r.time[m] -= dt;
            if (r.time[m] <= 0.0f)
            {
                r.time[m] = 0.0f;
                r.speed[m] = 0.0f;
            }
        }
    }
    if (debug && totals[0] != 0.0f && totals[1] != 0.0f)
        DEBUGDRAW_Printf("OUTPUT PadShock: motor 0 (%f), motor 1 (%f) (numMotors %d)\n", double(totals[0]),
                         double(totals[1]), numMotors);
    s_padShock.lastTotals[0] = totals[0];
    s_padShock.lastTotals[1] = totals[1];
    for (int m = 0; m < numMotors; ++m)
    {
        float speed = std::max(0.0f, std::min(1.0f, totals[m]));
        if (PadShockVibrationOff())
            speed = 0.0f;
        device->SetMotorSpeed(m, speed);
    }
    device->ApplyMotors();
}

void PADSHOCK_Pause(int32 handle)
{
    if (PadShockInstance* inst = FindPadShockInstance(handle))
        inst->playing = false;
}

void PADSHOCK_Resume(int32 handle)
{
    if (PadShockInstance* inst = FindPadShockInstance(handle))
        inst->playing = true;
}

bool PADSHOCK_IsActive(int32 handle)
{
    return FindPadShockInstance(handle) != nullptr;
}

float PADSHOCK_GetDuration(int32 handle)
{
    const PadShockInstance* inst = FindPadShockInstance(handle);
    return inst ? PadShockEffect{inst->record}.GetDuration() : 0.0f;
}

bool PADSHOCK_IsLooping(int32 handle)
{
    const PadShockInstance* inst = FindPadShockInstance(handle);
    return inst && PadShockEffect{inst->record}.GetLoopMode() == 1;
}

void PADSHOCK_Stop(int32 handle, bool graceful)
{
    PadShockInstance* inst = FindPadShockInstance(handle);
    if (!inst)
        return;
    if (graceful && PadShockEffect{inst->record}.GetLoopMode() == 1)
        inst->finishLoop = true;
    else
        PadShockClearInstance(*inst);
}

void PADSHOCK_SetSpeedMult(int32 handle, float speedMult)
{
    PadShockInstance* inst = FindPadShockInstance(handle);
    if (!inst)
        return;
    if (!(speedMult > 0.0f) || !std::isfinite(speedMult))
    {
        DebugPrintf("PadShock SetSpeedMult(%f), speed mult should be > 0.\n", double(speedMult));
        speedMult = 1.0f;
    }
    inst->speedMult = speedMult;
}

void PADSHOCK_SetIntensity(int32 handle, float intensity)
{
    if (PadShockInstance* inst = FindPadShockInstance(handle))
        inst->intensity = intensity;
}

int32 PADSHOCK_FindByName(const char* effectName)
{
    if (!effectName)
        return 0;
    for (const PadShockInstance& inst : s_padShock.instances)
    {
        if (inst.active && strcasecmp(PadShockEffect{inst.record}.GetName(), effectName) == 0)
            return inst.handle;
    }
    return 0;
}

void PADSHOCK_StopLibrary(PadShockLibrary* library)
{
    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (inst.active && inst.library == library)
            PadShockClearInstance(inst);
    }
}

void PADSHOCK_StopEffects(bool graceful)
{
    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (inst.active)
            PADSHOCK_Stop(inst.handle, graceful);
    }
    if (!graceful)
        PADSHOCK_StopAll(0);
}

void PADSHOCK_PauseAll()
{
    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (inst.active)
            inst.playing = false;
    }
}

void PADSHOCK_ResumeAll()
{
    for (PadShockInstance& inst : s_padShock.instances)
    {
        if (inst.active)
            inst.playing = true;
    }
}

void PADSHOCK_StopAll(int controller)
{
    KIV_ASSERT_MSG(controller == 0, "deviceNum==0");
    for (PadShockRumble& r : s_padShock.rumbles)
        std::memset(&r, 0, sizeof(r));
    PCCombinationInputDevice* device = PCINPUT_GetDevice(0);
    KIV_ASSERT_MSG(device, "controller");
    if (!device)
        return;
    for (int m = 0; m < std::min<int>(device->GetNumMotors(), InputDevice::MaxNumMotors); ++m)
        device->SetMotorSpeed(m, 0.0f);
    device->ApplyMotors();
}

void PADSHOCK_Rumble(int controller, int intensity0, int frames0, int onOff0, int intensity1, int frames1,
                     int onOff1, int32 id)
{
    (void)controller;
    float speed[2];
    const int intensity[2] = {intensity0, intensity1};
    const int onOff[2] = {onOff0, onOff1};
    for (int m = 0; m < 2; ++m)
    {
        const int32 mode = s_padShock.motorModes[m];
        if (mode == 2 || onOff[m])
            speed[m] = intensity[m] != 0 ? 1.0f : 0.0f;
        else if (mode == 1)
            speed[m] = float(intensity[m]) / 255.0f;
        else
            speed[m] = 0.0f;
    }
    StoreRumble(id, true, speed[0], frames0, true, speed[1], frames1);
}

void PADSHOCK_RumbleOnOff(int controller, bool on, int frames0, int intensity1, int frames1)
{
    (void)controller;
    StoreRumble(0, true, on ? 1.0f : 0.0f, frames0, true, float(intensity1) / 255.0f, frames1);
}

void PADSHOCK_RumbleMotor0(int controller, bool on, int frames)
{
    (void)controller;
    StoreRumble(0, true, on ? 1.0f : 0.0f, frames, false, 0.0f, 0);
}

void PADSHOCK_RumbleMotor1(int controller, int intensity, int frames)
{
    (void)controller;
    StoreRumble(0, false, 0.0f, 0, true, float(intensity) / 255.0f, frames);
}

void PADSHOCK_SaveRumbles()
{
    std::memcpy(s_padShock.rumbleBackup, s_padShock.rumbles, sizeof(s_padShock.rumbles));
    std::memset(s_padShock.rumbles, 0, sizeof(s_padShock.rumbles));
}

void PADSHOCK_RestoreRumbles()
{
    std::memcpy(s_padShock.rumbles, s_padShock.rumbleBackup, sizeof(s_padShock.rumbles));
}

void PADSHOCK_EnableVibration()
{
    s_padShock.vibrationEnabled = true;
}

void PADSHOCK_DisableVibration()
{
    s_padShock.vibrationEnabled = false;
}

bool PADSHOCK_IsVibrationEnabled()
{
    return s_padShock.vibrationEnabled;
}

float PADSHOCK_GetLastMotorTotal(int motor)
{
    return motor >= 0 && motor < 2 ? s_padShock.lastTotals[motor] : 0.0f;
}
} // namespace kiv
