#pragma once
// kiv::ScriptThread: a native thread that the script manager runs once per
// frame (kivScript/ScriptManager.h). Native script classes make one when their
// script object starts running code and hand it to ScriptManager::AddThread;
// the manager keeps a counted reference until the thread reports that it is
// no longer alive, then ends it and drops the reference. Main thread only.

#include "kivSys/RCObject.h"

namespace kiv
{
class ScriptThread : public RCObject
{
public:
    ScriptThread() {}

    // Whether the thread still has work; the manager ends and drops a thread
    // that answers false after its update.
    virtual bool IsAlive() const = 0;
    // Called once, when the thread is no longer alive or when every thread
    // is stopped (level change, shut-down).
    virtual void End() = 0;
    // Advances the thread by `dt` seconds.
    virtual void Update(float dt) = 0;
    // Whether pausing the game pauses this thread.
    virtual bool IsPausable() const { return false; }
    virtual void Pause() {}
    virtual void Resume() {}
};
} // namespace kiv
