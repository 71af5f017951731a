#include "kivWorld/SavedIntroQueue.h"

#include "kivWorld/WorkBudget.h"

#include "kivObjects/Intro.h"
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
} // namespace

void SavedIntroQueue::SetBirthFunction(SavedBirth birth)
{
    s_birth = birth;
}

bool SavedIntroQueue::Queue(uint32 id, uint32 kind, int32 unitId, Intro* intro)
{
    if (IsQueued(id))
        return false;
    SavedEntries().push_back({id, kind, unitId, intro});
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
    while (!list.empty())
    {
        if (budget.IsSpent())
            return true;
        const Entry e = list[0];
        list.erase(list.begin());
        if (e.intro)
            e.intro->flagsC &= uint8(~Intro::kC_Queued);
        if (s_birth)
            s_birth(e);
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
            if (list[i].intro)
                list[i].intro->flagsC &= uint8(~Intro::kC_Queued);
            list.erase(list.begin() + i);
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
            if (list[i].intro)
                list[i].intro->flagsC &= uint8(~Intro::kC_Queued);
            list.erase(list.begin() + i);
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
    for (const Entry& e : SavedEntries())
        if (e.intro)
            e.intro->flagsC &= uint8(~Intro::kC_Queued);
    SavedEntries().clear();
}
} // namespace kiv
