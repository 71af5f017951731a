#pragma once
// The game's handler of the PC tool's messages on the tool link: the settings
// report (message 9), running a unit or a runnable by name (message 16) and
// changing one debug setting by its number (message 7). Main thread only.

#include "kivSys/GUIComm.h"
#include "kivSys/Types.h"

// 1 when the message was handled, 0 when it is not one of this handler's.
// Payloads are checked against the header's length: a run request's name is
// used only up to its terminator within the payload.
int GUIGameMessageHandler(const kiv::SkarnGuiMsg* header, const void* payload);

// The settings the handler stores for the game's other systems.
struct GUIGameSettings
{
    kiv::int32 senseIndex;        // 45 (initially -1)
    kiv::int32 playerInt;         // 59
    float reportedFloat;          // 60 (initially 10.0)
    float playerFloat;            // 63
    kiv::uint32 playerBlendFlags; // 65-67
    kiv::uint32 markupFlags;      // 78-82, 84-87
    float toolPosition[4];        // 602-604 (x, y, z, w)
    kiv::uint32 combatFlags;      // 813, 814, 820-823, 825-828
    kiv::uint32 animChannels;     // 1010 + 10k
    float timelineLength;         // 1002
    float timelineScale;          // 1005
    float timelineStep;           // 1006
};
GUIGameSettings& GetGUIGameSettings();
