#include "kivWorld/SavedIntroQueue.h"

#include "kivWorld/WorkBudget.h"

#include "kivObjects/Intro.h"
#include "kivObjects/ObjectManager.h"
#include "kivSys/Array.h"

namespace kiv
{
namespace
{
Array<SavedIntroQueue::Entry>& SavedEntries()
{
    static Array<SavedIntroQueue::Entry> s_entries;
    return s_entries;
}
SavedIntroQueue::SavedBirth s_birth = nullptr;

// An entry leaves the queue: its intro is free to queue again and the object
// load it asked for is given back.
void LetGo(const SavedIntroQueue::Entry& e)
{
    if (e.intro)
        e.intro->flagsC &= uint8(~Intro::kC_Queued);
    if (e.heldObjectId)
        ObjectManager::ReleaseObject(e.heldObjectId);
}
} // namespace

void SavedIntroQueue::SetBirthFunction(SavedBirth birth)
{
    s_birth = birth;
}

bool SavedIntroQueue::Queue(uint32 id, uint32 kind, int32 unitId, Intro* intro)
{
    if (IsQueued(id))
        return false;
    SavedEntries().push_back({id, kind, unitId, intro, 0});
    if (intro)
        intro->flagsC |= Intro::kC_Queued;
    return true;
}

bool SavedIntroQueue::IsQueued(uint32 id)
{
    for (const Entry& e : SavedEntries())
        if (e.introUniqueId == id)
            return true;
    return false;
}

bool SavedIntroQueue::Process(const WorkBudget& budget)
{
    Array<Entry>& list = SavedEntries();
    for (uint32 i = 0; i < list.size();)
    {
        if (budget.IsSpent())
            return true;
        Entry e = list[i];
        const bool done = !s_birth || s_birth(e);
        // The birth may have changed the list: the entry is found again by id.
        uint32 at = list.size();
        for (uint32 k = 0; k < list.size(); ++k)
            if (list[k].introUniqueId == e.introUniqueId)
                at = k;
        if (!done)
        {
            if (at < list.size())
                list[at].heldObjectId = e.heldObjectId;
            else if (e.heldObjectId)
                ObjectManager::ReleaseObject(e.heldObjectId);
            ++i;
            continue;
        }
        if (at < list.size())
            list.erase(list.begin() + at);
        LetGo(e);
    }
    return false;
}

void SavedIntroQueue::RemoveUnit(int32 unitId)
{
    Array<Entry>& list = SavedEntries();
    for (uint32 i = 0; i < list.size();)
    {
        if (list[i].unitId == unitId)
        {
            const Entry e = list[i];
            list.erase(list.begin() + i);
            LetGo(e);
        }
        else
            ++i;
    }
}

void SavedIntroQueue::Remove(uint32 id)
{
    Array<Entry>& list = SavedEntries();
    for (uint32 i = 0; i < list.size(); ++i)
    {
        if (list[i].introUniqueId == id)
        {
            const Entry e = list[i];
            list.erase(list.begin() + i);
            LetGo(e);
            return;
        }
    }
}

bool SavedIntroQueue::UnitPending(int32 unitId)
{
    for (const Entry& e : SavedEntries())
        if (e.unitId == unitId)
            return true;
    return false;
}

uint32 SavedIntroQueue::GetCount()
{
    return SavedEntries().size();
}

void SavedIntroQueue::Clear()
{
    Array<Entry>& list = SavedEntries();
    while (!list.empty())
    {
        const Entry e = list.back();
        list.pop_back();
        LetGo(e);
    }
}
} // namespace kiv
