#pragma once
// ScriptGameGlobals: the singleton that creates, holds and releases the
// game-globals script object, an object of the script class the general
// bank's design data names (its script data: the class's resource id). The
// game's main initialisation creates it late, once the global objects and
// their scripts are loaded; the main shut-down destroys it before the
// script types are released. Main thread only.

#include "kivScript/GCObject.h"
#include "kivScript/ScriptObject.h"
#include "kivSys/Types.h"

class ScriptGameGlobals
{
public:
    // Allocates the singleton (nothing when it exists or memory is out).
    static void Create();
    // Releases the script object and frees the singleton.
    static void Destroy();
    // The singleton; asserts that it exists (null otherwise).
    static ScriptGameGlobals* Get();
    static ScriptGameGlobals* TryGet() { return s_gameGlobals; }

    kiv::ScriptObject* GetScriptObject() const { return m_scriptObject.Get(); }
    // Creates and starts an object of the loaded script type with resource
    // id `scriptId`. False, with a line on the script log, when no such
    // script is loaded or no object can be made of it.
    bool CreateScriptObject(kiv::uint32 scriptId);
    // Stops and drops the object and asks the shell for a full collection;
    // nothing without an object.
    void ReleaseScriptObject();

    ScriptGameGlobals() {}

private:

    static ScriptGameGlobals* s_gameGlobals;
    kiv::GCRoot<kiv::ScriptObject> m_scriptObject;
};
