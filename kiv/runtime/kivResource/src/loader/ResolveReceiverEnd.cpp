// The end of a DRM load: completion, failure and cancellation of a
// ResolveReceiver, and the waiting parents it lets go on.

#include "loader/ResolveReceiver.h"

#include "kivResource/ResolveLoadReports.h"

#include "kivResource/Resolve.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/SectionBatcher.h"

#include "loader/ResourceLog.h"

#include "kivFile/FileSystem.h"

namespace kiv
{
void ResolveReceiver::EndRequest(FileRequest* request)
{
    CloseBatch();
    if (m_pObject && m_pObject->m_pRequest && m_pObject->m_pRequest == request)
        ResolveInternal::DropRequest(m_pObject, false);
    m_pRequest = nullptr;
}

void ResolveReceiver::OnStreamCompleted(FileRequest* request)
{
    if (m_archivePath && m_pObject)
    {
        // The entry is in; the load ends when its sections are too.
        EndRequest(request);
        m_streamDone = true;
        if (m_sectionsReady)
            CompleteArchive();
        return;
    }
    Complete(request);
}

void ResolveReceiver::CompleteArchive()
{
    LetGoOfSectionLoader();
    if (m_sectionFailed)
    {
        FailLoad("a section could not be loaded from the archive");
        delete this;
        return;
    }
    Complete(nullptr);
}

void ResolveReceiver::Complete(FileRequest* request)
{
    if (!m_pObject)
    {
        // Let go of after its last byte arrived: as a cancellation.
        GiveUpSections();
        EndRequest(request);
        delete this;
        return;
    }
    ResolveObject* object = m_pObject;
    // While the request is still active: the report reads its counters.
    ResolveLoadReports::Get().RecordLoad(object->GetName(), GetFileSize(), GetParser());
    EndRequest(request);
    if (!IsTypeReload())
    {
        DropOldRecord(); // already gone unless the file had no sections to start
        ResolveReleaseRecord::Destroy(object->m_pRecord);
        object->m_pRecord = m_pReleaseRecord;
        m_pReleaseRecord = nullptr;
    }
    const DRMStreamParser& parser = GetParser();
    const DRMSectionHeader* sections = parser.GetSections();
    const int32* rtrIDs = parser.GetRtrIDs();
    const uint32 num = parser.GetNumSections();
    // Archive path: the section loader has made its sections ready already.
    for (uint32 i = 0; i < num && !m_archivePath; ++i)
    {
        ResolveSection* handler = GetSectionHandler(sections[i].type);
        if (handler && !sections[i].IsSkipped() && rtrIDs[i] != INVALID_RTRID)
            handler->HandleResourceReady(rtrIDs[i], sections[i]);
    }
    if (SectionsReadyHook hook = GetSectionsReadyHook())
        hook();
    for (uint32 type = 0; type < NUM_SECTION_TYPES; ++type)
    {
        if (m_updateBegun[type] && GetSectionHandler(type))
            GetSectionHandler(type)->EndResourceUpdates();
    }
    object->m_pReceiver = nullptr; // loaded from here on

    // A callback may release the object; it stays until the last step here.
    object->AddRef();
    if (IsNormalLoad())
        LoadAfterList();
    ResolveInternal::ResumeWaitingParents(object);
    if (IsNormalLoad())
        CallCallbacks();
    if (m_archivePath)
    {
        const ResolveReleaseRecord* record = object->m_pRecord;
        for (uint32 i = 0; record && i < record->count; ++i)
        {
            const ResolveReleaseEntry& e = record->Entries()[i];
            ResolveSection* handler = e.sectionType < NUM_SECTION_TYPES ? GetSectionHandler(e.sectionType) : nullptr;
            if (handler && e.rtrID != INVALID_RTRID)
                handler->HandleResourcePostReady(e.rtrID);
        }
    }
    for (uint32 i = 0; i < num && !m_archivePath; ++i)
    {
        ResolveSection* handler = GetSectionHandler(sections[i].type);
        if (handler && !sections[i].IsSkipped() && rtrIDs[i] != INVALID_RTRID)
            handler->HandleResourcePostReady(rtrIDs[i]);
    }
    m_pObject = nullptr;
    object->Release();
    delete this;
}

void ResolveReceiver::OnStreamFailed(FileRequest* request)
{
    GiveUpSections();
    EndRequest(request);
    FailLoad(GetParser().GetError()[0] ? GetParser().GetError() : "damaged file");
    delete this;
}

void ResolveReceiver::OnStreamCancelled(FileRequest* request)
{
    if (m_pObject)
    {
        // Still attached: the file system gave the read up (a file it could
        // not open or read).
        GiveUpSections();
        EndRequest(request);
        FailLoad("the read was cancelled by the file system");
        delete this;
        return;
    }
    GiveUpSections();
    m_pRequest = nullptr;
    delete this;
}

void ResolveReceiver::FailLoad(const char* why)
{
    ResolveObject* object = m_pObject;
    if (!object)
        return;
    m_pObject = nullptr;
    if (object->m_pRequest && object->m_pRequest == m_pRequest)
        ResolveInternal::DropRequest(object, false);
    if (object->m_pReceiver == this)
        object->m_pReceiver = nullptr;
    if (IsTypeReload())
    {
        TraceLogPrintf(GetResolveLogId(), "DRM '%s' failed to reload: %s\n", object->GetName(), why);
    }
    else
    {
        object->m_failed = true;
        TraceLogPrintf(GetResolveLogId(), "DRM '%s' failed to load: %s\n", object->GetName(), why);
    }
    // Parents waiting for it go on without it rather than wait for ever.
    ResolveInternal::ResumeWaitingParents(object);
}

void ResolveReceiver::GiveUpSections()
{
    DropOldRecord();
    // Archive path: the object's section load holds the sections; they are
    // released when the object is.
    if (m_archivePath)
        return;
    const DRMStreamParser& parser = GetParser();
    const int32* rtrIDs = parser.GetRtrIDs();
    if (!parser.HasTables() || !rtrIDs)
        return;
    const DRMSectionHeader* sections = parser.GetSections();
    const uint32 current = parser.GetCurrentSection();
    for (uint32 i = 0; i < parser.GetNumSections(); ++i)
    {
        const int32 rtr = rtrIDs[i];
        if (rtr == INVALID_RTRID || parser.IsExcluded(i))
            continue;
        ResolveSection* handler = GetSectionHandler(sections[i].type);
        if (!handler)
            continue;
        if (i < current || sections[i].IsSkipped())
        {
            // Complete, or resident: a reference the tool was told of goes.
            if (SECTION_IsUnique(sections[i].type))
            {
                const uint32 count = handler->GetRefCount(rtr);
                KIV_ASSERT_MSG(count, "refCount");
                SectionBatcher::ReportRefCount(sections[i].type, sections[i].id, count ? count - 1 : 0);
            }
            handler->ReleaseResource(m_pObject, rtr);
        }
        else
            handler->HandleResourceCancel(m_pObject, rtr);
    }
}

void ResolveReceiver::LoadAfterList()
{
    const DRMStreamParser& parser = GetParser();
    const char* list = parser.GetLoadAfterList();
    const uint32 size = parser.GetLoadAfterListSize();
    uint32 pos = 0;
    while (const char* name = DRMNextListName(list, size, pos))
    {
        char path[260];
        if (!ResolveListPath(path, sizeof(path), name, m_pObject->GetName()))
            continue;
        TraceLogPrintf(GetResolveLogId(), "DRM '%s' is causing drm '%s' to load after\n", m_pObject->GetName(), path);
        ResolveObject* include = Resolve::Load(path, Resolve::DefaultCallback, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, false, 3, false);
        ResolveInternal::AddInclude(m_pObject, include, name);
    }
}

void ResolveReceiver::CallCallbacks()
{
    ResolveObject* object = m_pObject;
    const bool hasPrimary = object->m_primarySection >= 0;
    void* primary = object->GetPrimaryResource();
    if (hasPrimary && (!object->m_pRecord || object->m_pRecord->primaryEntry < 0))
    {
        // The file names a primary section that was not started (excluded, no
        // handler, out of memory): the callers get null.
        KIV_RESOLVE_REPORT("m_primSectionRtrId != INVALID_RTRID: DRM '%s' did not load its primary section %d",
                           object->GetName(), int(object->m_primarySection));
    }
    if (m_callbacks.primaryOut)
        *m_callbacks.primaryOut = primary;
    if (m_callbacks.retFunc)
        m_callbacks.retFunc(primary, m_callbacks.retData1, m_callbacks.retData2, object);
    // Oldest first: the list holds them newest first.
    SList<MoreCallback> ordered(GetResolveMemTag());
    for (const MoreCallback& more : m_moreCallbacks)
        ordered.push_front(more);
    for (const MoreCallback& more : ordered)
    {
        if (more.callbacks.primaryOut)
            *more.callbacks.primaryOut = primary;
        if (more.callbacks.retFunc)
            more.callbacks.retFunc(primary, more.callbacks.retData1, more.callbacks.retData2, object);
    }
}

void ResolveInternal::ResumeWaitingParents(ResolveObject* object)
{
    while (!object->m_waitingParents.empty())
    {
        ResolveObject* parent = object->m_waitingParents.front();
        object->m_waitingParents.pop_front();
        KIV_ASSERT_MSG(parent->m_numLoadingIncludes > 0, "pParent->m_numLoadingIncludes>0");
        if (parent->m_numLoadingIncludes <= 0)
            continue;
        --parent->m_numLoadingIncludes;
        if (parent->m_pSectionLoader && parent->m_pReceiver && !parent->m_loadingInterrupted)
        {
            // Archive path: the parent's section load counts its includes.
            parent->m_pSectionLoader->DependencyDone();
            continue;
        }
        if (parent->m_numLoadingIncludes != 0)
            continue;
        if (!parent->m_loadingInterrupted)
            continue;
        parent->m_loadingInterrupted = false;
        if (ResolveReceiver* receiver = parent->m_pReceiver)
            receiver->Issue(1);
    }
}
} // namespace kiv
