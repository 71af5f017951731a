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
} // namespace FXTriggers
} // namespace kiv
