// The package loader: record checks on arrival, filing into packages, and the
// link pass that binds natives and patches byte code.
#include "kivScript/PackageBinaryLoader.h"

#include "ScriptRecordCheck.h"

#include "kivScript/NativeBuiltIn.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/Opcodes.h"
#include "kivScript/Package.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
PackageBinaryLoader* PackageBinaryLoader::s_instance = nullptr;

PackageBinaryLoader* PackageBinaryLoader::Get()
{
    if (!s_instance)
        s_instance = KIV_NEW(PackageBinaryLoader, ScriptMemTags::Script());
    return s_instance;
}

void PackageBinaryLoader::Shutdown()
{
    if (s_instance)
        KIV_DELETE(s_instance);
    s_instance = nullptr;
}

PackageBinaryLoader::PackageBinaryLoader()
    : m_pending(ScriptMemTags::ContainerArray()), m_records(ScriptMemTags::ContainerHashMap(), true, 1024)
{
}

PackageBinaryLoader::~PackageBinaryLoader() {}

const PackageBinaryLoader::RecordEntry* PackageBinaryLoader::FindEntry(const void* type) const
{
    const RecordEntry* e = m_records.FindValue(type);
    // A type destroyed without being unregistered no longer resolves.
    if (!e || e->m_handle.IsEmpty() || e->m_handle.Get() != type)
        return nullptr;
    return e;
}

PackageBinaryLoader::RecordEntry* PackageBinaryLoader::FindEntry(const void* type)
{
    return const_cast<RecordEntry*>(static_cast<const PackageBinaryLoader*>(this)->FindEntry(type));
}

void PackageBinaryLoader::RegisterRecord(ScriptType* type, uint32 size)
{
    if (!type)
        return;
    if (RecordEntry* e = m_records.FindValue(type))
    {
        e->m_handle.Assign(type);
        e->m_size = size;
        e->m_accepted = false;
        return;
    }
    RecordEntry entry;
    entry.m_handle.Assign(type);
    entry.m_size = size;
    entry.m_accepted = false;
    m_records.insert(type, entry);
}

void PackageBinaryLoader::UnregisterRecord(ScriptType* type)
{
    auto it = m_records.find(type);
    if (it != m_records.end())
        m_records.erase(it);
}

bool PackageBinaryLoader::IsKnownType(const void* type) const
{
    return type && FindEntry(type) != nullptr;
}

bool PackageBinaryLoader::IsAcceptedType(const void* type) const
{
    const RecordEntry* e = type ? FindEntry(type) : nullptr;
    return e && e->m_accepted;
}

uint32 PackageBinaryLoader::GetRecordSize(const ScriptType* type) const
{
    const RecordEntry* e = FindEntry(type);
    return e ? e->m_size : 0;
}

ScriptType* PackageBinaryLoader::FindAcceptedBlock(const void* address, uint64 size) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
    {
        const RecordEntry& e = it.value();
        if (!e.m_accepted || e.m_handle.IsEmpty() || e.m_handle.Get() != it.key())
            continue;
        ScriptType* type = static_cast<ScriptType*>(const_cast<void*>(it.key()));
        const uintptr_t begin = reinterpret_cast<uintptr_t>(type->GetStreamData());
        if (at >= begin && at - begin <= e.m_size && size <= uint64(e.m_size - (at - begin)))
            return type;
    }
    return nullptr;
}

bool PackageBinaryLoader::IsPending(const ScriptType* type) const
{
    for (const Pending& p : m_pending)
        if (p.m_type == type)
            return true;
    return false;
}

bool PackageBinaryLoader::LoadScriptType(ScriptType* type)
{
    DebugTimeScope timer(ScriptTimers::STLoad());
    RecordEntry* entry = type ? FindEntry(type) : nullptr;
    if (!entry)
    {
        KIV_ASSERT_MSG(false, "script type loaded without a registered record");
        return false;
    }
    if (entry->m_size < sizeof(ScriptType::StreamData))
    {
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(),
                       "Script resource %u rejected: record of %u bytes is shorter than its header\n",
                       unsigned(type->m_resourceId), unsigned(entry->m_size));
        type->m_loaded = false;
        return false;
    }
    if (type->GetStreamData()->m_version != ScriptType::kVersion)
    {
        FatalError("Invalid script type version; try rebuilding resources\n");
        type->m_loaded = false;
        return false;
    }
    // Accepted already: filed and linked (or queued) once is enough.
    if (entry->m_accepted)
        return true;
    if (IsPending(type))
        RemovePending(type);
    // The record is checked when the file is complete (Accept, from Link):
    // records may refer into each other in any order within a file.
    const Pending pending = {type, type->GetStreamData()->m_linkOrder, false};
    return m_pending.push_back(pending);
}

bool PackageBinaryLoader::Accept(ScriptType* type, bool report)
{
    RecordEntry* entry = FindEntry(type);
    if (!entry)
        return false;
    char why[160];
    if (!CheckScriptRecord(*this, type, entry->m_size, why, sizeof(why)))
    {
        if (report)
            TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Script resource %u rejected: %s\n",
                           unsigned(type->m_resourceId), why);
        return false;
    }
    ScriptType::StreamData* data = type->GetStreamData();
    Symbol packageName(data->m_packageName);
    ScriptManager* manager = ScriptManager::Get();
    if (!manager)
        return false;
    Package* package = manager->GetPackage(packageName);
    // The quiet passes leave a taken name to the reporting one.
    if (!report && package && package->FindType(Symbol(data->m_name.nocaseStr)))
        return false;
    bool created = false;
    if (!package)
    {
        package = KIV_NEW(Package, ScriptMemTags::Script(), packageName);
        if (!package)
            return false;
        package->AddRef(); // held while it has types
        created = true;
    }
    if (!package->AddType(type))
    {
        if (created)
            package->Release();
        return false;
    }
    entry->m_accepted = true;
    type->m_loaded = true;
    for (ScriptType* dep : data->m_dependencies)
    {
        bool listed = false;
        for (ScriptType* d : dep->m_dependents)
            listed = listed || d == type;
        if (!listed)
            dep->m_dependents.push_front(type);
    }
    return true;
}

void PackageBinaryLoader::AcceptPending()
{
    // A record that refers into another record of the same file can be
    // checked only once that one is accepted: repeat until a pass accepts
    // nothing more; what is left then is rejected.
    bool progress = true;
    while (progress)
    {
        progress = false;
        for (Pending& p : m_pending)
            if (!p.m_accepted && Accept(p.m_type, false))
                p.m_accepted = progress = true;
    }
    for (uint32 i = 0; i < m_pending.size();)
    {
        if (m_pending[i].m_accepted)
        {
            ++i;
            continue;
        }
        ScriptType* type = m_pending[i].m_type;
        // Once more for the report (and for a duplicate name's assertion).
        if (Accept(type, true))
        {
            m_pending[i].m_accepted = true;
            ++i;
            continue;
        }
        type->m_loaded = false;
        m_pending.erase(m_pending.begin() + i);
    }
}

void PackageBinaryLoader::RemovePending(ScriptType* type)
{
    for (uint32 i = 0; i < m_pending.size(); ++i)
    {
        if (m_pending[i].m_type != type)
            continue;
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Removed script '%d' from linking\n",
                       int(type->GetStreamData()->m_name.nocaseStr));
        m_pending.erase(m_pending.begin() + i);
        return;
    }
}

void PackageBinaryLoader::UnloadScriptType(ScriptType* type)
{
    if (!type)
        return;
    RemovePending(type);
    RecordEntry* entry = FindEntry(type);
    if (entry && entry->m_accepted)
    {
        ScriptType::StreamData* data = type->GetStreamData();
        ScriptManager* manager = ScriptManager::s_instance;
        Package* package = manager ? manager->GetPackage(Symbol(data->m_packageName)) : nullptr;
        if (package && package->FindType(Symbol(data->m_name.nocaseStr)) == type && package->RemoveType(type) &&
            package->GetNumTypes() == 0)
            package->Release();
    }
}

bool PackageBinaryLoader::BindNative(ScriptType* type)
{
    ScriptManager* manager = ScriptManager::Get();
    const ScriptType::StreamData* data = type->GetStreamData();
    if (NativeScriptType* native = manager->FindNativeType(data->m_packageText, data->m_nameText))
    {
        const bool bound = native->BindNatives(type);
        KIV_ASSERT_MSG(bound, "false");
        // A refused binding leaves no descriptor, so types derived from this
        // one are not linked against it either.
        if (!bound)
            type->SetNative(nullptr);
        return bound;
    }
    if (ScriptType* base = type->GetSuper())
    {
        // A base whose own record was refused has no descriptor; that is the
        // file's fault, reported already, not the link order's.
        KIV_ASSERT_MSG(base->GetNative() != 0 || !IsAcceptedType(base) || IsPending(base),
                       "script->GetSuper()->m_native != 0");
        type->SetNative(base->GetNative());
        return base->GetNative() != nullptr;
    }
    type->SetNative(type->IsConcrete() ? manager->GetDefaultNativeType() : manager->GetDefaultNativeScript());
    return type->GetNative() != nullptr;
}

bool PackageBinaryLoader::PatchCode(ScriptType* type, bool apply)
{
    // The record passed its checks: every operand is present and every type
    // operand names a known type. What can still fail is a type that was
    // never bound or a built-in index beyond its kind's table; the first pass
    // finds those before the second changes anything.
    const NativeBuiltIn* builtIns = NativeBuiltIn::GetInstance();
    for (Function& f : type->GetStreamData()->m_functions)
    {
        if (f.IsNative())
            continue;
        uint32* code = f.m_code.Data();
        const uint32 count = f.m_code.Size();
        for (uint32 i = 0; i < count; ++i)
        {
            const uint32 op = code[i] >> 24;
            const uint32 kind = op < Opcode::kCount ? uint32(kOpcodeTable[op].m_operandB) : uint32(kOperandBNone);
            if (kind == kOperandBNone)
                continue;
            KIV_ASSERT_MSG(i + 1 < count, "code ends where an operand is due");
            if (++i >= count)
                return false;
            uint32& operand = code[i];
            if (kind == kOperandBNativeType)
            {
                const ScriptType* target = reinterpret_cast<const ScriptType*>(uintptr_t(operand));
                if (!target || !target->GetNative())
                    return false;
                if (apply)
                    operand = uint32(reinterpret_cast<uintptr_t>(target->GetNative()));
            }
            else if (kind == kOperandBBuiltIn && (operand & 1))
            {
                const uint32 fIndex = operand >> 16;
                if (!builtIns)
                    return false;
                const ScriptArray<Function>& functions = builtIns->GetFunctions((operand >> 8) & 0xFF);
                KIV_ASSERT_MSG(fIndex < functions.size(), "fIndex < functions.size()");
                if (fIndex >= functions.size())
                    return false;
                if (apply)
                    operand = uint32(reinterpret_cast<uintptr_t>(&functions[fIndex]));
            }
        }
    }
    return true;
}

void PackageBinaryLoader::ResolveStartList(ScriptType* type)
{
    for (StartEntry& e : type->GetStreamData()->m_startList)
        e.m_type = e.m_scriptType ? e.m_scriptType->GetNative() : nullptr;
}

void PackageBinaryLoader::Link()
{
    DebugTimeScope timer(ScriptTimers::STLink());
    AcceptPending();
    // Stable exchange sort: equal link orders keep their load order.
    const uint32 n = m_pending.size();
    for (uint32 pass = 0; pass + 1 < n; ++pass)
        for (uint32 i = 0; i + 1 < n - pass; ++i)
            if (m_pending[i].m_linkOrder > m_pending[i + 1].m_linkOrder)
            {
                const Pending t = m_pending[i];
                m_pending[i] = m_pending[i + 1];
                m_pending[i + 1] = t;
            }

    // Every native is bound before any code is patched, so patched operands
    // see the final descriptors.
    const uint32 log = ScriptTraceLogs::Critical().GetIndex();
    Array<uint8> bound(ScriptMemTags::ContainerArray());
    bound.resize(n, uint8(0));
    for (uint32 i = 0; i < n && i < bound.size(); ++i)
    {
        ScriptType* type = m_pending[i].m_type;
        bound[i] = BindNative(type) ? 1 : 0;
        if (!bound[i])
            TraceLogPrintf(log, "Script resource %u not linked: no native script type could be bound\n",
                           unsigned(type->m_resourceId));
    }
    for (uint32 i = 0; i < n && i < bound.size(); ++i)
    {
        ScriptType* type = m_pending[i].m_type;
        if (!bound[i])
            continue;
        bool startListOk = true;
        for (const StartEntry& e : type->GetStreamData()->m_startList)
            startListOk = startListOk && e.m_scriptType && e.m_scriptType->GetNative();
        if (!startListOk || !PatchCode(type, false))
        {
            TraceLogPrintf(log, "Script resource %u not linked: it names a type or built-in that is not bound\n",
                           unsigned(type->m_resourceId));
            continue;
        }
        PatchCode(type, true);
        ResolveStartList(type);
        type->GetStreamData()->m_state = ScriptType::kStateLinked;
    }
    m_pending.clear();
}
} // namespace kiv
