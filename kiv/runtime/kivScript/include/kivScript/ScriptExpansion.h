#pragma once
// kiv::ScriptExpansion: the native extension object that a native script type
// may attach to the script objects of its class. The object tells it when it
// starts and stops (ScriptObject::ExpansionStart / ExpansionStop); the native
// script type destroys it (NativeScriptType::DestroyNativeObject).

namespace kiv
{
class ScriptExpansion
{
public:
    virtual ~ScriptExpansion() {}
    virtual void OnStart() {}
    virtual void OnStop() {}
};
} // namespace kiv
