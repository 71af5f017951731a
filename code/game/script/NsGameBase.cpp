#include "script/NsGameBase.h"

#include "script/ScriptGameGlobals.h"

#include "kivSys/Assert.h"

#include <cstring>

void NsGameBase::GetGameGlobals(kiv::GCObject*, kiv::int32, kiv::uint32*, void* result)
{
    ScriptGameGlobals* globals = ScriptGameGlobals::Get();
    kiv::ScriptObject* object = globals ? globals->GetScriptObject() : nullptr;
    if (result)
        std::memcpy(result, &object, sizeof(object));
}
