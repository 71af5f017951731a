// The section batcher's services for the PC tool: resources the tool creates
// and the consistency dump that lets the tool compare its resource list with
// what the game holds.

#include "kivResource/SectionBatcher.h"

#include "kivResource/ResolveObject.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/ResourceModule.h"

#include "loader/ResolveNames.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GUIComm.h"

#include <cstring>

namespace kiv
{
namespace
{
enum ConsistencyPhase
{
    kPhaseStart = 1,
    kPhaseItems = 2,
    kPhaseEnd = 3,
};

struct ConsistencyItem
{
    uint32 id;
    uint16 refCount;
    uint16 sectionType;
};
static_assert(sizeof(ConsistencyItem) == 8, "consistency dump item layout");
} // namespace

bool SectionBatcher::RegisterToolResource(uint32 sectionType, uint32 id, uint32 resourceType, uint16 version,
                                          uint32 size, bool replace, bool hasDebugData)
{
    ResolveSection* handler = sectionType < NUM_SECTION_TYPES ? GetSectionHandler(sectionType) : nullptr;
    if (!handler)
        return false;
    const bool ok = replace ? handler->ReplaceToolResource(id, resourceType, version, size, 0, 0)
                            : handler->CreateToolResource(id, resourceType, version, size, 0, 0);
    if (!ok)
        return false;
    const uint32 refCount = handler->GetRefCountById(id);
    KIV_ASSERT_MSG(refCount, "refCount");
    Add(MakeEntry(size, sectionType, refCount, version, hasDebugData ? 3u : 2u, id));
    return true;
}

void SectionBatcher::SendConsistencyDump()
{
    GUIComm* link = GUIComm::GetConnected();
    if (!link)
        return;
    ConsistencyItem* items = static_cast<ConsistencyItem*>(KIV_ALLOC(
        Alloc::GetDefaultAllocator(), sizeof(ConsistencyItem) * kMaxConsistencyItems, GetResolveMemTag()));
    if (!items)
    {
        KIV_ASSERT_MSG(false, "Out of memory for the resource consistency dump");
        return;
    }
    link->SendMessage(uint16(kMessageConsistency), kPhaseStart, 0, nullptr);

    uint32 numItems = 0;
    ResolveNameTable& table = GetResolveNameTable();
    for (auto it = table.begin(); it != table.end(); ++it)
    {
        const ResolveReleaseRecord* record = it.value()->GetReleaseRecord();
        if (!record)
            continue; // still loading: it holds nothing yet
        const ResolveReleaseEntry* entries = record->Entries();
        for (uint32 i = 0; i < record->count; ++i)
        {
            const ResolveReleaseEntry& e = entries[i];
            if (e.sectionType == SECTION_EMPTY || e.sectionType >= NUM_SECTION_TYPES || e.rtrID == INVALID_RTRID)
                continue;
            ResolveSection* handler = GetSectionHandler(e.sectionType);
            if (!handler)
                continue;
            const uint32 refCount = handler->GetRefCount(e.rtrID);
            items[numItems].id = e.id;
            items[numItems].refCount = uint16(refCount > 0xFFFF ? 0xFFFF : refCount);
            items[numItems].sectionType = e.sectionType;
            if (++numItems == kMaxConsistencyItems)
            {
                link->SendMessage(uint16(kMessageConsistency), kPhaseItems,
                                  uint16(numItems * sizeof(ConsistencyItem)), items);
                numItems = 0;
            }
        }
    }
    if (numItems)
        link->SendMessage(uint16(kMessageConsistency), kPhaseItems, uint16(numItems * sizeof(ConsistencyItem)),
                          items);
    link->SendMessage(uint16(kMessageConsistency), kPhaseEnd, 0, nullptr);
    KIV_FREE(Alloc::GetDefaultAllocator(), items);
}
} // namespace kiv
