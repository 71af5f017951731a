#include "kivResource/DadezSectionLoader.h"

#include "jobs/DadezSectionInternal.h"
#include "loader/ResourceLog.h"

#include "kivFile/DadezArchiveFileSystem.h"
#include "kivResource/DRMStreamParser.h"

#include "kivResource/SectionBatch.h"
#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace dadez
{
bool Queue::Remove(SectionEntry* entry)
{
    for (uint32 i = 0; i < items.size(); ++i)
    {
        if (items[i] != entry)
            continue;
        items[i] = items.back();
        items.pop_back();
        needsSorting = true;
        return true;
    }
    return false;
}

State::State() : sections(DatabaseTag(), true, 17)
{
    requestQueue[0].items.SetMemTag(QueueTag());
    requestQueue[1].items.SetMemTag(QueueTag());
    pausedQueue[0].items.SetMemTag(QueueTag());
    pausedQueue[1].items.SetMemTag(QueueTag());
    readyQueue.items.SetMemTag(QueueTag());
    deferredDeletes.SetMemTag(QueueTag());
    requestQueue[1].items.reserve(512);
    pausedQueue[1].items.reserve(512);
}

State& GetState()
{
    static State s_state;
    return s_state;
}

uint32 InstanceTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DadezSectionLoader/class instances");
    return s_tag;
}
uint32 DatabaseTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DadezSectionLoader/Database");
    return s_tag;
}
uint32 RelocationTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DadezSectionLoader/RelocationTable");
    return s_tag;
}
uint32 QueueTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DadezSectionLoader/SectionQueue");
    return s_tag;
}
uint32 ListenerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/DadezSectionLoader/Listeners");
    return s_tag;
}

ResolveSection* Handler(uint32 type)
{
    return type < NUM_SECTION_TYPES ? GetSectionHandler(type) : nullptr;
}

bool CheckListener(IDadezSectionLoadListener* listener)
{
    const bool valid = listener && listener->IsValidListener();
    KIV_ASSERT_MSG(valid, "m_magic == kMagic");
    return valid;
}

SectionEntry* FindOrCreate(uint32 uniqueId)
{
    State& s = GetState();
    if (SectionEntry** found = s.sections.FindValue(uniqueId))
        return *found;
    SectionEntry* entry = KIV_NEW(SectionEntry, DatabaseTag());
    if (!entry)
        return nullptr;
    std::memset(&entry->info, 0, sizeof(entry->info));
    std::memset(&entry->extraInfo, 0, sizeof(entry->extraInfo));
    entry->extraInfo.uniqueId = uniqueId;
    entry->refCount = 0;
    entry->pausedRequestCount = 0;
    entry->state = DadezSectionLoader::kSectionStateInit;
    entry->initialised = false;
    entry->highPriority = false;
    entry->inReadyQueue = false;
    entry->rtrId = INVALID_RTRID;
    entry->listeners.SetMemTag(ListenerTag());
    entry->pBatch = nullptr;
    if (s.sections.insert(uniqueId, entry) == s.sections.end())
    {
        KIV_DELETE(entry);
        return nullptr;
    }
    return entry;
}

void EraseEntry(SectionEntry* entry)
{
    State& s = GetState();
    s.sections.erase(s.sections.find(entry->extraInfo.uniqueId));
    KIV_DELETE(entry);
}

void BeginNotify()
{
    ++GetState().notifyDepth;
}

void EndNotify()
{
    State& s = GetState();
    if (--s.notifyDepth > 0)
        return;
    s.notifyDepth = 0;
    while (!s.deferredDeletes.empty())
    {
        DadezSectionLoader* loader = s.deferredDeletes.back();
        s.deferredDeletes.pop_back();
        KIV_DELETE(loader);
    }
}

void FailSection(SectionEntry* entry, const char* why)
{
    KIV_RESOLVE_REPORT("Section guid 0x%08x (type %u, id %u) cannot be loaded: %s", entry->extraInfo.uniqueId,
                       unsigned(entry->info.type), unsigned(entry->info.id), why);
    State& s = GetState();
    if (entry->state == DadezSectionLoader::kSectionStateQueued)
        RequestQueue(entry).Remove(entry);
    if (entry->inReadyQueue)
        s.readyQueue.Remove(entry);
    entry->inReadyQueue = false;
    entry->pBatch = nullptr;
    ResolveSection* handler = Handler(entry->info.type);
    if (handler && entry->rtrId != INVALID_RTRID && entry->state != DadezSectionLoader::kSectionStateInit)
    {
        // Every started request took a handler reference: one cancel, and the
        // others released, so a failed shared section leaves nothing behind.
        handler->HandleResourceCancel(entry->rtrId);
        const uint32 started = entry->refCount - entry->pausedRequestCount;
        for (uint32 i = 1; i < started; ++i)
            handler->ReleaseResource(entry->rtrId);
    }
    entry->state = DadezSectionLoader::kSectionStateInit;
    entry->rtrId = INVALID_RTRID;
    // Every waiting load is told the section will not come, so none hangs.
    Array<IDadezSectionLoadListener*> listeners(ListenerTag());
    listeners = entry->listeners;
    entry->listeners.clear();
    BeginNotify();
    for (IDadezSectionLoadListener* l : listeners)
        if (CheckListener(l))
            l->OnSectionStarted(&entry->info, &entry->extraInfo, INVALID_RTRID, true);
    EndNotify();
}
} // namespace dadez

using namespace dadez;

// Values from the file that address memory later: checked before anything is read.
const char* DadezSectionLoader::CheckRecord(const SectionInfo& info, const DadezExtraInfo& extra)
{
    if (info.type >= NUM_SECTION_TYPES)
        return "section type out of range";
    const uint64 relocation = info.packed >> 8;
    if (relocation != 0 && relocation < sizeof(DRMRelocationHeader))
        return "relocation table smaller than its header";
    if (uint64(extra.streamOffset) + relocation + info.dataSize > 0xFFFFFFFFu)
        return "section extends past the stream";
    if (extra.compressedSize == 0 && relocation + info.dataSize != 0)
        return "no bytes to read";
    // Handlers size their blocks by the record: a section cannot hold more than
    // its read can decode to (stored bytes, or a zlib stream's best expansion).
    if (relocation + info.dataSize > uint64(extra.compressedSize) * DRMStreamParser::kMaxDecodeRatio)
        return "section larger than its archive read can hold";
    const uint64 readEnd = uint64(extra.location & ~uint32(0x7FF)) + extra.compressedSize;
    uint32 partSize = 0;
    if (readEnd > 0xFFFFFFFFu ||
        (DadezArchiveFileSystem::GetOpenPartSize((extra.location >> 4) & 0x7F, extra.location & 0xF, partSize) &&
         readEnd > partSize))
        return "read extends past the archive part";
    return nullptr;
}

namespace
{
// StartResource through the handler (the unique id and start flags are for
// handlers that need them; the base forms drop them).
int32 StartAtHandler(SectionEntry* entry, bool& skipLoad)
{
    skipLoad = false;
    ResolveSection* handler = Handler(entry->info.type);
    if (!handler)
    {
        skipLoad = true;
        return INVALID_RTRID;
    }
    return handler->StartResource(entry->info.id, entry->GetStartFlags(), entry->info.versionID,
                                  entry->info.dataSize, skipLoad);
}

void Notify(SectionEntry* entry, IDadezSectionLoadListener* listener, bool loaded, bool ready)
{
    BeginNotify();
    if (loaded && CheckListener(listener))
        listener->OnSectionLoaded(&entry->info, &entry->extraInfo, entry->rtrId);
    if (ready && CheckListener(listener))
        listener->OnSectionReady(&entry->info, &entry->extraInfo, entry->rtrId);
    EndNotify();
}
} // namespace

bool DadezSectionLoader::Request(const SectionInfo* info, const DadezExtraInfo* extra,
                                 IDadezSectionLoadListener* listener, int32* rtrIdOut, bool highPriority)
{
    if (rtrIdOut)
        *rtrIdOut = INVALID_RTRID;
    if (!KIV_VERIFY(info && extra) || info->type == SECTION_EMPTY)
        return false;
    if (const char* why = CheckRecord(*info, *extra))
    {
        KIV_RESOLVE_REPORT("Section guid 0x%08x (type %u, id %u) has a damaged record: %s", extra->uniqueId,
                           unsigned(info->type), unsigned(info->id), why);
        return false;
    }
    if (!Handler(info->type))
    {
        KIV_RESOLVE_REPORT("Section guid 0x%08x has type %u, which has no handler", extra->uniqueId,
                           unsigned(info->type));
        return false;
    }
    State& s = GetState();
    SectionEntry* entry = FindOrCreate(extra->uniqueId);
    if (!entry)
        return false;
    if (!entry->initialised)
    {
        entry->info = *info;
        entry->extraInfo = *extra;
        entry->initialised = true;
    }
    const bool oldHigh = entry->highPriority;
    ++entry->refCount;
    if (highPriority)
        entry->highPriority = true;

    if (entry->state == kSectionStateInit && entry->info.type == SECTION_SCRIPT)
    {
        ResolveSection* scripts = Handler(SECTION_SCRIPT);
        if (scripts && scripts->GetRefCountById(entry->info.id) != 0)
            entry->state = kSectionStateDone;
    }

    if (entry->state == kSectionStatePaused || (entry->state == kSectionStateInit && s.paused))
    {
        if (entry->state == kSectionStateInit)
        {
            entry->state = kSectionStatePaused;
            PausedQueue(entry).Append(entry);
        }
        else if (!oldHigh && highPriority)
        {
            s.pausedQueue[0].Remove(entry);
            s.pausedQueue[1].Append(entry);
        }
        ++entry->pausedRequestCount;
        if (listener)
            entry->listeners.push_back(listener);
        return true;
    }

    bool skipLoad = false;
    const int32 rtr = StartAtHandler(entry, skipLoad);
    KIV_ASSERT_MSG(rtr != INVALID_RTRID, "rtrId != INVALID_RTRID");
    if (rtr == INVALID_RTRID)
    {
        // Nothing to wait for: undo this request.
        if (--entry->refCount == 0 && entry->state == kSectionStateInit)
            EraseEntry(entry);
        return false;
    }
    entry->rtrId = rtr;
    if (rtrIdOut)
        *rtrIdOut = rtr;
    KIV_ASSERT_MSG(SECTION_IsUnique(entry->info.type) || entry->refCount == 1,
                   "SECTION_IsUnique((SectionType)info.type) || entry.refCount == 1");

    bool queuedNow = false;
    if (!skipLoad && entry->state != kSectionStateQueued && entry->state != kSectionStateBatched &&
        entry->state != kSectionStateLoading)
    {
        if (entry->inReadyQueue)
        {
            s.readyQueue.Remove(entry);
            entry->inReadyQueue = false;
        }
        entry->state = kSectionStateQueued;
        RequestQueue(entry).Append(entry);
        queuedNow = true;
    }
    if (entry->state == kSectionStateInit)
        return false;

    if (!queuedNow && !oldHigh && highPriority)
    {
        if (entry->state == kSectionStateQueued)
        {
            s.requestQueue[0].Remove(entry);
            s.requestQueue[1].Append(entry);
        }
        else if (entry->state == kSectionStateBatched && entry->pBatch && !entry->pBatch->HasRequestStarted())
        {
            entry->pBatch->RemoveSection(entry);
            entry->pBatch = nullptr;
            entry->state = kSectionStateQueued;
            s.requestQueue[1].Append(entry);
        }
    }

    if (listener)
    {
        if (entry->state == kSectionStateDone)
        {
            Notify(entry, listener, true, true);
        }
        else
        {
            entry->listeners.push_back(listener);
            if (entry->state == kSectionStateLoaded)
                Notify(entry, listener, true, false);
        }
    }
    return true;
}

bool DadezSectionLoader::Reload(uint32 uniqueId, IDadezSectionLoadListener* listener, int32* rtrIdOut,
                                bool highPriority)
{
    SectionEntry* entry = FindEntry(uniqueId);
    KIV_ASSERT_MSG(entry, "it != s_sectionMap.end()");
    if (!entry)
        return false;
    KIV_ASSERT_MSG(entry->state != kSectionStatePaused, "entry.state != kSectionStatePaused");
    if (entry->state == kSectionStatePaused)
        return false;
    if (rtrIdOut)
        *rtrIdOut = entry->rtrId;
    const bool onItsWay = entry->state != kSectionStateInit &&
                          !(entry->state == kSectionStateDone && !entry->inReadyQueue);
    if (onItsWay)
    {
        if (listener)
        {
            if (entry->state == kSectionStateLoaded)
                Notify(entry, listener, true, false);
            entry->listeners.push_back(listener);
        }
        return true;
    }
    ResolveSection* handler = Handler(entry->info.type);
    bool skipLoad = true;
    const int32 rtr = handler ? handler->StartResourceReload(entry->info.id, entry->info.versionID,
                                                             entry->info.dataSize, skipLoad)
                              : INVALID_RTRID;
    if (skipLoad || rtr == INVALID_RTRID)
        return false;
    entry->rtrId = rtr;
    entry->state = kSectionStateQueued;
    entry->highPriority = highPriority;
    RequestQueue(entry).Append(entry);
    if (listener)
        entry->listeners.push_back(listener);
    if (rtrIdOut)
        *rtrIdOut = rtr;
    return true;
}

namespace
{
void RemoveListener(SectionEntry* entry, IDadezSectionLoadListener* listener)
{
    for (uint32 i = 0; i < entry->listeners.size(); ++i)
    {
        if (entry->listeners[i] == listener)
        {
            entry->listeners[i] = entry->listeners.back();
            entry->listeners.pop_back();
            return;
        }
    }
}
} // namespace

bool DadezSectionLoader::Release(uint32 uniqueId, IDadezSectionLoadListener* listener)
{
    SectionEntry* entry = FindEntry(uniqueId);
    if (!entry)
        return false;
    State& s = GetState();
    if (entry->state == kSectionStatePaused)
    {
        KIV_ASSERT_MSG(entry->pausedRequestCount > 0, "entry.pausedRequestCount > 0");
        if (entry->pausedRequestCount > 0)
            --entry->pausedRequestCount;
        if (entry->pausedRequestCount > 0)
        {
            if (entry->refCount > 0)
                --entry->refCount;
            if (listener)
                RemoveListener(entry, listener);
            return true;
        }
        Array<IDadezSectionLoadListener*> listeners(ListenerTag());
        listeners = entry->listeners;
        entry->listeners.clear();
        PausedQueue(entry).Remove(entry);
        entry->state = kSectionStateInit;
        BeginNotify();
        for (IDadezSectionLoadListener* l : listeners)
            if (CheckListener(l))
                l->OnSectionStarted(&entry->info, &entry->extraInfo, INVALID_RTRID, true);
        EndNotify();
    }
    if (entry->refCount > 0)
        --entry->refCount;
    ResolveSection* handler = Handler(entry->info.type);
    if (entry->refCount > 0)
    {
        if (listener)
            RemoveListener(entry, listener);
        if (handler && entry->rtrId != INVALID_RTRID)
            handler->ReleaseResource(entry->rtrId);
        return false;
    }
    switch (entry->state)
    {
    case kSectionStateQueued:
        RequestQueue(entry).Remove(entry);
        break;
    case kSectionStateBatched:
    case kSectionStateLoading:
        KIV_ASSERT_MSG(entry->pBatch, "pEntry->pBatch");
        if (entry->pBatch)
            entry->pBatch->RemoveSection(entry);
        entry->pBatch = nullptr;
        break;
    default:
        break;
    }
    if (entry->inReadyQueue)
        s.readyQueue.Remove(entry);
    entry->inReadyQueue = false;
    // A section its handler already had (started, nothing to read) stays in
    // init but still holds the handler's reference: it is released too.
    if (handler && entry->rtrId != INVALID_RTRID)
    {
        if (entry->state == kSectionStateLoaded || entry->state == kSectionStateDone ||
            entry->state == kSectionStateInit)
            handler->ReleaseResource(entry->rtrId);
        else
            handler->HandleResourceCancel(entry->rtrId);
    }
    EraseEntry(entry);
    return true;
}

void DadezSectionLoader::AddReference(uint32 uniqueId)
{
    SectionEntry* entry = FindOrCreate(uniqueId);
    if (entry && ++entry->refCount == 1)
        entry->state = kSectionStateDone;
}

uint32 DadezSectionLoader::GetRefCount(uint32 uniqueId)
{
    const SectionEntry* entry = FindEntry(uniqueId);
    return entry ? entry->refCount : 0;
}

uint32 DadezSectionLoader::GetStartedRefCount(uint32 uniqueId)
{
    const SectionEntry* entry = FindEntry(uniqueId);
    return entry ? entry->refCount - entry->pausedRequestCount : 0;
}

DadezSectionLoader::SectionEntry* DadezSectionLoader::FindEntry(uint32 uniqueId)
{
    SectionEntry** found = GetState().sections.FindValue(uniqueId);
    return found ? *found : nullptr;
}

int32& DadezSectionLoader::LiveBatches()
{
    return GetState().liveBatches;
}

uint64 DadezSectionLoader::GetRoom(const void* address)
{
    const State& s = GetState();
    for (auto it = s.sections.begin(); it != s.sections.end(); ++it)
    {
        const SectionEntry* e = it.value();
        if (!e || e->state < kSectionStateLoaded)
            continue;
        if (const uint64 room = GetSectionRoom(e->info.type, e->rtrId, address))
            return room;
    }
    return 0;
}

int64& DadezSectionLoader::BytesInFlight()
{
    return GetState().bytesInFlight;
}

bool DadezSectionLoader::SetPaused(bool paused)
{
    State& s = GetState();
    const bool old = s.paused;
    s.paused = paused;
    if (old && !paused)
    {
        if (!s.pausedQueue[0].items.empty())
            s.requestQueue[0].items.push_back(nullptr);
        if (!s.pausedQueue[0].items.empty() || !s.pausedQueue[1].items.empty())
            s.resumeCountdown = 3;
    }
    return old;
}

bool DadezSectionLoader::IsPaused()
{
    return GetState().paused;
}

void DadezSectionLoader::MarkLoaded(SectionEntry* entry)
{
    State& s = GetState();
    entry->state = kSectionStateLoaded;
    entry->pBatch = nullptr;
    if (ResolveSection* handler = Handler(entry->info.type))
        handler->HandleResourceRelocated(entry->rtrId, entry->info);
    // Queued before the listeners run: one of them may release the section,
    // which then takes it out of the ready queue again.
    s.readyQueue.items.push_back(entry);
    entry->inReadyQueue = true;
    const uint32 count = entry->listeners.size();
    KIV_ASSERT_MSG(count < kMaxFixedArrayListeners, "listeners.size() < kMaxFixedArrayListeners");
    IDadezSectionLoadListener* copy[kMaxFixedArrayListeners];
    const uint32 n = count < uint32(kMaxFixedArrayListeners) ? count : uint32(kMaxFixedArrayListeners);
    for (uint32 i = 0; i < n; ++i)
        copy[i] = entry->listeners[i];
    const SectionInfo info = entry->info;
    const DadezExtraInfo extra = entry->extraInfo;
    const int32 rtr = entry->rtrId;
    BeginNotify();
    for (uint32 i = 0; i < n; ++i)
        if (CheckListener(copy[i]))
            copy[i]->OnSectionLoaded(&info, &extra, rtr);
    EndNotify();
}

void DadezSectionLoader::FlushReadyQueue()
{
    State& s = GetState();
    BeginNotify();
    while (!s.readyQueue.items.empty())
    {
        SectionEntry* entry = s.readyQueue.items.back();
        s.readyQueue.items.pop_back();
        KIV_ASSERT_MSG(entry->inReadyQueue, "pEntry->inReadyQueue");
        KIV_ASSERT_MSG(entry->state == kSectionStateLoaded || entry->state == kSectionStateDone,
                       "pEntry->state == kSectionStateLoaded || pEntry->state == kSectionStateDone");
        entry->inReadyQueue = false;
        if (entry->state == kSectionStateLoaded)
        {
            entry->state = kSectionStateDone;
            if (ResolveSection* handler = Handler(entry->info.type))
                handler->HandleResourceReady(entry->rtrId, entry->info);
        }
        Array<IDadezSectionLoadListener*> listeners(ListenerTag());
        listeners = entry->listeners;
        entry->listeners.clear();
        const SectionInfo info = entry->info;
        const DadezExtraInfo extra = entry->extraInfo;
        const int32 rtr = entry->rtrId;
        for (IDadezSectionLoadListener* l : listeners)
            if (CheckListener(l))
                l->OnSectionReady(&info, &extra, rtr);
    }
    EndNotify();
}

bool DadezSectionLoader::HasPendingWork()
{
    State& s = GetState();
    return !s.requestQueue[0].items.empty() || !s.requestQueue[1].items.empty() || !s.readyQueue.items.empty() ||
           s.liveBatches > 0 ||
           (!s.paused && (!s.pausedQueue[0].items.empty() || !s.pausedQueue[1].items.empty()));
}

void DadezSectionLoader::Reset()
{
    State& s = GetState();
    KIV_ASSERT_MSG(s.liveBatches == 0, "no batch may be live");
    Array<SectionEntry*> all(QueueTag());
    for (auto it = s.sections.begin(); it != s.sections.end(); ++it)
        all.push_back(it.value());
    for (SectionEntry* entry : all)
        EraseEntry(entry);
    for (int i = 0; i < 2; ++i)
    {
        s.requestQueue[i].items.clear();
        s.pausedQueue[i].items.clear();
    }
    s.readyQueue.items.clear();
    s.paused = false;
    s.resumeCountdown = 0;
    s.bytesInFlight = 0;
}
} // namespace kiv
