#pragma once
// UniversalController: a player's table of the 520 input actions (the
// design-data enumeration INPUTACTION, values 0..519). Each action has an
// on/off state, an analog value and a direction, with the times they changed.
// Four sources may write it: "Input" (the player's device), "AI", "Network"
// (a remote copy) and "Script" (scripts and action graphs); the source index is
// its priority, a lower index winning an action another enabled source holds.
// Game code reads the table instead of the device, so the same player logic
// runs whichever source steers.
//
// Writes that change nothing make no callback and no log line (the on-callback
// excepted: it follows every write that sets an action on). Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

// What the controller reads of the input system; the game installs it once the
// input system is up (tests install their own). Without one the "Input" source
// reads every action as off, zero and without direction.
class IUniversalControllerInput
{
public:
    virtual ~IUniversalControllerInput() {}
    // One update of device `device` (so that a newly enabled source starts from
    // fresh state).
    virtual void UpdateDevice(kiv::int32 device) = 0;
    // The action's held state, analog value and direction on `device` (debug
    // mode none).
    virtual void ReadAction(kiv::int32 device, kiv::int32 action, bool* held, float* analog, kiv::Vector3* direction) = 0;
    // The INPUTACTION name of `action` ("INPUTACTION_UP"), or null.
    virtual const char* GetActionName(kiv::int32 action) = 0;
};

class UniversalController
{
public:
    enum Source
    {
        kSourceInput = 0,
        kSourceAI = 1,
        kSourceNetwork = 2,
        kSourceScript = 3,
        kNumSources = 4,
        kOwnerNone = 5,
    };
    enum : kiv::uint32
    {
        kNumActions = 520,
        // Second argument of the callbacks.
        kMessageActionOn = 0x20CD10CA,
        kMessageAnalogChanged = 0x04CED3F2,
        kMessageDirectionChanged = 0x077080D5,
    };
    // Flag bits of an action record.
    enum : kiv::uint8
    {
        kFlagTracked = 0x02,
        kFlagOn = 0x04,
        kOwnerShift = 3,
    };
    // (owner instance, message code, action id).
    typedef void (*ActionCallback)(Instance* owner, kiv::uint32 message, kiv::int32 action);

    struct alignas(16) ActionRecord
    {
        kiv::Vector3 direction;
        kiv::Vector3 prevDirection;
        float analog;
        float prevAnalog;
        kiv::uint32 analogTime;
        kiv::uint32 stateTime;
        kiv::uint32 prevStateTime;
        kiv::uint8 flags;

        int GetOwner() const { return flags >> kOwnerShift; }
        bool IsOn() const { return (flags & kFlagOn) != 0; }
        bool IsTracked() const { return (flags & kFlagTracked) != 0; }
    };

    // A network action record: id, analog value, direction.
    struct NetworkAction
    {
        kiv::int32 action;
        float analog;
        kiv::Vector3 direction;
    };

    // Sources disabled, no device (-1), every action cleared and tracked, the
    // time read from the clock.
    explicit UniversalController(Instance* owner);
    ~UniversalController();
    UniversalController(const UniversalController&) = delete;
    UniversalController& operator=(const UniversalController&) = delete;

    // The input system's side; null for none. Not owned.
    static void SetInput(IUniversalControllerInput* input);
    static IUniversalControllerInput* GetInput();
    // The clock read as m_currentTime (null: the system clock, milliseconds).
    static void SetClock(kiv::uint32 (*milliseconds)());
    // The names of the sources ("Input", "AI", "Network", "Script").
    static const char* GetSourceName(int source);

    void SetCallbacks(ActionCallback onAction, ActionCallback onAnalog, ActionCallback onDirection);
    // An object the controller deletes with itself (replaces and deletes the old one).
    class OwnedObject
    {
    public:
        virtual ~OwnedObject() {}
    };
    void SetOwnedObject(OwnedObject* object);

    void EnableSource(int source);
    void DisableSource(int source);
    bool IsSourceEnabled(int source) const;
    void SetInputDevice(kiv::int32 device, bool enableInput);
    kiv::int32 GetInputDevice() const { return m_inputDeviceID; }
    // The game loop's mode is paused (2) or frozen (4) and the owner is a player.
    bool IsPausedForPlayer() const;

    void SetActionVector(int source, kiv::int32 action, bool setAction, bool on, bool setAnalog, float analog,
                         bool setVector, const kiv::Vector3& direction, bool localSpace);
    void SetAction(int source, kiv::int32 action, bool on);
    void SetActionAnalog(int source, kiv::int32 action, float analog);
    void SetActionDirection(int source, kiv::int32 action, const kiv::Vector3& direction, bool localSpace);
    void ProcessNetworkAction(const NetworkAction& record);

    void EnableActionTracking(kiv::int32 action);
    void DisableActionTracking(kiv::int32 action);
    void ResetActionTracking();
    void DisableAllActionTracking();
    void ResetAction(kiv::int32 action);
    void ReleaseScriptAction(kiv::int32 action);
    bool IsActionTracked(kiv::int32 action) const;

    // Readers; an id outside 0..519 is reported and answers 0 (false).
    bool IsActionOn(kiv::int32 action) const;
    float GetActionAnalog(kiv::int32 action) const;
    kiv::Vector3 GetActionDirection(kiv::int32 action) const;
    kiv::uint32 GetTimeSinceAction(kiv::int32 action, bool state) const;
    float GetFramesSinceAction(kiv::int32 action, bool state) const;
    float GetActionAnalogRate(kiv::int32 action) const;
    const ActionRecord* GetActionRecord(kiv::int32 action) const;

    // Per frame: reads the clock, copies the input device, draws the debug text.
    void Process();
    kiv::uint32 GetCurrentTime() const { return m_currentTime; }

    // The action name without its "INPUTACTION_" prefix ("?" when unknown).
    static const char* GetShortActionName(kiv::int32 action);

private:
    void ClearRecord(ActionRecord& record, bool tracked);
    void UpdateFromInputDevice();
    void DrawDebug();
    bool FilterPasses(kiv::int32 action) const;

    ActionCallback m_onActionCallback;
    ActionCallback m_onAnalogCallback;
    ActionCallback m_onDirectionCallback;
    Instance* m_owner;
    kiv::int32 m_inputDeviceID;
    OwnedObject* m_ownedObject;
    bool m_sourceEnabled[kNumSources];
    kiv::uint32 m_currentTime;
    ActionRecord m_actions[kNumActions];
};
