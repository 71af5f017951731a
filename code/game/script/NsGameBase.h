#pragma once
// NsGameBase: the native base of every game-level script class ("gamebase"):
// instance, unit, game-globals and the other game bases derive from it.
// Natives bound by function index of "gamebase": 0 GetGameGlobals() -> the
// game-globals script object (asserts that the game globals exist).

#include "script/NsCoreBase.h"

class NsGameBase : public NsCoreBase
{
public:
    explicit NsGameBase(kiv::ScriptType* type) : NsCoreBase(type) {}

    // Asked before a game-level object is started and updated.
    virtual bool CanStart() { return true; }
    virtual bool CanUpdate() { return true; }

    static void GetGameGlobals(kiv::GCObject* self, kiv::int32 argc, kiv::uint32* args, void* result);
};
