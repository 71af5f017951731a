#include "script/NsCoreBase.h"

#include "script/ObjectThread.h"

#include "GameTracker.h"

#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace
{
char s_printLine[NsCoreBase::kPrintLineBytes];
} // namespace

NsCoreBase::NsCoreBase(kiv::ScriptType* type) : kiv::ScriptObject(type), m_thread(nullptr) {}

NsCoreBase::~NsCoreBase()
{
    KIV_ASSERT_MSG(m_thread == nullptr, "m_thread == 0");
    if (m_thread)
        m_thread->Kill();
}

kiv::TraceLog& NsCoreBase::ScriptLog()
{
    // Inherits "ScriptCritical", which is on.
    static kiv::TraceLog s_log("ScriptLog", &kiv::ScriptTraceLogs::Critical(), kiv::TraceLog::kInherit);
    return s_log;
}

void NsCoreBase::EnsureThread()
{
    if (m_thread || !IsRunning())
        return;
    kiv::ScriptManager* manager = kiv::ScriptManager::TryGet();
    if (!manager)
        return;
    ObjectThread* thread = KIV_NEW(ObjectThread, kiv::kMemTagMisc, this);
    if (thread)
        manager->AddThread(thread);
}

void NsCoreBase::StartObject()
{
    kiv::ScriptObject::StartObject();
    EnsureThread();
}

void NsCoreBase::StopObject()
{
    if (ObjectThread* thread = m_thread)
    {
        thread->AddRef();
        if (kiv::ScriptManager* manager = kiv::ScriptManager::TryGet())
            manager->RemoveThread(thread);
        thread->Kill();
        thread->Release();
    }
    kiv::ScriptObject::StopObject();
}

void NsCoreBase::Update(float dt)
{
    if (gameTrackerX.gameMode == GTF_MODE_PAUSE)
        return;
    kiv::ScriptObject::Update(dt);
}

void NsCoreBase::SequencesStarted()
{
    EnsureThread();
}

kiv::uint32 NsCoreBase::VTableIndexOf(const kiv::ScriptType* type, kiv::uint32 index)
{
    if (!type || index >= type->GetFunctions().Size())
        return kNoEvent;
    const kiv::Prototype* prototype = type->GetFunctions()[index].GetPrototype();
    return prototype ? prototype->m_vtableIndex : kiv::uint32(kNoEvent);
}

void NsCoreBase::RaiseEvent(kiv::uint32 vtableIndex, kiv::int32 argc, kiv::uint32* args)
{
    KIV_ASSERT_MSG(GetInstance() != nullptr, "m_self && m_self->IsConstructed()");
    if (!GetInstance() || !GetScriptType() || vtableIndex == kNoEvent)
        return;
    if (const kiv::Function* function = GetScriptType()->GetVTableEntry(GetState(), int(vtableIndex)))
        CallFunction(function, argc, args, nullptr);
}

void NsCoreBase::Print(const char* text, bool endLine)
{
    const size_t used = std::strlen(s_printLine);
    std::snprintf(s_printLine + used, sizeof(s_printLine) - used, "%s", text ? text : "");
    if (!endLine)
        return;
    kiv::TraceLogPrintf(ScriptLog().GetIndex(), "%s\n", s_printLine);
    s_printLine[0] = 0;
}

void NsCoreBase::PrintInt(kiv::GCObject*, kiv::int32, kiv::uint32* args, void*)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%i", int(kiv::int32(args[0])));
    Print(text, NativeBoolArg(args, 1));
}

void NsCoreBase::PrintBool(kiv::GCObject*, kiv::int32, kiv::uint32* args, void*)
{
    Print(NativeBoolArg(args, 0) ? "true" : "false", NativeBoolArg(args, 1));
}

void NsCoreBase::PrintFloat(kiv::GCObject*, kiv::int32, kiv::uint32* args, void*)
{
    float value;
    std::memcpy(&value, &args[0], 4);
    char text[48];
    std::snprintf(text, sizeof(text), "%f", double(value));
    Print(text, NativeBoolArg(args, 1));
}

void NsCoreBase::PrintString(kiv::GCObject*, kiv::int32, kiv::uint32* args, void*)
{
    Print(reinterpret_cast<const char*>(uintptr_t(args[0])), NativeBoolArg(args, 1));
}
