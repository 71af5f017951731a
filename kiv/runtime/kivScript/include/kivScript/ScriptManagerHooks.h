#pragma once
// What the script manager asks of the game above it: the game installs these
// on the manager (ScriptManager::SetGameHooks, SetWorldHooks); without them
// the manager does its own part only. Main thread only.

#include "kivSys/Array.h"

namespace kiv
{
class IScriptInitialValues;
class ScriptObject;

// The game loop's side of a live reload and of object re-initialisation.
class IScriptGameHooks
{
public:
    virtual ~IScriptGameHooks() {}
    // Shuts the intros down for a package reload (the game also stops every
    // script thread then).
    virtual void ShutdownIntrosForReload() = 0;
    // Restarts the intros after a reload.
    virtual void RestartIntros() = 0;
    // The game-globals script object, re-created and started before any
    // other; null when the game has none.
    virtual ScriptObject* GetGameGlobalsObject() = 0;
};

// One world instance whose script object a reset restarts.
struct ScriptResetTarget
{
    ScriptObject* m_object;
    const IScriptInitialValues* m_initialValues; // the intro's, or null
};

// The world's instances, for ScriptManager::ScriptReset.
class IScriptWorldHooks
{
public:
    virtual ~IScriptWorldHooks() {}
    // Appends every live instance with a script object whose intro name
    // equals `intro` (ASCII case ignored) and whose stream unit is the unit
    // named `unit`.
    virtual void FindResetTargets(const char* unit, const char* intro, Array<ScriptResetTarget>& out) = 0;
};
} // namespace kiv
