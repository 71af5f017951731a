#pragma once
// FX trigger lists: compact records, made in the tools, that fire effects,
// sounds and camera effects at given animation frames. Two list formats are
// walked here: frame-trigger lists (animation and object effect lists) and
// targeted lists (sound and uber-object lists, aimed at another instance).
// A record fires when its channel matches, it is not disabled (nor
// suppressed), and, in time-window mode, previous <= frame < current. A fired
// record becomes a trigger event word handed to the caller's dispatcher.
//
// Lists come from files: a walk never reads past the list's end (given by the
// caller) and stops at a record that would.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
namespace FXTriggers
{
enum : uint16
{
    kEnd = 0xFFFF,
};

// The trigger event word of a record: type in bits 0-1, id in bits 8-13,
// bits 16-23 set, the parameter byte in bits 24-31.
uint32 MakeEventWord(uint16 header, uint8 parameter);

// Receives each fired record: the event word and the record's payload.
typedef void (*Dispatch)(void* context, Instance* target, uint32 eventWord, const void* payload, uint32 payloadBytes);

// Walks a frame-trigger list of `listBytes` bytes. Mode 0 is the time window;
// other modes ignore the frame. `channel` is the requested channel (0-3).
// Answers the number of records fired.
uint32 RunFrameList(const void* list, uint32 listBytes, float previousTime, float currentTime, bool suppress,
                    uint32 channel, uint32 mode, Dispatch dispatch, void* context);
// Walks a targeted list (time window only): each record's target is the live
// instance of its intro unique id, or the section of an uber-object main
// instance when the record names one.
uint32 RunTargetedList(const void* list, uint32 listBytes, float previousTime, float currentTime, uint32 channel,
                       Dispatch dispatch, void* context);

// The record formats of the three handler families (first byte: the kind).
// Sound-type records: [0] type (0 sound, 1 voice line, 3 bark), [1] flags
// (sound: bit 0 through the instance's sound component; bark: the uber-object
// section, 0xFF none), [4] u32 sound / line / bark id, [8] u8 priority.
enum SoundType : uint8
{
    kSoundTypeSound = 0,
    kSoundTypeVoice = 1,
    kSoundTypeBark = 3,
};
// Plays a sound-type record on `instance` (at `position`, else the
// instance's); false when nothing was played.
bool PlaySoundTrigger(const void* record, Instance* instance, const float* position, float value, uint32 flags);
// Camera effect records: [0] kind; 0: [4] f32 blend, [8] priority, [9] flags;
// 1: [4] u32 camera id, [8] u16 blend in hundredths, [10] priority; 18: [4]
// f32 angle in degrees, [8] u16 time in hundredths, [10] mode; 19: [1] on,
// [2] and [4] u16 values. Only for the network master of the instance.
void PlayCameraEffect(const void* record, Instance* instance);
// The player the instance's user data names (camera blends); the game
// installs it (null: player 0).
typedef uint32 (*PlayerOfInstance)(Instance* instance);
void SetPlayerOfInstance(PlayerOfInstance lookup);
// A named value for trigger conditions: `kind` is the scope (0 global, 1
// intro, 2 instance, 3 option); the value as a float (0 when there is none).
float MiscGetNamedValue(uint32 kind, Instance* instance, const char* name);
} // namespace FXTriggers
} // namespace kiv
