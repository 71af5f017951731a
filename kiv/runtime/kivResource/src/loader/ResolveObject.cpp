#include "kivResource/ResolveObject.h"

#include "kivResource/ResolveLoadReports.h"

#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/SectionBatcher.h"

#include "loader/ResolveNames.h"
#include "loader/ResolveReceiver.h"

#include "kivResource/DadezSectionLoader.h"
#include "loader/ResourceLog.h"

#include "kivFile/FileSystem.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/HashSet.h"

#include <new>

namespace kiv
{
namespace
{
bool RemoveFrom(SList<ResolveObject*>& list, ResolveObject* object)
{
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (*it == object)
        {
            list.erase_after(it);
            return true;
        }
    }
    return false;
}
} // namespace

// --- release record ---

ResolveReleaseRecord* ResolveReleaseRecord::Create(uint32 count)
{
    const uint64 bytes = sizeof(ResolveReleaseRecord) + uint64(count) * sizeof(ResolveReleaseEntry);
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(bytes), GetResolveMemTag());
    if (!block)
        return nullptr;
    ResolveReleaseRecord* record = static_cast<ResolveReleaseRecord*>(block);
    record->count = count;
    record->primaryEntry = -1;
    ResolveReleaseEntry* entries = record->Entries();
    for (uint32 i = 0; i < count; ++i)
        entries[i] = ResolveReleaseEntry{INVALID_RTRID, SECTION_EMPTY, 0, 0};
    return record;
}

void ResolveReleaseRecord::Destroy(ResolveReleaseRecord* record)
{
    if (record)
        KIV_FREE(Alloc::GetDefaultAllocator(), record);
}

void ResolveReleaseRecord::ReleaseAll(ResolveObject* owner)
{
    ResolveReleaseEntry* entries = Entries();
    for (uint32 i = 0; i < count; ++i)
    {
        ResolveReleaseEntry& e = entries[i];
        if (e.rtrID != INVALID_RTRID && e.sectionType != SECTION_EMPTY && e.sectionType < NUM_SECTION_TYPES)
        {
            if (ResolveSection* handler = GetSectionHandler(e.sectionType))
            {
                // The tool hears of the reference going before the handler drops it.
                if (SECTION_IsUnique(e.sectionType))
                {
                    const uint32 count = handler->GetRefCount(e.rtrID);
                    SectionBatcher::ReportRefCount(e.sectionType, e.id, count ? count - 1 : 0);
                }
                handler->ReleaseResource(owner, e.rtrID);
            }
        }
        e = ResolveReleaseEntry{INVALID_RTRID, SECTION_EMPTY, 0, 0};
    }
}

// --- object ---

ResolveObject::ResolveObject(char* name)
    : m_pRequest(nullptr), m_pRecord(nullptr), m_specMaskAnd(0xFFFFFFFFu), m_refCount(0), m_pName(name),
      m_primarySection(-1), m_includes(GetResolveMemTag()), m_numLoadingIncludes(0),
      m_waitingParents(GetResolveMemTag()), m_loadingInterrupted(false), m_keepIncludes(false),
      m_inNameTable(false), m_failed(false), m_pReceiver(nullptr), m_pSectionLoader(nullptr)
{
}

ResolveObject::~ResolveObject()
{
    KIV_ASSERT_MSG(!m_pReceiver, "!m_pReceiver");
    ResolveInternal::RemoveFromNameTable(this);
    for (ResolveObject* include : m_includes)
        RemoveFrom(include->m_waitingParents, this);
    if (!m_keepIncludes)
    {
        while (!m_includes.empty())
        {
            ResolveObject* include = m_includes.front();
            m_includes.pop_front();
            include->Release();
        }
    }
    if (!m_waitingParents.empty())
    {
        KIV_RESOLVE_REPORT("Releasing object %s even though it still has %d parents!", m_pName,
                           int(m_waitingParents.size()));
        for (ResolveObject* parent : m_waitingParents)
            RemoveFrom(parent->m_includes, this);
        // The parents no longer wait for a file that is gone.
        ResolveInternal::ResumeWaitingParents(this);
    }
    ResolveReleaseRecord::Destroy(m_pRecord);
    KIV_FREE(Alloc::GetDefaultAllocator(), m_pName);
}

void* ResolveObject::GetPrimaryResource() const
{
    if (!m_pRecord || m_pRecord->primaryEntry < 0 || uint32(m_pRecord->primaryEntry) >= m_pRecord->count)
        return nullptr;
    const ResolveReleaseEntry& e = m_pRecord->Entries()[m_pRecord->primaryEntry];
    if (e.rtrID == INVALID_RTRID || e.sectionType >= NUM_SECTION_TYPES)
        return nullptr;
    ResolveSection* handler = GetSectionHandler(e.sectionType);
    return handler ? handler->GetBaseResourcePointer(e.rtrID) : nullptr;
}

int32 ResolveObject::Release()
{
    if (m_refCount <= 0)
    {
        KIV_RESOLVE_REPORT("Can't free a resolve object that already has refcount at 0.");
        return 0;
    }
    const int32 parents = int32(m_waitingParents.size());
    if (m_refCount <= parents)
    {
        KIV_RESOLVE_REPORT("Warning: number of references (%d) dropping below number of parents (%d) for %s!",
                           m_refCount, parents, m_pName);
    }
    if (--m_refCount > 0)
        return m_refCount;

    // Unload: stop the read, give the resources back, let the receiver go.
    if (m_pRequest)
        ResolveInternal::DropRequest(this, true);
    if (DadezSectionLoader* loader = m_pSectionLoader)
    {
        // The section loader holds the file's references: it gives them back.
        m_pSectionLoader = nullptr;
        loader->Unload();
        DadezSectionLoader::Destroy(loader);
        ResolveReleaseRecord::Destroy(m_pRecord);
        m_pRecord = nullptr;
    }
    if (m_pRecord)
        m_pRecord->ReleaseAll(this);
    if (ResolveReceiver* receiver = m_pReceiver)
    {
        m_pReceiver = nullptr;
        receiver->Detach();
    }
    AllocTraceNamedString("DRMs", m_pName);
    TraceLogPrintf(GetResolveLogId(), "DRM Dumped: %s (0x%x)\n", m_pName, unsigned(uintptr_t(this)));
    ResolveLoadReports::Get().RecordUnload(m_pName);
    if (m_refCount < 0)
    {
        KIV_RESOLVE_REPORT("object has refcount < 0, preventing infinite loop");
        return 0;
    }
    ResolveInternal::DestroyObject(this);
    return 0;
}

// --- loader internals shared with the receiver ---

ResolveObject* ResolveInternal::CreateObject(char* name)
{
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(ResolveObject), GetResolveMemTag());
    if (!block)
        return nullptr;
    return new (block) ResolveObject(name);
}

void ResolveInternal::DestroyObject(ResolveObject* object)
{
    object->~ResolveObject();
    KIV_FREE(Alloc::GetDefaultAllocator(), object);
}

void ResolveInternal::RemoveFromNameTable(ResolveObject* object)
{
    if (!object->m_inNameTable)
        return;
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.find(object->m_pName); it != table.end(); it = table.find(object->m_pName))
    {
        if (it.value() != object)
            break;
        table.erase(it);
    }
    object->m_inNameTable = false;
}

bool ResolveInternal::Reaches(ResolveObject* from, ResolveObject* target, HashSet<ResolveObject*>& visited)
{
    if (from == target)
        return true;
    if (visited.find(from) != visited.end())
        return false;
    visited.insert(from);
    for (ResolveObject* include : from->m_includes)
    {
        if (Reaches(include, target, visited))
            return true;
    }
    return false;
}

bool ResolveInternal::AddInclude(ResolveObject* object, ResolveObject* include, const char* listedName)
{
    if (include == object)
    {
        KIV_RESOLVE_REPORT("DRM '%s' is including itself (%s).  Skipping the include so that it loads correctly, "
                           "but what happened?  Bad content?  Bad build?",
                           object->m_pName, listedName);
        --object->m_refCount; // the reference Load just added; the caller still holds others
        return false;
    }
    // Two files that include each other would wait for each other for ever and
    // hold each other's last reference: the include that closes the loop is
    // left out.
    HashSet<ResolveObject*> visited(GetResolveMemTag(), true, 17);
    if (Reaches(include, object, visited))
    {
        KIV_RESOLVE_REPORT("DRM '%s' includes '%s', which includes it back.  Skipping the include.",
                           object->m_pName, include->m_pName);
        include->Release();
        return false;
    }
    object->m_includes.push_front(include);
    return true;
}

void ResolveInternal::DropRequest(ResolveObject* object, bool cancel)
{
    FileRequest* request = object->m_pRequest;
    if (!request)
        return;
    object->m_pRequest = nullptr;
    if (cancel && request->GetStatus() != FileRequest::CANCELLED && request->GetStatus() != FileRequest::COMPLETE)
        request->Cancel();
    request->Release();
}
} // namespace kiv
