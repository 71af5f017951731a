#pragma once
// The input configuration: the design-data table the action mapper reads in
// place (InputActionMapper.h). A configuration binds each action to one or
// more parts (conditions on virtual buttons and axes of the input system), an
// analog mapping, a trigger rule and a priority. Pointer fields are 32-bit
// references that hold addresses once the design data is loaded; the layouts
// are pinned because the design data is built for them.

#include "kivSys/Types.h"

#include <cstddef>
#include <cstring>

namespace kiv
{
enum
{
    NUM_INPUTCONFIGS = 4,
    kInputNoInput = 255, // input index meaning "none"
};

// One input of the input table: a control and the range in which it holds.
struct InputConfigInput
{
    enum Kind : uint8
    {
        kButton = 1,
        kAxis = 2,
    };
    uint8 m_unused0;
    uint8 m_kind;      // low four bits: kButton or kAxis
    uint16 m_unused2;
    uint16 m_index;    // button or axis number of the input system
    uint16 m_pad;
    float m_min;       // the input holds while min <= value <= max
    float m_max;

    int GetKind() const { return m_kind & 0x0F; }
};
static_assert(sizeof(InputConfigInput) == 16, "input record layout");
static_assert(offsetof(InputConfigInput, m_index) == 4, "input record layout");
static_assert(offsetof(InputConfigInput, m_min) == 8, "input record layout");

// An extra part of a configuration action (chords and combined conditions).
struct InputConfigPart
{
    uint8 m_input1;
    uint8 m_input2;    // kInputNoInput: input 1 stands for both
    uint8 m_compare;   // compare rule (7: range test on the part's value)
    uint8 m_pad;
    float m_min;
    float m_max;
    int32 m_invert;
    int32 m_minDelay;  // 30 Hz frames; non-zero also starts a new chord step
    int32 m_window;    // 30 Hz frames; 0 = no window
};
static_assert(sizeof(InputConfigPart) == 24, "extra part layout");

// One configuration action (48 bytes).
struct InputConfigAction
{
    int32 m_action;          // INPUTACTION value
    uint8 m_type;            // ACTIONTYPE section
    uint8 m_input1;          // kInputNoInput: the action has no parts
    uint8 m_input2;          // kInputNoInput: input 1 stands for both
    uint8 m_trigger;         // trigger rule 0-9, also the first part's compare rule
    float m_a;               // threshold (30 Hz frames), range minimum, or the trigger-9 angles
    float m_b;               // range maximum; byte 12 is the trigger-9 flag
    uint8 m_invert;
    uint8 m_pad17[3];
    uint8 m_analogMapping;   // 0-9
    uint8 m_pad21[3];
    uint8 m_stickFilter;     // 0-4 (stick-direction actions)
    uint8 m_pad25[3];
    int32 m_priority;        // analog priority
    int32 m_responseCurve;   // -1 = none
    uint16 m_numExtraParts;
    uint16 m_pad38;
    const InputConfigPart* m_extraParts;
    const char* m_name;      // debug name

    // Trigger 9 reads the bytes of A and B differently: whole degrees of the
    // lock angle (int16 at offset 8), of the unlock angle (int16 at 10), and a
    // flag (byte 12).
    int16 GetLockDegrees() const { return ReadInt16(0); }
    int16 GetUnlockDegrees() const { return ReadInt16(2); }
    uint8 GetStickFlag() const
    {
        uint8 b;
        std::memcpy(&b, &m_b, 1);
        return b;
    }

private:
    int16 ReadInt16(int offset) const
    {
        int16 v;
        std::memcpy(&v, reinterpret_cast<const uint8*>(&m_a) + offset, sizeof(v));
        return v;
    }
};
static_assert(sizeof(void*) != 4 || sizeof(InputConfigAction) == 48, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_a) == 8, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_invert) == 16, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_analogMapping) == 20, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_stickFilter) == 24, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_priority) == 28, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_responseCurve) == 32, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_numExtraParts) == 36, "configuration action layout");
static_assert(offsetof(InputConfigAction, m_extraParts) == 40, "configuration action layout");

// The configuration's header.
struct InputConfig
{
    uint32 m_numActions;                 // at most 1,039
    const InputConfigAction* m_actions;
    uint32 m_unused;
    const InputConfigInput* m_inputs;
};
static_assert(sizeof(void*) != 4 || sizeof(InputConfig) == 16, "configuration header layout");

// The stick response table: `count` curves of 64 bytes each, byte k being the
// output (x 255) for the input k/63.
struct StickResponseTable
{
    uint32 count;
    const uint8* curves;
};
static_assert(sizeof(void*) != 4 || sizeof(StickResponseTable) == 8, "stick response table layout");
} // namespace kiv
