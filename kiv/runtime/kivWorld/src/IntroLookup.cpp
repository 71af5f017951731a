#include "kivWorld/IntroLookup.h"

#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Intro.h"
#include "kivObjects/MarkupManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/ObjectComponent.h"

#include "kivAnim/TransformComponent.h"
#include "kivResource/GameNotifier.h"

#include "kivResource/IdMap.h"
#include "kivResource/Resolve.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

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

namespace kiv
{
namespace
{
const WorldData* IntroWorldOf(const LevelData* level)
{
    return level ? level->worldData : nullptr;
}

uint32 PlacedRecordId(const PlacedRecord& r)
{
    uint32 id;
    std::memcpy(&id, reinterpret_cast<const uint8*>(&r) + 88, 4);
    return id;
}

PlacedRecord* PlacedRecordOf(const LevelData* level, uint32 uniqueId)
{
    const WorldData* w = IntroWorldOf(level);
    for (uint32 i = 0; w && w->placedRecords && i < w->numPlacedRecords; ++i)
        if (PlacedRecordId(w->placedRecords[i]) == uniqueId)
            return &w->placedRecords[i];
    return nullptr;
}
} // namespace

Intro* IntroFind::FindIntroBrutoForce(const LevelData* level, uint32 uniqueId)
{
    const WorldData* w = IntroWorldOf(level);
    for (uint32 i = 0; w && w->m_ppIntros && i < w->m_introCount; ++i)
        if (w->m_ppIntros[i] && w->m_ppIntros[i]->uniqueId == uniqueId)
            return w->m_ppIntros[i];
    return nullptr;
}

Intro* IntroFind::FindIntroInLevel(const LevelData* level, uint32 uniqueId)
{
    if (!level)
        return nullptr;
    StreamUnit* unit = StreamUnit::FindLoaded(level->unitId);
    KIV_ASSERT_MSG(unit, "pStreamUnit");
    KIV_ASSERT_MSG(!unit || unit->level == level, "pStreamUnit->level == level");
    Intro* found = unit && unit->level == level && unit->pSOA ? unit->pSOA->FindIntro(unit, uniqueId) : nullptr;
#if KIV_DEVELOPMENT
    KIV_ASSERT_MSG(!unit || unit->level != level || !unit->pSOA || found == FindIntroBrutoForce(level, uniqueId),
                   "ret == FindIntroBrutoForce(level, introUniqueID)");
#endif
    // A 144-byte placed record is no intro (intros are 240 bytes): it is
    // never answered here; FindIntroRecord finds those.
    return found;
}

Intro* IntroFind::FindIntroInUnit(int32 unitId, uint32 uniqueId)
{
    return FindIntroInLevel(StreamUnit::FindLevelData(unitId), uniqueId);
}

Intro* IntroFind::FindIntro(uint32 uniqueId, int32* unitId)
{
    if (unitId)
        *unitId = 0;
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* unit = StreamUnit::GetSlot(s);
        if (!unit->IsLoaded() || !unit->level)
            continue;
        if (Intro* intro = FindIntroInLevel(unit->level, uniqueId))
        {
            if (unitId)
                *unitId = unit->level->unitId;
            return intro;
        }
    }
    return nullptr;
}

Intro* IntroFind::FindIntroByObject(const LevelData* level, uint32 objectId, uint32 objectSubId)
{
    const WorldData* w = IntroWorldOf(level);
    for (uint32 i = 0; w && w->m_ppIntros && i < w->m_introCount; ++i)
    {
        Intro* intro = w->m_ppIntros[i];
        if (intro && intro->objectId == objectId && intro->objectSubId == objectSubId)
            return intro;
    }
    return nullptr;
}

PlacedRecord* IntroFind::FindIntroRecord(StreamUnit* unit, uint32 uniqueId)
{
    const LevelData* level = unit ? unit->level : nullptr;
    PlacedRecord* r = PlacedRecordOf(level, uniqueId);
    KIV_ASSERT_MSG(r || !level || FindIntroBrutoForce(level, uniqueId) == nullptr,
                   "FindIntroBrutoForce(pLevel, uniqueId) == 0");
    return r;
}

PlacedRecord* IntroFind::FindIntroRecordInUnit(int32 unitId, uint32 uniqueId)
{
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    return unit ? FindIntroRecord(unit, uniqueId) : nullptr;
}

PlacedRecord* IntroFind::FindIntroRecordInAnyUnit(uint32 uniqueId)
{
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* unit = StreamUnit::GetSlot(s);
        if (unit->IsLoaded())
            if (PlacedRecord* r = FindIntroRecord(unit, uniqueId))
                return r;
    }
    return nullptr;
}
} // namespace kiv

namespace kiv
{
namespace
{
const Intro* s_deletedIntro = nullptr;
TraceLog s_introEditLog("World", &g_defaultLog, TraceLog::kOn);
} // namespace

void IntroEdit::SetDeletedIntro(const Intro* intro)
{
    s_deletedIntro = intro;
}

void IntroEdit::IntroUpdate(uint32 updateKind, int32 unitId, uint32 dataType, uint32 changedField, Intro* intro)
{
    if (dataType != kDataTypeIntro || !intro || intro == s_deletedIntro)
        return;
    if (intro->objectId == 0)
    {
        TraceLogPrintf(s_introEditLog.GetIndex(), "ERROR: Invalid ObjectID. (Building the unit should fix this)\n");
        intro->flagsC = uint8(intro->flagsC | Intro::kC_BadObject);
        return;
    }
    if (intro->objectId > ObjectManager::GetNumObjects())
    {
        // An object added since the list was read. Reading the list again
        // here would free the names loaded objects point at: it is reported.
        TraceLogPrintf(s_introEditLog.GetIndex(), "Intro %u names object %u beyond the object list\n",
                       intro->uniqueId, uint32(intro->objectId));
        return;
    }
    if (changedField == kFieldRotation)
    {
        for (Instance* i = IntroInstances::FirstFromIntro(intro); i; i = IntroInstances::NextFromIntro(i, intro))
        {
            Instance::SetRotation(i, Vector3(intro->rotation[0], intro->rotation[1], intro->rotation[2], 0.0f));
            if (TransformComponent* tc = i->GetTransformComponent())
                tc->m_moved = true;
            IGameNotifier::GetInstance()->OnIntroEdited(uint32(uintptr_t(i)), uint32(uintptr_t(intro)));
        }
    }
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    if (updateKind == kUpdateRefile && (changedField == kFieldStreamLayer || changedField == kFieldUniqueId) && unit)
        StreamUnitSOA::Rebuild(unit);
    if (unit)
    {
        const Vector3 t = unit->HasTranslation() ? unit->GetTranslation() : Vector3();
        if (changedField == kFieldPosition)
        {
            intro->position[0] += t.x;
            intro->position[1] += t.y;
            intro->position[2] += t.z;
            const Vector3 at(intro->position[0], intro->position[1], intro->position[2], 0.0f);
            for (Instance* i = IntroInstances::FirstFromIntro(intro); i; i = IntroInstances::NextFromIntro(i, intro))
            {
                Instance::SetPosition(i, at);
                IGameNotifier::GetInstance()->OnIntroEditedAfter(uint32(uintptr_t(i)), uint32(uintptr_t(intro)));
            }
        }
        else if (changedField == kFieldSecondPoint)
        {
            intro->secondPoint[0] += t.x;
            intro->secondPoint[1] += t.y;
            intro->secondPoint[2] += t.z;
        }
    }
    for (Instance* i = IntroInstances::FirstFromIntro(intro); i; i = IntroInstances::NextFromIntro(i, intro))
        if (Instance::IsObjectFamily(i, kFamilyMarkup))
            IMarkupManager::Get()->RefreshInstance(i);
}
} // namespace kiv
