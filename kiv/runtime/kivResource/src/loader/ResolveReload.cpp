// Reloads after a specialisation-mask change: the same file read again under
// the new mask, keeping what both masks load.

#include "loader/ResolveReceiver.h"

#include "kivResource/DadezSectionFSLayer.h"

#include "kivResource/Resolve.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"

#include "loader/ResolveNames.h"
#include "loader/ResourceLog.h"

#include "kivSys/Alloc.h"

namespace kiv
{
void ResolveReceiver::SetReloadMode(ResolveReleaseRecord* oldRecord, uint32 oldMask)
{
    m_reloadMode = true;
    m_pOldRecord = oldRecord;
    m_oldMask = oldMask;
    m_oldScan = m_oldCursor = 0;
}

bool ResolveReceiver::IsOldLoadable(uint32 index) const
{
    const uint32 mask = GetParser().GetSections()[index].specMask;
    return (mask & m_oldMask) == m_oldMask;
}

void ResolveReceiver::ReleaseDroppedSections(DRMStreamParser& parser)
{
    if (!m_pOldRecord)
        return;
    const uint32 newMask = parser.GetSpecMask();
    uint32 cursor = 0;
    for (uint32 i = 0; i < parser.GetNumSections() && cursor < m_pOldRecord->count; ++i)
    {
        if (!IsOldLoadable(i))
            continue;
        ResolveReleaseEntry& entry = m_pOldRecord->Entries()[cursor++];
        if ((parser.GetSections()[i].specMask & newMask) == newMask)
            continue; // kept: StartKeptSection takes it over
        if (entry.rtrID != INVALID_RTRID && entry.sectionType != SECTION_EMPTY && entry.sectionType < NUM_SECTION_TYPES)
        {
            if (ResolveSection* handler = GetSectionHandler(entry.sectionType))
                handler->ReleaseResource(m_pObject, entry.rtrID);
        }
        entry = ResolveReleaseEntry{INVALID_RTRID, SECTION_EMPTY, 0, 0};
    }
}

int32 ResolveReceiver::StartKeptSection(uint32 index, const DRMSectionHeader& header, bool& skip, bool& kept)
{
    kept = false;
    while (m_oldScan < index)
    {
        if (IsOldLoadable(m_oldScan))
            ++m_oldCursor;
        ++m_oldScan;
    }
    m_oldScan = index + 1;
    if (!m_pOldRecord || m_oldCursor >= m_pOldRecord->count)
        return INVALID_RTRID;
    ResolveReleaseEntry& entry = m_pOldRecord->Entries()[m_oldCursor++];
    ResolveSection* handler = header.type < NUM_SECTION_TYPES ? GetSectionHandler(header.type) : nullptr;
    if (entry.rtrID == INVALID_RTRID || !handler)
        return INVALID_RTRID; // nothing was held: started as a new section
    if (entry.sectionType != header.type)
    {
        // The file changed on disk since it was loaded: start the section anew.
        KIV_ASSERT_MSG(false, "entry.sectionType == type && entry.rtrID != INVALID_RTRID");
        return INVALID_RTRID;
    }
    const int32 rtr = entry.rtrID;
    if (handler->SupportsResourceUpdates(header))
    {
        handler->UpdateResource(rtr, header);
        skip = false;
    }
    else
    {
        // A handler that cannot overwrite in place keeps the resource as it is.
        skip = true;
    }
    Record(index, header, rtr);
    entry = ResolveReleaseEntry{INVALID_RTRID, SECTION_EMPTY, 0, 0};
    kept = true;
    return rtr;
}

void ResolveReceiver::DropOldRecord()
{
    if (!m_pOldRecord)
        return;
    m_pOldRecord->ReleaseAll(m_pObject);
    ResolveReleaseRecord::Destroy(m_pOldRecord);
    m_pOldRecord = nullptr;
}

void ResolveReceiver::OnSectionsStarted(DRMStreamParser& parser)
{
    KIV_UNUSED(parser);
    // Everything the old record held is now kept, released or superseded.
    DropOldRecord();
    if (m_archivePath && m_pSectionLoader)
    {
        // Nothing more will be asked for; completion may come at once (every
        // section resident), but waits for the end of the entry's read.
        m_inKick = true;
        m_pSectionLoader->Finalize();
        m_inKick = false;
    }
}

namespace Resolve
{
void ReloadForSpecMaskChange(uint32 oldMask, uint32 newMask)
{
    if (oldMask == newMask || !IsInitialised())
        return;
    const uint32 changed = oldMask ^ newMask;
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        ResolveObject* o = it.value();
        KIV_ASSERT_MSG(o->IsLoaded(), "pObj->IsLoaded()");
        if (!o->IsLoaded() || o->HasFailed() || (changed & ~o->GetSpecMaskAnd()) == 0)
            continue;
        if (DadezSectionFSLayer::Get())
        {
            KIV_RESOLVE_REPORT("Reloading DRMs after a spec mask change is not supported from file dadez archive. "
                               "Skipping reload of %s\n",
                               o->GetName());
            continue;
        }
        TraceLogPrintf(GetResolveLogId(), "Reloading DRM %s\n", o->GetName());
        ResolveReceiver* receiver = KIV_NEW(ResolveReceiver, GetResolveMemTag(), o,
                                            ResolveReceiver::Callbacks{nullptr, nullptr, nullptr, nullptr}, nullptr,
                                            nullptr, false, uint32(NUM_SECTION_TYPES));
        if (!receiver)
            continue;
        receiver->SetReloadMode(ResolveInternal::TakeRecord(o), oldMask);
        ResolveInternal::SetReceiver(o, receiver);
        receiver->Issue(3);
    }
}
} // namespace Resolve
} // namespace kiv
