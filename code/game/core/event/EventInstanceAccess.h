#pragma once
// What the event system needs of world instances: their intro unique ids,
// names and player flag, and the post of an event to an instance. The world
// (through the game's start-up) installs an implementation with
// EventSystem::SetInstanceAccess; without one, instances have no ids (every
// send counts as a send without instance) and nothing is posted.

#include "kivSys/Types.h"

class Instance;

class IEventInstanceAccess
{
public:
    virtual ~IEventInstanceAccess() {}
    // The instance's intro unique id (0 for none).
    virtual kiv::uint32 GetIntroUniqueID(Instance* instance) = 0;
    // The live instance with that intro unique id, or null.
    virtual Instance* FindByIntroUniqueID(kiv::uint32 introUniqueID) = 0;
    // The instance's name for log lines.
    virtual const char* GetName(Instance* instance) = 0;
    // True when the instance's object carries the player flag (object flag 0x8).
    virtual bool IsPlayerFlagged(Instance* instance) = 0;
    // Instance::Post(hash, data): hands the event to the instance's scripts.
    virtual void Post(Instance* instance, kiv::uint32 eventHash, const void* data) = 0;
};
