// The section loader's per-update pump: resumes parked sections, turns the
// request queues into batched archive reads, and relocates finished sections.

#include "kivResource/DadezSectionLoader.h"

#include "jobs/DadezSectionInternal.h"
#include "jobs/HandlerRelocationTargets.h"
#include "loader/ResourceLog.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/Relocation.h"
#include "kivResource/SectionBatch.h"
#include "kivSys/Alloc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kiv
{
using namespace dadez;

namespace
{
// Archive order: part, then additional-content index, then offset.
bool ReadsBefore(const SectionEntry* a, const SectionEntry* b)
{
    if (a->GetArchiveIndex() != b->GetArchiveIndex())
        return a->GetArchiveIndex() < b->GetArchiveIndex();
    if (a->GetDLCIndex() != b->GetDLCIndex())
        return a->GetDLCIndex() < b->GetDLCIndex();
    return a->GetOffset() < b->GetOffset();
}

// Sorts the entries of the first `count` slots; markers keep their slots.
void SortSlots(Array<SectionEntry*>& items, uint32 count)
{
    uint32 start = 0;
    while (start < count)
    {
        uint32 end = start;
        while (end < count && items[end])
            ++end;
        std::stable_sort(items.begin() + start, items.begin() + end, ReadsBefore);
        start = end + 1;
    }
}

class SectionTableTargets : public HandlerRelocationTargets, public IExternalSectionLookup
{
public:
    bool FindSection(uint32 uniqueId, uint32& type, int32& rtrID) override
    {
        const SectionEntry* entry = DadezSectionLoader::FindEntry(uniqueId);
        if (!entry || !entry->initialised)
            return false;
        type = entry->info.type;
        rtrID = entry->rtrId;
        return true;
    }
};
} // namespace

void DadezSectionLoader::Update()
{
    State& s = GetState();
    ++s.updateCounter;
    if (!s.paused && (s.resumeCountdown == 0 || --s.resumeCountdown == 0))
        ResumePausedSections();
    IssueBatches(s.requestQueue[1].items, s.requestQueue[1].items.size(), true);
    if (s.liveBatches < kMaxLiveBatches)
    {
        Array<SectionEntry*>& low = s.requestQueue[0].items;
        uint32 count = low.size();
        if (!s.pausedQueue[0].items.empty())
        {
            // Only what came before the last unpause: the parked sections go first.
            for (uint32 i = 0; i < low.size(); ++i)
                if (!low[i])
                {
                    count = i;
                    break;
                }
        }
        IssueBatches(low, count, false);
    }
}

void DadezSectionLoader::IssueBatches(Array<SectionEntry*>& queue, uint32 count, bool highPriority)
{
    KIV_ASSERT_MSG(count <= queue.size(), "num <= queue.size()");
    if (count > queue.size())
        count = queue.size();
    if (count == 0)
        return;
    State& s = GetState();
    Queue& owner = highPriority ? s.requestQueue[1] : s.requestQueue[0];
    if (&owner.items == &queue && owner.needsSorting)
    {
        SortSlots(queue, count);
        owner.needsSorting = false;
    }
    SectionBatch* batch = KIV_NEW(SectionBatch, InstanceTag());
    if (!batch)
        return;
    // Batches are started only after the walked slots have left the queue: a
    // start may notify listeners at once (empty sections, a refused read), and
    // what they request or release must not reshuffle slots being walked.
    Array<SectionBatch*> ready(QueueTag());
    int64 pendingBytes = 0;
    uint32 walked = 0;
    for (; walked < count; ++walked)
    {
        SectionEntry* entry = queue[walked];
        if (!entry)
            continue;
        if (const SectionEntry* last = batch->GetLast())
        {
            const int64 gap = int64(entry->GetOffset()) - (int64(last->GetOffset()) + last->extraInfo.compressedSize);
            const bool split = entry->GetArchiveIndex() != last->GetArchiveIndex() ||
                               entry->GetDLCIndex() != last->GetDLCIndex() || gap > kMaxBatchGap || gap < 0;
            if (split)
            {
                if (!highPriority &&
                    (s.liveBatches >= kMaxLiveBatches ||
                     int64(batch->GetReadSize()) + pendingBytes + s.bytesInFlight >= int64(kMaxBytesInFlight)))
                    break;
                pendingBytes += batch->GetReadSize();
                SectionBatch* next = ready.push_back(batch) ? KIV_NEW(SectionBatch, InstanceTag()) : nullptr;
                if (!next)
                    break;
                batch = next;
            }
        }
        KIV_ASSERT_MSG(entry->state == kSectionStateQueued, "pEntry->state == kSectionStateQueued");
        if (!batch->AddSection(entry))
            break;
        entry->state = kSectionStateBatched;
        entry->pBatch = batch;
    }
    queue.erase(queue.begin(), queue.begin() + walked);
    if (ready.empty() || ready.back() != batch)
        ready.push_back(batch);
    for (SectionBatch* b : ready)
        b->Start(highPriority);
}

bool DadezSectionLoader::ApplyRelocations(const uint8* table, uint32 size, const SectionInfo* info, int32 rtrId)
{
    if (!KIV_VERIFY(table && info))
        return false;
    static SectionTableTargets s_targets;
    char name[64];
    std::snprintf(name, sizeof(name), "section type %u id %u", unsigned(info->type), unsigned(info->id));
    // A table that does not fit its counts is applied nowhere: the section's
    // pointers stay file offsets. Entries that find nothing are the section's
    // own business (written as "none" and reported).
    bool fits = size >= sizeof(DRMRelocationHeader);
    if (fits)
    {
        DRMRelocationHeader counts;
        std::memcpy(&counts, table, sizeof(counts));
        fits = DRMRelocationTableSize(counts) == size;
    }
    ApplySectionRelocations(*info, rtrId, name, &s_targets, &s_targets, table, size);
    return fits;
}
} // namespace kiv
