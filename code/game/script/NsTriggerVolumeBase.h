#pragma once
// NsTriggerVolumeBase: the native base of trigger-volume scripts
// ("triggervolumebase"). When its object starts it reads the box or sphere
// from the trigger instance's intro data and registers with the trigger
// manager, which tests players and tracked instances against it each frame;
// the manager's events become the script's event functions (function
// indices 15-25 of "triggervolumebase", each with the subject's script
// object, or null, and its state). Stopping unregisters it.
//
// Natives bound by function index: 0 StartTrackingInstance(int intro id) ->
// bool, 1 StopTrackingInstance(int intro id), 2/3 Set/GetPlayerTrigger (bit
// 31), 4/5 Set/GetInstanceTrigger (bit 30), 6/7 Set/GetRemotePlayerTrigger
// (bit 29), 13/14 Set/GetFlaggedPlayerTrigger (bit 24). The size natives
// (8-10) and the action-graph type tracking (11, 12) are not bound.
// Main thread only.

#include "script/NsInstance.h"

#include "kivWorld/trigger/TriggerObjects.h"

// The trigger record of a trigger instance's intro data block (after the
// block's type word, kTriggerIntroDataType).
struct TriggerIntroData
{
    kiv::uint8 shape; // 1 box, 2 sphere
    kiv::uint8 pad1[3];
    float size[3];    // the box's half extents
    float radius;     // the sphere's
    kiv::uint8 region; // non-zero: a region volume
    kiv::uint8 pad21;
    kiv::uint16 dataWord;
    kiv::uint32 regionHash; // the region's enumeration value
};
static_assert(sizeof(TriggerIntroData) == 28, "trigger intro data is 28 bytes after its type word");

class NsTriggerVolumeBase : public NsInstance, public kiv::TriggerVolume
{
public:
    enum : kiv::uint32
    {
        kTriggerIntroDataType = 0x401,
        kFirstEvent = 15,
        kNumEvents = 11,
        kOptionsAtStart = 0x80000000u,
        kNoDataMask = 0x26FFFFFFu,
    };

    explicit NsTriggerVolumeBase(kiv::ScriptType* type);
    ~NsTriggerVolumeBase() override;

    void SetInstance(Instance* instance) override;
    // Reads the trigger data, registers, then starts the script.
    void StartObject() override;
    // Releases the tracked instances, unregisters, then stops the script.
    void StopObject() override;

    // The trigger record of an instance's intro data, or null (asserted).
    static const TriggerIntroData* ReadTriggerData(Instance* instance);
    // Caches the virtual-function indices of the events of `type`.
    static void CacheEvents(const kiv::ScriptType* type);

    // The manager's events, raised on the script.
    void OnPlayerInstanceEnter(Instance* subject, kiv::int32 state) override { Raise(0, subject, state); }
    void OnPlayerInstanceExit(Instance* subject, kiv::int32 state) override { Raise(1, subject, state); }
    void OnTrackedInstanceEnter(Instance* subject, kiv::int32 state) override { Raise(2, subject, state); }
    void OnTrackedInstanceExit(Instance* subject, kiv::int32 state) override { Raise(3, subject, state); }
    void OnPlayerEnter(Instance* subject, kiv::int32 state) override { Raise(4, subject, state); }
    void OnPlayerExit(Instance* subject, kiv::int32 state) override { Raise(5, subject, state); }
    void OnTeamPresence(kiv::int32 team, bool allInside) override;
    void OnTypedInstanceEnter(Instance* subject, kiv::int32 state) override { Raise(7, subject, state); }
    void OnTypedInstanceExit(Instance* subject, kiv::int32 state) override { Raise(8, subject, state); }
    void OnDeadPlayerEnter(Instance* subject, kiv::int32 state) override { Raise(9, subject, state); }
    void OnDeadPlayerExit(Instance* subject, kiv::int32 state) override { Raise(10, subject, state); }

    // Natives.
    static void StartTrackingInstance(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void StopTrackingInstance(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void SetPlayerTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void GetPlayerTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void SetInstanceTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void GetInstanceTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void SetRemotePlayerTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void GetRemotePlayerTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void SetFlaggedPlayerTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
    static void GetFlaggedPlayerTrigger(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);

    kiv::int16 m_unitId;
    kiv::int16 m_dataWord;

private:
    // Event `slot` (0-10) with the subject's script object and its state.
    void Raise(kiv::uint32 slot, Instance* subject, kiv::int32 state);
    void SetBit(kiv::uint32 bit, bool on);

    bool m_registered;
    static kiv::uint32 s_events[kNumEvents];
};
