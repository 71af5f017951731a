// Unloading script types: the check that runs when a type's last reference
// goes, the invalidation of what goes, and the clearing of a type's record.

#include "kivScript/ScriptType.h"

#include "kivScript/GarbageCollector.h"
#include "kivScript/Package.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptSection.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
const char* UnloadName(const ScriptType* type)
{
    return type->GetName().str.c_str();
}

uint32 UnloadLog()
{
    return ScriptTraceLogs::Remove().GetIndex();
}
} // namespace

void ScriptType::Destroy()
{
    const uint32 log = UnloadLog();
    KIV_ASSERT_MSG(GetRefCount() == 0 && !m_garbage, "GetRefCount() == 0 && !m_garbage");
    if (GetRefCount() != 0 || m_garbage)
        return;
    TraceLogPrintf(log, "Checking if can delete scripts type '%s'", UnloadName(this));
    m_garbage = true;

    // The candidates: this type and the dependencies nothing else holds.
    Array<ScriptType*> candidates(ScriptMemTags::ContainerArray());
    candidates.push_back(this);
    for (uint32 i = 0; i < candidates.size(); ++i)
    {
        ScriptType* c = candidates[i];
        if (!c->m_loaded)
            continue;
        for (ScriptType* d : c->GetDependencies())
        {
            if (!d || d->m_garbage)
                continue;
            if (d->GetRefCount() != 0)
            {
                TraceLogPrintf(log, "  Recursive dependency '%s' still has %d external references", UnloadName(d),
                               int(d->GetRefCount()));
                continue;
            }
            TraceLogPrintf(log, "  Marking recursive dependency '%s' as potential garbage", UnloadName(d));
            d->m_garbage = true;
            candidates.push_back(d);
        }
    }

    // A candidate that a live dependent needs stays, with what it needs.
    for (uint32 i = 0; i < candidates.size(); ++i)
    {
        ScriptType* g = candidates[i];
        if (!g->m_garbage)
            continue;
        TraceLogPrintf(log, "  For '%s'", UnloadName(g));
        for (ScriptType* x : g->m_dependents)
        {
            TraceLogPrintf(log, "    Direct dependent '%s' is %s", UnloadName(x),
                           x->m_garbage ? "garbage" : "NOT garbage!");
            if (x->m_garbage)
                continue;
            Array<ScriptType*> keep(ScriptMemTags::ContainerArray());
            keep.push_back(g);
            for (uint32 k = 0; k < keep.size(); ++k)
            {
                ScriptType* e = keep[k];
                if (!e->m_garbage)
                    continue;
                TraceLogPrintf(log, "    Marking recursive dependency '%s' as non-garbage", UnloadName(e));
                e->m_garbage = false;
                if (e->m_loaded)
                    for (ScriptType* d : e->GetDependencies())
                        if (d)
                            keep.push_back(d);
            }
            break;
        }
    }

    // Stop what is left of the objects of the types that go.
    SList<ScriptObject*> stopped(ScriptMemTags::ContainerSList());
    for (ScriptType* t : candidates)
        if (t->m_garbage)
            t->Invalidate(stopped);
    KIV_ASSERT_MSG(stopped.empty(), "objects.empty()");

    // Delete them (this type too, when it goes).
    for (ScriptType* t : candidates)
    {
        if (!t->m_garbage)
            continue;
        if (t->m_loaded)
        {
            TraceLogPrintf(log, "  Deleting dependency '%s'", UnloadName(t));
            StreamData* data = t->m_streamData;
            ScriptManager* manager = ScriptManager::s_instance;
            Package* package = manager ? manager->GetPackage(Symbol(data->m_packageName)) : nullptr;
            if (package && package->FindType(Symbol(data->m_name.nocaseStr)) == t && package->RemoveType(t) &&
                package->GetNumTypes() == 0)
                package->Release();
        }
        else
            TraceLogPrintf(log, "  Deleting dependency '%s' that has not finished loading!", UnloadName(t));
        ScriptSection::RemoveType(t->m_resourceId, t);
        if (PackageBinaryLoader* loader = PackageBinaryLoader::Get())
        {
            loader->RemovePending(t);
            loader->UnregisterRecord(t);
        }
        delete t;
    }
}

void ScriptType::Invalidate(SList<ScriptObject*>& stopped)
{
    if (!IsValid())
        return;
    m_streamData->m_state = 0;
    for (ScriptObject* o : m_objects)
    {
        if (!o->GetInstance())
            continue;
        stopped.push_front(o);
        if (ScriptRefreshCallback* refresh = o->GetRefreshCallback())
        {
            o->SetRefreshCallback(nullptr);
            KIV_DELETE(refresh);
        }
        o->StopObject();
        o->UninitInstance();
    }
    if (!m_objects.empty() && GarbageCollectorPtr())
        GarbageCollectorPtr()->Collect();
    ClearStreamData();
}

void ScriptType::ClearStreamData()
{
    StreamData* data = m_streamData;
    if (!data)
        return;
    if (m_loaded)
    {
        for (ScriptType* d : data->m_dependencies)
        {
            if (!d)
                continue;
            for (auto it = d->m_dependents.begin(); it != d->m_dependents.end(); ++it)
            {
                if (*it == this)
                {
                    d->m_dependents.erase_after(it);
                    break;
                }
            }
        }
    }
    data->m_super = nullptr;
    data->m_stateNames.Clear();
    data->m_ignored.Clear();
    data->m_structs.Clear();
    data->m_dataMembers.Clear();
    data->m_dataMemberInfos.Clear();
    data->m_startList.Clear();
    data->m_prototypes.Clear();
    data->m_functions.Clear();
    data->m_functionIndex.Clear();
    data->m_dependencies.Clear();
    data->m_flags = 0;
    data->m_instanceSize = 0;
    data->m_vtables.m_count = 0;
    data->m_vtables.m_stateCount = 0;
    data->m_vtables.m_stateRun = nullptr;
    data->m_vtables.m_table = nullptr;
    data->m_vtables.m_ownership = 0;
    m_dependents.clear();
}
} // namespace kiv
