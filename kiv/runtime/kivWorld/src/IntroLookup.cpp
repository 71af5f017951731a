#include "kivWorld/IntroLookup.h"


#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Intro.h"
#include "kivObjects/Object.h"

#include "kivResource/IdMap.h"
#include "kivResource/Resolve.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>

namespace kiv
{
namespace
{
IdMap* s_unitList;
IdMap* s_introList;
char s_idListDirectory[260];
bool s_idListDirectorySet;

// The map of `name`, loaded on first use; null when it cannot be made.
IdMap* LoadIdList(IdMap*& map, const char* name)
{
    if (map)
        return map;
    map = IdMap::Create();
    if (!map)
        return nullptr;
    char path[300];
    const char* dir = s_idListDirectorySet ? s_idListDirectory : Resolve::GetRoot();
    std::snprintf(path, sizeof(path), "%s%s", dir ? dir : "", name);
    map->Load(path);
    return map;
}
} // namespace

Instance* IntroInstances::FirstFromIntro(const Intro* intro)
{
    return NextFromIntro(nullptr, intro);
}

Instance* IntroInstances::NextFromIntro(Instance* previous, const Intro* intro)
{
    InstanceManager& im = InstanceManager::Get();
    for (Instance* i = previous ? im.GetNext(previous) : im.GetFirst(); i; i = im.GetNext(i))
    {
        const IntroComponent* ic = i->GetIntroComponent();
        if (ic && ic->m_intro == intro)
            return i->IsBeingRemoved() ? nullptr : i;
    }
    return nullptr;
}

void EventCommon::SetIdListDirectory(const char* directory)
{
    std::snprintf(s_idListDirectory, sizeof(s_idListDirectory), "%s", directory ? directory : "");
    s_idListDirectorySet = directory != nullptr;
}

void EventCommon::GetUnitName(uint32 unitId, char* out, uint32 capacity)
{
    if (!out || capacity == 0)
        return;
    out[0] = 0;
    if (IdMap* map = LoadIdList(s_unitList, "unitlist.ids"))
        map->GetText(out, capacity, unitId, false);
}

bool EventCommon::GetIntroName(uint32 uniqueId, char* out, uint32 capacity)
{
    if (!out || capacity == 0)
        return false;
    out[0] = 0;
    if (IdMap* map = LoadIdList(s_introList, "introlst.ids"))
        map->GetText(out, capacity, uniqueId, false);
    if (out[0])
        return true;
    const Instance* instance = InstanceManager::Get().FindByIntroUniqueID(uniqueId);
    std::snprintf(out, capacity, "%s", instance ? objdata::NameOf(instance->object) : "NotFound");
    return true;
}

void EventCommon::FreeIdLists()
{
    if (s_unitList)
        IdMap::Destroy(s_unitList);
    if (s_introList)
        IdMap::Destroy(s_introList);
    s_unitList = s_introList = nullptr;
}
} // namespace kiv
