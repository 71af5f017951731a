#include "script/NativeScriptTypes.h"

#include "script/NsCoreBase.h"
#include "script/NsGameBase.h"
#include "script/NsGameGlobalsBase.h"
#include "script/NsInstance.h"
#include "script/NsTriggerVolumeBase.h"
#include "script/NsUberObjectBase.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"

namespace
{
const char kCorePackage[] = "code/game/script/core/core";
const char kGamePackage[] = "code/game/script/game/game";

// A native base: its script objects are objects of the native class T.
template <class T>
class NativeBaseType : public kiv::NativeScriptType
{
public:
    NativeBaseType(const char* package, const char* name) : kiv::NativeScriptType(package, name) {}
    const char* GetTypeTag() const override { return nullptr; }
    kiv::ScriptObject* CreateNativeObject(kiv::ScriptType* type) override
    {
        return KIV_NEW(T, kiv::ScriptMemTags::ScriptInst(), type);
    }
};

class NsCoreBase_ScriptType : public NativeBaseType<NsCoreBase>
{
public:
    NsCoreBase_ScriptType() : NativeBaseType(kCorePackage, "corebase") {}
    bool BindNatives(kiv::ScriptType* type) override
    {
        kiv::NativeScriptType::BindNatives(type);
        BindNative(4, &NsCoreBase::PrintInt);
        BindNative(5, &NsCoreBase::PrintBool);
        BindNative(6, &NsCoreBase::PrintFloat);
        BindNative(7, &NsCoreBase::PrintString);
        return GetBindResult();
    }
};

class NsGameBase_ScriptType : public NativeBaseType<NsGameBase>
{
public:
    NsGameBase_ScriptType() : NativeBaseType(kGamePackage, "gamebase") {}
    bool BindNatives(kiv::ScriptType* type) override
    {
        kiv::NativeScriptType::BindNatives(type);
        BindNative(0, &NsGameBase::GetGameGlobals);
        return GetBindResult();
    }
};

class NsGameGlobalsBase_ScriptType : public NativeBaseType<NsGameGlobalsBase>
{
public:
    NsGameGlobalsBase_ScriptType() : NativeBaseType(kGamePackage, "gameglobalsbase") {}
};

class NsInstance_ScriptType : public NativeBaseType<NsInstance>
{
public:
    NsInstance_ScriptType() : NativeBaseType(kGamePackage, "instance") {}
};

class NsTriggerVolumeBase_ScriptType : public NativeBaseType<NsTriggerVolumeBase>
{
public:
    NsTriggerVolumeBase_ScriptType() : NativeBaseType(kGamePackage, "triggervolumebase") {}
    bool BindNatives(kiv::ScriptType* type) override
    {
        kiv::NativeScriptType::BindNatives(type);
        BindNative(0, &NsTriggerVolumeBase::StartTrackingInstance);
        BindNative(1, &NsTriggerVolumeBase::StopTrackingInstance);
        BindNative(2, &NsTriggerVolumeBase::SetPlayerTrigger);
        BindNative(3, &NsTriggerVolumeBase::GetPlayerTrigger);
        BindNative(4, &NsTriggerVolumeBase::SetInstanceTrigger);
        BindNative(5, &NsTriggerVolumeBase::GetInstanceTrigger);
        BindNative(6, &NsTriggerVolumeBase::SetRemotePlayerTrigger);
        BindNative(7, &NsTriggerVolumeBase::GetRemotePlayerTrigger);
        BindNative(13, &NsTriggerVolumeBase::SetFlaggedPlayerTrigger);
        BindNative(14, &NsTriggerVolumeBase::GetFlaggedPlayerTrigger);
        NsTriggerVolumeBase::CacheEvents(type);
        return GetBindResult();
    }
};

class NsUberObjectBase_ScriptType : public NativeBaseType<NsUberObjectBase>
{
public:
    NsUberObjectBase_ScriptType() : NativeBaseType(kGamePackage, "uberobjectbase") {}
    bool BindNatives(kiv::ScriptType* type) override
    {
        kiv::NativeScriptType::BindNatives(type);
        BindNative(9, &NsUberObjectBase::CreateJoint);
        BindNative(10, &NsUberObjectBase::BreakJoint);
        BindNative(11, &NsUberObjectBase::EngageJoint);
        BindNative(12, &NsUberObjectBase::DisengageJoint);
        return GetBindResult();
    }
};

template <class T>
void RegisterOne(kiv::ScriptManager* manager)
{
    if (T* type = KIV_NEW(T, kiv::kMemTagMisc))
        manager->RegisterNativeType(type);
}
} // namespace

void RegisterNativeScriptTypes()
{
    kiv::ScriptManager* manager = kiv::ScriptManager::TryGet();
    if (!manager)
        return;
    RegisterOne<NsCoreBase_ScriptType>(manager);
    RegisterOne<NsGameBase_ScriptType>(manager);
    RegisterOne<NsGameGlobalsBase_ScriptType>(manager);
    RegisterOne<NsInstance_ScriptType>(manager);
    RegisterOne<NsTriggerVolumeBase_ScriptType>(manager);
    RegisterOne<NsUberObjectBase_ScriptType>(manager);
}
