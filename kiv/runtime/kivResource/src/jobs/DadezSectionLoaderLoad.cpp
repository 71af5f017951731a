// The per-load half of the section loader: what one resource-file load asked
// for, and when it is finished. Also the resume of parked sections and the
// debug dumps.

#include "kivResource/DadezSectionLoader.h"

#include "jobs/DadezSectionInternal.h"
#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"
#include "kivSys/ErrorManager.h"
#include "kivSys/Option.h"

#include <cstdio>

namespace kiv
{
using namespace dadez;

namespace
{
Option<bool>& PerDrmFinalization()
{
    static Option<bool> s_option("kivResource/Dadez/Enable per DRM resource finalization", true);
    static const bool s_init = [] {
        s_option.AddName("DadezPerDrmFinalization");
        s_option.SetFlags(2);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

// Registered before main, so that the command line can set it.
const bool s_loaderOptionsRegistered = (PerDrmFinalization(), true);
} // namespace

bool DadezPerDrmFinalization()
{
    return PerDrmFinalization().Get();
}

void SetDadezPerDrmFinalization(bool on)
{
    PerDrmFinalization().Set(on);
}

DadezSectionLoader::DadezSectionLoader(IDadezSectionBatchListener* owner)
    : m_finalized(false), m_unloading(false), m_loadCount(0), m_depCount(0), m_sections(QueueTag()),
      m_pOwner(owner)
{
}

DadezSectionLoader::~DadezSectionLoader()
{
}

void DadezSectionLoader::Destroy(DadezSectionLoader* loader)
{
    if (!loader)
        return;
    State& s = GetState();
    // A listener call in progress may still hold this loader in its copy of a
    // listener array: it is deleted once the outermost notification is over.
    if (s.notifyDepth > 0)
    {
        loader->m_unloading = true;
        s.deferredDeletes.push_back(loader);
        return;
    }
    KIV_DELETE(loader);
}

void DadezSectionLoader::AddDependency()
{
    KIV_ASSERT_MSG(!m_finalized, "!m_finalized");
    ++m_depCount;
}

void DadezSectionLoader::DependencyDone()
{
    KIV_ASSERT_MSG(m_depCount > 0, "m_depCount > 0");
    if (m_depCount <= 0)
        return;
    --m_depCount;
    CheckComplete();
}

bool DadezSectionLoader::LoadSection(const SectionInfo* info, const DadezExtraInfo* extra, int32* rtrIdOut,
                                     bool highPriority)
{
    KIV_ASSERT_MSG(!m_finalized && !m_unloading, "!m_finalized && !m_unloading");
    if (!KIV_VERIFY(info && extra))
        return false;
    ++m_loadCount;
    const uint32 uniqueId = extra->uniqueId;
    const SectionEntry* before = FindEntry(uniqueId);
    const uint32 refsBefore = before ? before->refCount : 0;
    const bool result = Request(info, extra, this, rtrIdOut, highPriority);
    if (!result)
        --m_loadCount;
    // Listed when this request holds a reference (also one the handler satisfied
    // at once), so that Unload gives it back; a refused request holds none.
    SectionEntry* entry = info->type != SECTION_EMPTY ? FindEntry(uniqueId) : nullptr;
    if (entry && entry->refCount > refsBefore)
        m_sections.push_back(entry);
    else if (entry && entry->refCount == 0 && entry->state == kSectionStateInit && entry->listeners.empty())
        EraseEntry(entry);
    return result;
}

bool DadezSectionLoader::ReloadSection(uint32 uniqueId, int32* rtrIdOut, bool highPriority)
{
    KIV_ASSERT_MSG(!m_finalized && !m_unloading, "!m_finalized && !m_unloading");
    ++m_loadCount;
    const bool result = Reload(uniqueId, this, rtrIdOut, highPriority);
    if (!result)
        --m_loadCount;
    return result;
}

bool DadezSectionLoader::RefreshSection(const SectionInfo* info, const DadezExtraInfo* extra, int32* rtrIdOut,
                                        bool highPriority)
{
    KIV_UNUSED(highPriority);
    if (rtrIdOut)
        *rtrIdOut = INVALID_RTRID;
    ++m_loadCount;
    if (info && extra && info->type != SECTION_EMPTY)
    {
        // Listed like a loaded one; it holds no reference, so Unload skips it.
        FindOrCreate(extra->uniqueId);
    }
    FatalError("We don't support dynamically refreshing sections at this point");
    --m_loadCount;
    return false;
}

void DadezSectionLoader::Finalize()
{
    KIV_ASSERT_MSG(!m_finalized, "!m_finalized");
    m_finalized = true;
    State& s = GetState();
    if (m_loadCount > 0 && !s.pausedQueue[0].items.empty())
        s.pausedQueue[0].items.push_back(nullptr);
    CheckComplete();
}

void DadezSectionLoader::Unload()
{
    m_unloading = true;
    Array<SectionEntry*> sections(QueueTag());
    sections = m_sections;
    m_sections.clear();
    for (SectionEntry* entry : sections)
    {
        // Read the id before Release: the entry may be erased by it.
        const uint32 uniqueId = entry->extraInfo.uniqueId;
        Release(uniqueId, this);
    }
}

void DadezSectionLoader::SectionFinished()
{
    KIV_ASSERT_MSG(m_loadCount > 0, "m_loadCount > 0");
    if (m_loadCount <= 0)
        return;
    --m_loadCount;
    CheckComplete();
}

void DadezSectionLoader::CheckComplete()
{
    if (m_unloading || !m_finalized || m_loadCount != 0 || m_depCount != 0)
        return;
    BeginNotify();
    for (SectionEntry* entry : m_sections)
    {
        if (entry->state == kSectionStateInit)
            continue;
        KIV_ASSERT_MSG(entry->state == kSectionStateLoaded || entry->state == kSectionStateDone,
                       "pEntry->state == kSectionStateLoaded || pEntry->state == kSectionStateDone");
        if (entry->state == kSectionStateLoaded)
        {
            entry->state = kSectionStateDone;
            if (ResolveSection* handler = Handler(entry->info.type))
                handler->HandleResourceReady(entry->rtrId, entry->info);
        }
        for (uint32 i = 0; i < entry->listeners.size(); ++i)
        {
            if (entry->listeners[i] != this)
                continue;
            entry->listeners[i] = entry->listeners.back();
            entry->listeners.pop_back();
            if (m_pOwner && CheckListener(m_pOwner))
                m_pOwner->OnSectionReady(&entry->info, &entry->extraInfo, entry->rtrId);
            break;
        }
    }
    // Last: the owner may unload (and destroy) this load from inside the call.
    if (m_pOwner && CheckListener(m_pOwner))
        m_pOwner->OnAllSectionsReady();
    EndNotify();
}

void DadezSectionLoader::OnSectionStarted(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId,
                                          bool cancelled)
{
    if (m_unloading)
        return;
    if (m_pOwner && CheckListener(m_pOwner))
        m_pOwner->OnSectionStarted(info, extra, rtrId, cancelled);
    if (cancelled)
        SectionFinished();
}

void DadezSectionLoader::OnSectionLoaded(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId)
{
    if (m_unloading)
        return;
    if (m_pOwner && CheckListener(m_pOwner))
        m_pOwner->OnSectionLoaded(info, extra, rtrId);
    if (DadezPerDrmFinalization())
        SectionFinished();
}

void DadezSectionLoader::OnSectionReady(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId)
{
    if (m_unloading)
        return;
    if (m_pOwner && CheckListener(m_pOwner))
        m_pOwner->OnSectionReady(info, extra, rtrId);
    if (!DadezPerDrmFinalization())
        SectionFinished();
}

const char* DadezSectionLoader::GetName()
{
    return m_pOwner && m_pOwner->IsValidListener() ? m_pOwner->GetName() : nullptr;
}

namespace dadez
{
void ResumePausedSections()
{
    State& s = GetState();
    Array<SectionEntry*> resume(QueueTag());
    for (int q = 1; q >= 0; --q)
    {
        for (SectionEntry* entry : s.pausedQueue[q].items)
            if (entry)
                resume.push_back(entry);
        s.pausedQueue[q].items.clear();
    }
    for (SectionEntry* entry : resume)
    {
        KIV_ASSERT_MSG(entry->state == DadezSectionLoader::kSectionStatePaused,
                       "pEntry->state == kSectionStatePaused");
        if (entry->pausedRequestCount == 0)
        {
            if (entry->refCount == 0)
            {
                EraseEntry(entry);
                continue;
            }
            entry->pausedRequestCount = 1;
        }
        bool skipLoad = false;
        ResolveSection* handler = Handler(entry->info.type);
        int32 rtr = INVALID_RTRID;
        if (handler)
        {
            rtr = handler->StartResource(entry->info.id, entry->GetStartFlags(), entry->info.versionID,
                                         entry->info.dataSize, skipLoad);
            for (uint32 i = 1; i < entry->pausedRequestCount; ++i)
            {
                bool ignored = false;
                handler->StartResource(entry->info.id, entry->GetStartFlags(), entry->info.versionID,
                                       entry->info.dataSize, ignored);
            }
        }
        KIV_ASSERT_MSG(rtr != INVALID_RTRID, "rtrId != INVALID_RTRID");
        if (rtr == INVALID_RTRID)
            skipLoad = true;
        entry->rtrId = rtr;
        if (!skipLoad)
        {
            entry->state = DadezSectionLoader::kSectionStateQueued;
            RequestQueue(entry).Append(entry);
        }
        else
            entry->state = DadezSectionLoader::kSectionStateInit;
        entry->pausedRequestCount = 0;
        Array<IDadezSectionLoadListener*> listeners(ListenerTag());
        listeners = entry->listeners;
        if (skipLoad)
            entry->listeners.clear();
        const SectionInfo info = entry->info;
        const DadezExtraInfo extra = entry->extraInfo;
        BeginNotify();
        for (IDadezSectionLoadListener* l : listeners)
            if (CheckListener(l))
                l->OnSectionStarted(&info, &extra, rtr, skipLoad);
        EndNotify();
    }
}
} // namespace dadez

namespace
{
const char* StateName(uint32 state)
{
    static const char* const kNames[] = {"init", "paused", "queued", "batched", "loading", "loaded", "done"};
    return state < 7 ? kNames[state] : "?";
}
} // namespace

void DadezSectionLoader::DumpSection(char* out, uint32 capacity, uint32 uniqueId)
{
    if (!out || capacity == 0)
        return;
    const SectionEntry* e = FindEntry(uniqueId);
    if (!e)
    {
        std::snprintf(out, capacity, "section with guid 0x%08x not found", uniqueId);
        return;
    }
    std::snprintf(out, capacity, "type %2d, id %6d, guid 0x%08x, refcount %3d, state: %s, prio: %s",
                  int(e->info.type), int(e->info.id), uniqueId, int(e->refCount), StateName(e->state),
                  e->highPriority ? "high" : " low");
}

namespace
{
TraceLog s_resourceLog("Resource", &g_defaultLog, TraceLog::kOn);

uint32 ResourceChannel()
{
    return uint32(s_resourceLog.GetIndex());
}
} // namespace

void DadezSectionLoader::DumpSections()
{
    State& s = GetState();
    Array<uint32> ids(QueueTag());
    for (auto it = s.sections.begin(); it != s.sections.end(); ++it)
        ids.push_back(it.key());
    // Ascending unique ids (insertion sort: debug command, small tables).
    for (uint32 i = 1; i < ids.size(); ++i)
        for (uint32 j = i; j > 0 && ids[j - 1] > ids[j]; --j)
        {
            const uint32 t = ids[j];
            ids[j] = ids[j - 1];
            ids[j - 1] = t;
        }
    TraceLogPrintf(ResourceChannel(), "*** [DADEZ DUMP START] ******\n");
    char line[256];
    for (uint32 id : ids)
    {
        DumpSection(line, sizeof(line), id);
        TraceLogPrintf(ResourceChannel(), "%s\n", line);
    }
    TraceLogPrintf(ResourceChannel(), "*** [DADEZ DUMP END] ******\n");
}

void DadezSectionLoader::CheckRefCounts()
{
    State& s = GetState();
    char line[256];
    for (auto it = s.sections.begin(); it != s.sections.end(); ++it)
    {
        const SectionEntry* e = it.value();
        if (!e->initialised || e->state == kSectionStateInit || e->state == kSectionStatePaused)
            continue;
        const uint32 type = e->info.type;
        if (type == SECTION_GENERAL || type == SECTION_SCRIPT || type == SECTION_COLLISION_MESH)
            continue;
        ResolveSection* handler = Handler(type);
        if (!handler || e->rtrId == INVALID_RTRID)
            continue;
        const uint32 count = handler->GetRefCount(e->rtrId);
        if (count == e->refCount)
            continue;
        DumpSection(line, sizeof(line), it.key());
        TraceLogPrintf(ResourceChannel(), "Mismatching refcounts! kivResource:%d, DadezSectionLoader:%d\n    %s\n",
                       int(count), int(e->refCount), line);
    }
}
} // namespace kiv
