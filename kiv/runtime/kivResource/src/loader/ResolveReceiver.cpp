#include "loader/ResolveReceiver.h"

#include "kivResource/DadezSectionFSLayer.h"

#include "kivResource/Relocation.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"
#include "kivResource/SectionBatcher.h"

#include "jobs/HandlerRelocationTargets.h"
#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"

namespace kiv
{
namespace
{
// Relocation's questions, answered by the handler of each type.
HandlerRelocationTargets s_targets;

ResolveSection* HandlerOf(const DRMSectionHeader& header)
{
    return header.type < NUM_SECTION_TYPES ? GetSectionHandler(header.type) : nullptr;
}
} // namespace

ResolveReceiver::ResolveReceiver(ResolveObject* object, const Callbacks& callbacks, ResolveCancelCallback cancelCB,
                                 void* cancelCBParam, bool forceUpdate, uint32 typeFilter)
    : DRMReceiver(object->GetName()), m_pObject(object), m_pReleaseRecord(nullptr), m_pRequest(nullptr),
      m_typeFilter(typeFilter), m_numStarted(0), m_slot(0), m_reloadMode(false), m_pOldRecord(nullptr),
      m_oldMask(0), m_oldScan(0), m_oldCursor(0), m_forceUpdate(forceUpdate), m_highPriority(false),
      m_includesLoaded(false), m_updateBegun(), m_callbacks(callbacks), m_cancelCB(cancelCB),
      m_cancelCBParam(cancelCBParam), m_moreCallbacks(GetResolveMemTag()), m_archivePath(false),
      m_streamDone(false), m_sectionsReady(false), m_sectionFailed(false), m_inKick(false),
      m_batchOpen(false), m_pSectionLoader(nullptr)
{
    // With the section loader's layer on the stack every file entry is built
    // for the archive index: its tables carry the archive records.
    const bool archive = DadezSectionFSLayer::Get() != nullptr;
    GetParser().SetArchivePath(archive);
    m_archivePath = archive && typeFilter == NUM_SECTION_TYPES;
}

ResolveReceiver::~ResolveReceiver()
{
    CloseBatch();
    LetGoOfSectionLoader();
    DropOldRecord();
    ResolveReleaseRecord::Destroy(m_pReleaseRecord);
}

bool ResolveReceiver::Issue(int priority)
{
    KIV_ASSERT(m_pObject && !m_pRequest);
    FileRequest* request = g_pFS ? g_pFS->RequestRead(this, m_pObject->GetName(), 0) : nullptr;
    if (!request)
    {
        FailLoad("the file system refused the read");
        delete this;
        return false;
    }
    m_pRequest = request;
    ResolveInternal::SetRequest(m_pObject, request); // the object keeps the caller's reference
    request->Submit(priority);
    if (m_archivePath)
    {
        // Section loading pauses while entries are read, so that the sections
        // of files loaded together are read in one sorted pass.
        DadezLoadDump::Begin();
        m_batchOpen = true;
    }
    return true;
}

void ResolveReceiver::SetCancelCallback(ResolveCancelCallback cancelCB, void* cancelCBParam)
{
    KIV_ASSERT_MSG(!m_cancelCB || m_cancelCB == cancelCB, "(m_cancelCB == 0) || (m_cancelCB == cancelCB)");
    KIV_ASSERT_MSG(!m_cancelCBParam || m_cancelCBParam == cancelCBParam,
                   "(m_cancelCBParam == 0) || (m_cancelCBParam == cancelCBParam)");
    m_cancelCB = cancelCB;
    m_cancelCBParam = cancelCBParam;
}

void ResolveReceiver::AddCallback(const Callbacks& callbacks)
{
    if (!IsNormalLoad())
        return;
    KIV_ASSERT_MSG(m_callbacks.retFunc == Resolve::DefaultCallback || callbacks.retFunc == m_callbacks.retFunc,
                   "(m_retFunc == Resolve::DefaultCallback) || (retFunc == m_retFunc)");
    m_moreCallbacks.push_front(MoreCallback{callbacks});
}

void ResolveReceiver::Detach()
{
    ResolveObject* object = m_pObject;
    m_pObject = nullptr;
    if (m_cancelCB)
        m_cancelCB(m_cancelCBParam, object);
    ResolveReleaseRecord::Destroy(m_pReleaseRecord);
    m_pReleaseRecord = nullptr;
    DropOldRecord();
    // The object has unloaded (and destroyed) its section load already.
    m_pSectionLoader = nullptr;
    // A read in flight ends with RequestCancelled (the object cancelled it),
    // which gives up the started sections and deletes the receiver.
    if (!m_pRequest)
        delete this;
}

// --- the parser's questions ---

IDRMParserClient::TablesResult ResolveReceiver::OnTablesParsed(DRMStreamParser& parser)
{
    if (!m_pObject)
        return kTablesSuspend; // let go while the tables arrived: nothing to start
    const uint32 num = parser.GetNumSections();
    const DRMSectionHeader* sections = parser.GetSections();
    m_pObject->m_primarySection = parser.GetHeader().primarySection;
    uint32 maskAnd = 0xFFFFFFFFu;
    uint32 numLoadable = 0;
    const uint32 mask = parser.GetSpecMask();
    for (uint32 i = 0; i < num; ++i)
    {
        maskAnd &= sections[i].specMask;
        if ((sections[i].specMask & mask) == mask)
            ++numLoadable;
    }
    m_pObject->m_specMaskAnd = maskAnd;
    if (m_archivePath && m_reloadMode)
    {
        parser.Fail("reloading after a spec mask change is not supported from the archive");
        return kTablesFail;
    }
    if (m_archivePath && !m_pSectionLoader)
    {
        KIV_ASSERT_MSG(!m_pObject->m_pSectionLoader, "one section load per object");
        m_pSectionLoader = KIV_NEW(DadezSectionLoader, GetResolveMemTag(), this);
        if (!m_pSectionLoader)
        {
            parser.Fail("out of memory for its section load");
            return kTablesFail;
        }
        m_pObject->m_pSectionLoader = m_pSectionLoader;
    }

    if (IsNormalLoad() && !m_includesLoaded)
    {
        m_includesLoaded = true;
        uint32 waiting = 0;
        LoadIncludes(parser, waiting);
        if (waiting && m_archivePath)
        {
            // The sections are requested now; the load finishes after the includes.
            m_pObject->m_numLoadingIncludes += int32(waiting);
        }
        else if (waiting)
        {
            SuspendForIncludes(waiting);
            return kTablesSuspend;
        }
    }
    if (IsNormalLoad())
        AllocTraceNamedString("LoadingDRM", m_pObject->GetName());
    if (m_reloadMode)
        ReleaseDroppedSections(parser);
    KIV_ASSERT_MSG(!m_pReleaseRecord, "!m_pReleaseRecord");
    ResolveReleaseRecord::Destroy(m_pReleaseRecord);
    m_pReleaseRecord = ResolveReleaseRecord::Create(numLoadable);
    if (!m_pReleaseRecord)
    {
        parser.Fail("out of memory for the records of %u sections", numLoadable);
        return kTablesFail;
    }
    m_numStarted = 0;
    return kTablesContinue;
}

void ResolveReceiver::LoadIncludes(DRMStreamParser& parser, uint32& waiting)
{
    const char* list = parser.GetLoadFirstList();
    const uint32 size = parser.GetLoadFirstListSize();
    uint32 pos = 0;
    while (const char* name = DRMNextListName(list, size, pos))
    {
        char path[260];
        if (!ResolveListPath(path, sizeof(path), name, m_pObject->GetName()))
            continue;
        ResolveObject* include = Resolve::Load(path, Resolve::DefaultCallback, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, false, 1, false);
        if (!ResolveInternal::AddInclude(m_pObject, include, name) || include->IsLoaded())
            continue;
        TraceLogPrintf(GetResolveLogId(), "DRM '%s' is causing drm '%s' to load first (%x,%x)\n",
                       m_pObject->GetName(), include->GetName(), unsigned(uintptr_t(include)),
                       unsigned(uintptr_t(m_pObject)));
        include->m_waitingParents.push_front(m_pObject);
        if (m_pSectionLoader)
            m_pSectionLoader->AddDependency();
        ++waiting;
    }
}

void ResolveReceiver::SuspendForIncludes(uint32 waiting)
{
    // The read stops here; a fresh receiver reads the file again once every
    // include has loaded (ResumeWaitingParents issues it).
    ResolveReceiver* next = KIV_NEW(ResolveReceiver, GetResolveMemTag(), m_pObject, m_callbacks, m_cancelCB,
                                    m_cancelCBParam, m_forceUpdate, m_typeFilter);
    if (!next)
    {
        FatalError("Out of memory suspending the load of %s", m_pObject->GetName());
        return;
    }
    next->m_highPriority = m_highPriority;
    next->m_includesLoaded = true;
    // Keep the further callbacks in their order: the list is newest first.
    SList<MoreCallback> reversed(GetResolveMemTag());
    for (const MoreCallback& more : m_moreCallbacks)
        reversed.push_front(more);
    for (const MoreCallback& more : reversed)
        next->m_moreCallbacks.push_front(more);
    m_moreCallbacks.clear();

    ResolveObject* object = m_pObject;
    object->m_numLoadingIncludes = int32(waiting);
    object->m_loadingInterrupted = true;
    object->m_pReceiver = next;
    ResolveInternal::DropRequest(object, true);
    m_pObject = nullptr;
    m_cancelCB = nullptr;
}

int32 ResolveReceiver::StartSection(uint32 index, const DRMSectionHeader& header, bool& skip)
{
    m_slot = m_numStarted++;
    if (m_archivePath)
        return StartArchiveSection(index, header, skip);
    if (m_reloadMode && m_pObject && IsOldLoadable(index))
    {
        bool kept = false;
        const int32 rtr = StartKeptSection(index, header, skip, kept);
        if (kept)
            return rtr;
    }
    ResolveSection* handler = HandlerOf(header);
    if (!m_pObject || !handler)
    {
        if (m_pObject)
            TraceLogPrintf(GetResolveLogId(), "DRM '%s': section %u has type %u, which has no handler; skipped\n",
                           m_pObject->GetName(), index, unsigned(header.type));
        skip = true;
        return INVALID_RTRID;
    }
    if (IsTypeReload())
    {
        if (header.type != m_typeFilter)
        {
            skip = true;
            return INVALID_RTRID;
        }
        const int32 rtr = handler->StartResourceReload(header.id, header.versionID, header.dataSize, skip);
        if (rtr == INVALID_RTRID)
            skip = true;
        else
            Record(index, header, rtr);
        return rtr;
    }
    return StartWholeFileSection(index, header, skip);
}

int32 ResolveReceiver::StartWholeFileSection(uint32 index, const DRMSectionHeader& header, bool& skip)
{
    ResolveSection* handler = GetSectionHandler(header.type);
    const uint32 type = header.type;
    const int32 resident = handler->FindResource(header.id);
    if (resident != INVALID_RTRID && header.versionID != 0 &&
        (handler->GetResourceVersion(resident) != header.versionID || type == SECTION_SCRIPT ||
         type == SECTION_MATERIAL) &&
        (m_forceUpdate || handler->AcceptsResourceUpdate(header)))
    {
        if (!handler->SupportsResourceUpdates(header))
        {
            TraceLogPrintf(GetResolveLogId(),
                           "WARNING: Section %d does not support resource updates; version change ignored\n",
                           int(type));
            skip = true;
            return INVALID_RTRID;
        }
        if (!m_updateBegun[type])
        {
            handler->BeginResourceUpdates();
            m_updateBegun[type] = true;
        }
        TraceLogPrintf(GetResolveLogId(), "Detected version change; overwriting %d %d\n", int(type),
                       int(header.id));
        handler->UpdateResource(resident, header);
        bool ignored = false;
        handler->StartResource(m_pObject, header.id, header.GetResourceType(), header.versionID, header.dataSize,
                               ignored);
        skip = false;
        Record(index, header, resident);
        return resident;
    }
    bool alreadyResident = false;
    const int32 rtr = handler->StartResource(m_pObject, header.id, header.GetResourceType(), header.versionID,
                                             header.dataSize, alreadyResident);
    skip = alreadyResident || rtr == INVALID_RTRID;
    if (rtr != INVALID_RTRID)
        Record(index, header, rtr);
    // A shared resident resource gained a reference.
    if (alreadyResident && rtr != INVALID_RTRID && SECTION_IsUnique(type))
        SectionBatcher::ReportRefCount(type, header.id, handler->GetRefCount(rtr));
    return rtr;
}

void ResolveReceiver::Record(uint32 index, const DRMSectionHeader& header, int32 rtrID)
{
    if (!m_pReleaseRecord || m_slot >= m_pReleaseRecord->count)
        return;
    m_pReleaseRecord->Entries()[m_slot] = ResolveReleaseEntry{rtrID, header.type, 0, header.id};
    if (m_pObject && int32(index) == m_pObject->m_primarySection)
        m_pReleaseRecord->primaryEntry = int32(m_slot);
}

uint32 ResolveReceiver::HandleSectionData(uint32 index, int32 rtrID, const uint8* data, uint32 size, uint32 offset)
{
    ResolveSection* handler = HandlerOf(GetParser().GetSections()[index]);
    return handler ? handler->HandleResourceData(rtrID, data, size, offset) : size;
}

void ResolveReceiver::OnSectionLoaded(uint32 index, int32 rtrID, const DRMSectionHeader& header)
{
    KIV_UNUSED(index);
    if (ResolveSection* handler = HandlerOf(header))
    {
        handler->HandleResourceRelocated(rtrID, header);
        if (SECTION_IsUnique(header.type))
            SectionBatcher::ReportSection(header, handler->GetRefCount(rtrID));
    }
}

IRelocationTargets* ResolveReceiver::GetRelocationTargets()
{
    return &s_targets;
}
// --- archive path ---

int32 ResolveReceiver::StartArchiveSection(uint32 index, const DRMSectionHeader& header, bool& skip)
{
    // The entry holds no section data: everything comes through the section loader.
    skip = true;
    const DRMArchiveRecord* records = GetParser().GetArchiveRecords();
    if (!m_pObject || !m_pSectionLoader || !records)
        return INVALID_RTRID;
    const DRMArchiveRecord& record = records[index];
    if (const char* why = DadezSectionLoader::CheckRecord(header, record))
    {
        GetParser().Fail("section %u has a damaged archive record: %s", index, why);
        return INVALID_RTRID;
    }
    // Entered before the request: a parked section gets its rtrID later, in
    // OnSectionStarted, which finds its entry by type and id.
    Record(index, header, INVALID_RTRID);
    int32 rtr = INVALID_RTRID;
    m_pSectionLoader->LoadSection(&header, &record, &rtr, m_highPriority);
    if (rtr != INVALID_RTRID)
        Record(index, header, rtr);
    return rtr;
}

void ResolveReceiver::OnSectionStarted(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId,
                                       bool cancelled)
{
    KIV_UNUSED(extra);
    KIV_ASSERT_MSG(cancelled || rtrId != INVALID_RTRID, "rtrId != INVALID_RTRID");
    if (rtrId == INVALID_RTRID)
    {
        // A section that will not come (damaged in the archive, or its read
        // failed): the file does not load.
        if (cancelled)
            m_sectionFailed = true;
        return;
    }
    if (!m_pReleaseRecord || !info)
        return;
    ResolveReleaseEntry* entries = m_pReleaseRecord->Entries();
    for (uint32 i = 0; i < m_pReleaseRecord->count; ++i)
    {
        if (entries[i].rtrID == INVALID_RTRID && entries[i].sectionType == info->type && entries[i].id == info->id)
        {
            entries[i].rtrID = rtrId;
            return;
        }
    }
}

void ResolveReceiver::OnSectionLoaded(const SectionInfo* info, const DadezExtraInfo* extra, int32 rtrId)
{
    KIV_UNUSED(info);
    KIV_UNUSED(extra);
    KIV_UNUSED(rtrId);
}

const char* ResolveReceiver::GetName()
{
    return GetParser().GetName();
}

void ResolveReceiver::OnAllSectionsReady()
{
    if (!m_pObject)
        return;
    TraceLogPrintf(GetResolveLogId(), "DRM Loaded: %s\n", m_pObject->GetName());
    m_sectionsReady = true;
    // During the kick the entry's read is still going on: completion comes
    // with its end (OnStreamCompleted).
    if (m_streamDone && !m_inKick)
        CompleteArchive();
}

void ResolveReceiver::CloseBatch()
{
    if (!m_batchOpen)
        return;
    m_batchOpen = false;
    DadezLoadDump::End();
}

void ResolveReceiver::LetGoOfSectionLoader()
{
    if (m_pSectionLoader)
        m_pSectionLoader->SetOwner(nullptr);
    m_pSectionLoader = nullptr;
}
} // namespace kiv
