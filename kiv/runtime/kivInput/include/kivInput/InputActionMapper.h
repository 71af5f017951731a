#pragma once
// kiv::InputActionMapper: turns the buttons and axes of its input system into
// game actions every frame, from an input configuration (InputConfig.h). Each
// configuration action binds one action to parts (conditions on virtual
// buttons and axes), an analog mapping, a trigger rule and a priority. Per
// action the mapper keeps on/off flags, change times, the requested flag, an
// analog value and a world direction. Actions belong to sections (action
// types) that can be switched off; listeners can veto actions; parts form
// timed chords; analog values go through response curves, stick angles
// through the stick filters (StickFilters.cpp).
//
// Action flags use the button-state bits (4 on, 8 off, 16 went on, 32 went
// off); bit 2, when set, counts as a start for the change times.
//
// The big arrays are static, one set per controller (the PC has one), so
// building a mapper and running a frame allocate nothing. Main thread only.

#include "kivInput/InputActions.h"
#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class InputSystem;
struct InputConfig;
struct InputConfigAction;

class InputActionMapper
{
public:
    enum
    {
        kMaxControllers = 1,
        kMaxActionStates = 1040, // configuration actions
        kMaxActionParts = 1040,
        kNumPressSlots = 15,
        kSaveLevels = 2,
        kMaxVetoListeners = 16,
    };

    // Vetoes actions: an action is vetoed when any listener answers false.
    class InputActionVetoCB
    {
    public:
        virtual bool IsActionAllowed(int type, int action) = 0;

    protected:
        ~InputActionVetoCB() {}
    };

    struct ActionState
    {
        uint32 flags;
        uint32 changeTime, onTime, offTime; // milliseconds
        float analog;
        int32 analogPriority; // -1 = none this frame
        float deltaThreshold; // trigger 8's own threshold
        uint8 requested;
        uint8 stickLocked;
        uint8 lockForced;
        Vector3 direction;
        float directionDot;
        uint32 pressTimes[kNumPressSlots];
        float previousAnalog;
        Vector3 previousDirection;
        float previousDirectionDot;
        int32 type;
        uint32 savedFlags[kSaveLevels];
        uint32 savedChangeTime[kSaveLevels], savedOnTime[kSaveLevels], savedOffTime[kSaveLevels];
        float savedAnalog[kSaveLevels];
        float savedDeltaThreshold[kSaveLevels];
        uint8 savedRequested[kSaveLevels];
    };

    struct Part
    {
        int32 state;      // 0 failed or idle, 1 success, 2 pending, 3 step done
        uint32 startTime; // ms
        uint32 elapsed;   // ms from start to success
        uint32 time2;
        uint8 input1;
        uint8 input2;
        uint8 compare;
        uint32 flags;
        float value;
        float minimum, maximum;
        int32 invert;
        int32 minDelay; // 30 Hz frames; non-zero begins a new chord step
        int32 window;   // 30 Hz frames; 0 = none
        int32 savedState[kSaveLevels];
        uint32 savedStartTime[kSaveLevels], savedElapsed[kSaveLevels], savedTime2[kSaveLevels];
        uint32 savedFlags[kSaveLevels];
        float savedValue[kSaveLevels];
        Part* next;
    };

    struct ConfigActionState
    {
        uint32 startTime;
        int32 step;
        Part* firstPart;
        int32 progress; // 0 idle, 1 complete, 2 in progress
        float analog;
        int32 savedStep[kSaveLevels];
        uint32 savedStartTime[kSaveLevels];
        int32 savedProgress[kSaveLevels];
    };

    // Asserts "controller < 1" (the PC's single slot is used whatever the value).
    InputActionMapper(const InputConfig* config, InputSystem* inputSystem, int controller);

    // Start of a frame: previous values move back, this frame's are cleared.
    void ClearRequests();
    // The frame's evaluation.
    void Update();
    // On-screen and logged debug output chosen by the options.
    void DrawDebug();
    void ResetActionStates();
    void SaveState(int level);
    // Restores level `level`, adding `shift` milliseconds to every stored time.
    void RestoreState(int level, uint32 shift);
    void CancelAction(int action);
    void SetStickLock(int action, bool locked);
    // False (nothing registered) when the table is full or the listener is
    // already registered ("The listener should only be registered once").
    bool AddVetoListener(InputActionVetoCB* listener);
    void RemoveVetoListener(InputActionVetoCB* listener);

    // Section words (-1 enabled, 0 disabled), shared by all mappers. Enable
    // writes -1 or 0 and returns the previous word; enabling atDebug under
    // "No Debug Inputs" asserts and writes 0.
    static int32 EnableSection(int section, bool enable);
    static int32 GetSectionWord(int section);
    static void SetSectionWord(int section, int32 word);
    static void SaveSections();
    static void RestoreSections();

    // Stick services (StickFilters.cpp).
    static const uint8* GetStickResponse(int index);
    static float ApplyResponseCurve(int index, float value);
    Vector3 FilterStickDirection(int filter, float stickAngle, int action);

    // Queries; null for an action outside 0..INPUTACTION_MAX-1.
    const ActionState* GetActionState(int action) const;
    const ConfigActionState* GetConfigActionState(int index) const;
    uint32 GetNumConfigActions() const { return m_numConfigActions; }
    const InputConfig* GetConfig() const { return m_pConfig; }
    InputSystem* GetInputSystem() const { return m_inputSystem; }

private:
    float ReadInput(uint8 inputIndex, float* previous) const;
    bool InputHolds(uint8 inputIndex) const;
    bool IsStickAxisPair(const Part& part, float* x, float* y) const;
    float ComputePartValue(Part& part, int mapping, uint32 now);
    float CombineAnalog(const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, uint32 now);
    void UpdatePartFlags(Part& part, const InputConfigAction& ca, uint32 now);
    void StepPart(Part& part, uint32 now);
    void AdvanceChord(int index, const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, uint32 now);
    void ApplyAnalog(const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, int action);
    void ApplyTrigger(const InputConfigAction& ca, ConfigActionState& cs, ActionState& as, int action, uint32 now);
    void StickDirectionChanged(const InputConfigAction& ca, ActionState& as, int action);
    bool IsVetoed(int type, int action);
    void DrawActionLists();
    void DrawDisabledAndForced();
    void DrawStickFilterDebug(int filter, const Vector3& direction, bool mirrored, const Vector3& forward,
                              const Vector3& right, bool rawDirection, float stickAngle);

    const InputConfig* m_pConfig;
    InputSystem* m_inputSystem;
    uint32 m_numConfigActions;
    ActionState* m_actions;
    ConfigActionState* m_configStates;
    Part* m_parts;
    InputActionVetoCB* m_vetoListeners[kMaxVetoListeners];
    int32 m_numVetoListeners;
};

// The value of a curve of `count` unsigned bytes at x (clamped to 0..1),
// linearly between the two nearest bytes, divided by 255.
float SampleByteCurve(const uint8* curve, int count, float x);
} // namespace kiv
