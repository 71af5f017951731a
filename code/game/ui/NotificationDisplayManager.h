#pragma once
// NotificationDisplayManager: the game's on-screen notifications over the
// engine's queue (kiv::NotificationDisplayManagerBase). The dialogs that show
// them do not exist yet: messages are queued and logged; the queue's own
// handling (answer delay, results) runs as the base defines it.

#include "kivSys/NotificationDisplayManagerBase.h"

class NotificationDisplayManager : public kiv::NotificationDisplayManagerBase
{
public:
    // Creates the instance (asserts when one exists); Destroy deletes it.
    static void Create();
    static void Destroy();
    // The instance, or null.
    static NotificationDisplayManager* Get();

    // A notification waits for the player's answer.
    bool IsPromptUp() const { return GetCurrent() != nullptr || GetNumMessages() > 0; }
};
