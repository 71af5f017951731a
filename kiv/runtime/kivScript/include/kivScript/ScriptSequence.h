#pragma once
// kiv::ScriptSequence: something a script object or a script execution runs
// frame by frame until it stops playing: script executions (kivScript/
// ScriptExec.h) and the native sequences of the native classes (cinematics,
// animations...). Owners keep their sequences in lists and call Update (dt)
// once per frame; a sequence that no longer plays is stopped and released by
// its owner (ScriptExec::ReleaseSequence). Collected like every script object.
// Main thread only.

#include "kivScript/GCObject.h"

namespace kiv
{
class ScriptSequence : public GCObject
{
public:
    ScriptSequence() {}
    const char* GetTypeName() const override { return "ScriptSequence"; }

    // Whether the sequence still runs; owners drop it once this is false.
    virtual bool IsPlaying() const = 0;
    // Ends the sequence; it plays no more afterwards.
    virtual void Stop() = 0;
    // Advances the sequence by `dt` seconds.
    virtual void Update(float dt) = 0;
    // Whether the sequence holds its owner until it ends.
    virtual bool IsBlocking() const { return true; }
};
} // namespace kiv
