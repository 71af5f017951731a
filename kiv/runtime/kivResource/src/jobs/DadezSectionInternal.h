#pragma once
// The section loader's module state, shared by its source files.

#include "kivResource/DadezSectionLoader.h"
#include "kivResource/ResolveSection.h"
#include "kivSys/HashMap.h"

namespace kiv
{
namespace dadez
{
typedef DadezSectionLoader::SectionEntry SectionEntry;

struct Queue
{
    Array<SectionEntry*> items;  // null slots are markers (low-priority queues only)
    bool needsSorting = false;

    void Append(SectionEntry* entry)
    {
        items.push_back(entry);
        needsSorting = true;
    }
    // Removes `entry` (last element into its slot); false when absent.
    bool Remove(SectionEntry* entry);
};

struct State
{
    HashMap<uint32, SectionEntry*> sections;
    Queue requestQueue[2];  // [1] high priority
    Queue pausedQueue[2];
    Queue readyQueue;
    bool paused = false;
    int32 resumeCountdown = 0;
    uint32 updateCounter = 0;
    int32 liveBatches = 0;
    int64 bytesInFlight = 0; // reads reach 4 GiB: no 32-bit sum of them is safe
    int32 notifyDepth = 0;                       // listener calls in progress
    Array<DadezSectionLoader*> deferredDeletes;  // loaders destroyed during them

    State();
};

State& GetState();

uint32 InstanceTag();
uint32 DatabaseTag();
uint32 RelocationTag();
uint32 QueueTag();
uint32 ListenerTag();

// The handler of a section type (null for a bad type or a missing handler).
ResolveSection* Handler(uint32 type);
// Asserts "m_magic == kMagic"; false for an invalid listener.
bool CheckListener(IDadezSectionLoadListener* listener);
// Finds or creates the entry of `uniqueId` (null when out of memory).
SectionEntry* FindOrCreate(uint32 uniqueId);
void EraseEntry(SectionEntry* entry);
// Brackets listener calls: loaders destroyed inside are deleted at the end.
void BeginNotify();
void EndNotify();
// The request or paused queue of `entry`'s priority.
inline Queue& RequestQueue(const SectionEntry* entry) { return GetState().requestQueue[entry->highPriority ? 1 : 0]; }
inline Queue& PausedQueue(const SectionEntry* entry) { return GetState().pausedQueue[entry->highPriority ? 1 : 0]; }
// A section whose load cannot go on (damaged record): cancelled at its handler,
// taken out of every queue and table place; listeners are told it started
// cancelled. The entry stays in the table, in kSectionStateInit, until released.
void FailSection(SectionEntry* entry, const char* why);
// Runs the resume of parked sections (the update's step 2).
void ResumePausedSections();
} // namespace dadez
} // namespace kiv
