#include "kivWorld/InstanceMaster.h"

#include "kivWorld/MiniInstance.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/CrossReference.h"
#include "kivWorld/InstanceSave.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/SavedIntroQueue.h"
#include "kivWorld/Signal.h"
#include "kivWorld/StreamComponentOps.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceState.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/SaveStream.h"
#include "kivObjects/StreamComponent.h"
#include "kivResource/ObjectTrackerRegistry.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
Option<bool>& MasterOption()
{
    return WorldOptions::UseMasterInstanceFunctions();
}

TraceLog& BirthLog()
{
    static TraceLog s_log("InstanceBirth", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

// What a save block says about the instance it holds.
struct SavedState
{
    uint32 kind = 0;
    uint32 introUniqueId = 0;
    uint32 objectId = 0;
    int32 currentUnit = -1;
    int32 homeUnit = -1;
    bool hasPosition = false;
    bool hasRotation = false;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    const uint8* extra = nullptr;
    uint32 extraSize = 0;
    const uint8* components = nullptr;
    uint32 componentSize = 0;
};

// Reads a kind 4 or 5 block; false for another kind or sizes beyond the block.
bool ReadSavedState(const SavedBlock* block, SavedState& s)
{
    if (!block)
        return false;
    const uint8* p = reinterpret_cast<const uint8*>(block);
    const uint32 size = block->GetSize();
    s.kind = block->GetKind();
    if (s.kind == SAVED_ID_INSTANCE && size >= sizeof(SavedInstanceBlock))
    {
        const SavedInstanceBlock* b = reinterpret_cast<const SavedInstanceBlock*>(block);
        s.introUniqueId = b->introUniqueId;
        s.objectId = b->objectId;
        s.currentUnit = int32(b->currentUnit);
        s.homeUnit = int32(b->homeUnit);
        s.hasPosition = s.hasRotation = true;
        std::memcpy(s.position, b->position, 12);
        std::memcpy(s.rotation, b->rotation, 12);
        s.extra = p + sizeof(SavedInstanceBlock);
    }
    else if (s.kind == SAVED_ID_INSTANCE_WITH_INTRO && size >= sizeof(SavedIntroInstanceBlock))
    {
        const SavedIntroInstanceBlock* b = reinterpret_cast<const SavedIntroInstanceBlock*>(block);
        s.introUniqueId = b->introUniqueId;
        s.currentUnit = s.homeUnit = int32(b->homeUnit);
        s.hasPosition = b->hasPosition != 0;
        s.hasRotation = b->hasRotation != 0;
        const uint8* v = p + sizeof(SavedIntroInstanceBlock);
        if (uint64(b->GetVariableOffset()) > size)
            return false;
        if (s.hasPosition)
        {
            std::memcpy(s.position, v, 12);
            v += 12;
        }
        if (s.hasRotation)
        {
            std::memcpy(s.rotation, v, 12);
            v += 12;
        }
        s.extra = v;
    }
    else
        return false;
    std::memcpy(&s.extraSize, p + 8, 4);
    std::memcpy(&s.componentSize, p + 12, 4);
    const uint64 used = uint64(s.extra - p) + s.extraSize + s.componentSize;
    if (used > size)
        return false;
    s.components = s.extra + s.extraSize;
    return true;
}

void RestoreSavedState(Instance* instance, const SavedState& s)
{
    if (s.extraSize)
    {
        SaveInfo::ScratchRecord* record = SaveInfo::ReserveScratch(s.extraSize, s.extra);
        if (record)
            Instance::Post(instance, Instance::kMsgControlSaveData, uint32(uintptr_t(record)));
    }
    if (s.componentSize)
    {
        SaveReader reader(s.components, s.componentSize);
        if (!InstanceState::Restore(instance, reader))
            TraceLogPrintf(BirthLog().GetIndex(), "Saved state of %s stopped at a part it does not have\n",
                           instance->GetName());
    }
}

Vector3 ToVector(const float* v)
{
    return Vector3(v[0], v[1], v[2], 0.0f);
}

void FinishBirth(Instance* instance, int32 unitId, int32 introUnitId)
{
    SetStreamUnitAndIntroUnit(instance, unitId, introUnitId);
    ApplyStreamFlagRules(instance);
    CrossReferenceHelper::ResolveCrossReferences(instance);
}

Object* LoadedObject(uint32 objectId)
{
    ObjectTrackerRegistry* registry = ObjectTrackerRegistry::Get();
    ObjectTracker* tracker = registry && objectId ? registry->TryGetObjectTracker(objectId) : nullptr;
    return tracker && tracker->objectStatus == OBJECTTRACKER_LOADED ? static_cast<Object*>(tracker->object) : nullptr;
}

Instance* IntroduceForIntroManager(Intro* intro, uint32 unitId)
{
    return InstanceMaster::IntroduceInstance(intro, int32(unitId), false);
}

bool BirthFromQueue(SavedIntroQueue::Entry& e)
{
    SaveInfo* info = SaveInfo::GetWorking();
    StreamUnit* unit = StreamUnit::FindLoaded(e.unitId);
    if (!info || !unit)
        return true;
    SavedBlock* block = e.blockKind == SAVED_ID_INSTANCE_WITH_INTRO ? info->FindIntroInstanceBlock(e.introUniqueId)
                                                                   : info->FindInstanceBlock(e.introUniqueId);
    if (!block || block->GetKind() != e.blockKind)
        return true;
    // The entry waits until its object is in: a unit that comes back asks for
    // its objects again, and they may still be on their way. The load is
    // asked for once; the queue gives the reference back.
    uint32 objectId = e.intro ? e.intro->objectId : 0;
    if (e.blockKind == SAVED_ID_INSTANCE)
        std::memcpy(&objectId, reinterpret_cast<const uint8*>(block) + 20, 4);
    if (objectId && !LoadedObject(objectId))
    {
        if (!e.heldObjectId)
        {
            e.heldObjectId = objectId;
            ObjectManager::RequestObjectLoad(objectId);
        }
        return false;
    }
    InstanceMaster::IntroduceSavedInstance(block, unit, e.intro);
    return true;
}
} // namespace

bool InstanceMaster::IsEnabled()
{
    return MasterOption().Get();
}

void InstanceMaster::SetEnabled(bool on)
{
    MasterOption().Set(on);
}

Instance* InstanceMaster::BirthInstance(InstanceBirthParams& params)
{
    const int log = BirthLog().GetIndex();
    SaveInfo* info = SaveInfo::GetWorking();
    SavedState saved;
    const SavedBlock* savedBlock = params.savedIntro ? params.savedIntro : params.savedInstance;
    if (savedBlock && !ReadSavedState(savedBlock, saved))
    {
        TraceLogPrintf(log, "Instance::BirthInstance Error: the saved block does not read.\n");
        return nullptr;
    }

    // The intro and its data.
    Intro* intro = params.intro;
    if (!intro && savedBlock)
    {
        KIV_ASSERT_MSG(params.streamUnit, "Instance error: Restoring instance from intro requires a stream unit");
        StreamUnit* unit = params.streamUnit ? params.streamUnit : StreamUnit::FindLoaded(saved.homeUnit);
        if (unit && unit->pSOA)
            intro = unit->pSOA->FindIntro(unit, saved.introUniqueId);
    }
    if (!intro && params.instance)
        if (const IntroComponent* ic = params.instance->GetIntroComponent())
            intro = ic->m_intro;
    const void* introData = params.introData;
    if (!introData && params.instance)
        if (const IntroComponent* ic = params.instance->GetIntroComponent())
            introData = ic->m_dataBlock;
    if (!introData && intro)
        introData = intro->dataBlock;

    // An intro that already lives, is saved or is dead is not introduced again.
    if (params.intro && !savedBlock && !(params.flags & InstanceBirthParams::kAllowReintroduce))
    {
        const uint32 id = params.intro->uniqueId;
        if (InstanceManager::Get().FindByIntroUniqueID(id) || (info && (info->FindInstanceBlock(id) || info->IsDead(id))))
        {
            TraceLogPrintf(log, "Instance::BirthInstance Error: Intro has already been introduced.\n");
            params.intro->SetIntroduced();
            return nullptr;
        }
    }

    // The object.
    Object* object = params.object;
    if (!object)
    {
        const uint32 id = savedBlock && saved.objectId ? saved.objectId : intro ? intro->objectId : 0;
        if (id == 0)
        {
            TraceLogPrintf(log, "Intance::BirthInstance Error: No object specified - you really need one.\n");
            return nullptr;
        }
        object = LoadedObject(id);
        if (!object)
        {
            TraceLogPrintf(log, "Instance::BirthInstance Error: Object not found for intro.\n");
            return nullptr;
        }
    }
    const uint32 f2 = objdata::Flags2Of(object);
    if (f2 & objdata::kF2ModelViewOnly)
    {
        TraceLogPrintf(log, "Instance::BirthInstance Error: Attempted to introduce modelview only object %s\n",
                       objdata::NameOf(object));
        if (intro)
            intro->SetIntroduced();
        return nullptr;
    }
    if (f2 & objdata::kF2Faulty)
    {
        TraceLogPrintf(log, "Instance::BirthInstance Error: Object %s marked as faulty\n", objdata::NameOf(object));
        if (intro)
            intro->SetIntroduced();
        return nullptr;
    }

    // The units.
    int32 unitId, introUnitId;
    if (savedBlock)
    {
        unitId = saved.currentUnit;
        introUnitId = saved.homeUnit;
    }
    else if (params.instance && params.instance->GetStreamComponent())
        unitId = introUnitId = params.instance->GetStreamComponent()->m_currentUnit;
    else
    {
        // Unit 0 is the unit list's first unit: any id from 0 up names a unit.
        if (params.streamUnitID < 0)
        {
            TraceLogPrintf(log, "Instance::BirthInstance Error: no stream unit id specified.\n");
            return nullptr;
        }
        unitId = params.streamUnitID;
        introUnitId = params.introStreamUnitID >= 0 ? params.introStreamUnitID : params.streamUnitID;
    }

    // The unique id.
    uint32 uniqueId = params.introUniqueID > 0 ? uint32(params.introUniqueID) : 0;
    if (!uniqueId && savedBlock)
        uniqueId = saved.introUniqueId;
    if (!uniqueId && intro && !params.instance)
        uniqueId = intro->uniqueId;
    if (!uniqueId)
        uniqueId = InstanceManager::Get().TakeUniqueId();

    // The transform.
    Vector3 position, rotation;
    bool placed = true;
    if (params.position && params.rotation)
    {
        position = *params.position;
        rotation = *params.rotation;
    }
    else if (savedBlock)
    {
        StreamUnit* unit = params.streamUnit ? params.streamUnit : StreamUnit::FindLoaded(saved.currentUnit);
        KIV_ASSERT_MSG(unit, "Instance error: Restoring from saved intro requires a stream unit");
        float origin[3];
        GetLevelOrigin(unit ? unit->level : nullptr, origin);
        position = saved.hasPosition ? Vector3(saved.position[0] + origin[0], saved.position[1] + origin[1],
                                               saved.position[2] + origin[2], 0.0f)
                   : intro        ? Vector3(intro->position[0], intro->position[1], intro->position[2], 0.0f)
                                  : Vector3();
        rotation = saved.hasRotation ? ToVector(saved.rotation) : intro ? ToVector(intro->rotation) : Vector3();
    }
    else if (params.instance)
    {
        position = params.instance->position;
        rotation = params.instance->rotation;
    }
    else if (intro)
    {
        position = ToVector(intro->position);
        rotation = ToVector(intro->rotation);
    }
    else
    {
        placed = false;
        TraceLogPrintf(log, "Instance::BirthInstance Warning: Missing position/rotation info, defaulting to origin\n");
    }
    KIV_UNUSED(placed);

    // The instance, through the component system's construction.
    Instance* instance = nullptr;
    if (intro && !params.instance && object == LoadedObject(intro->objectId) && uniqueId == intro->uniqueId)
        instance = ComponentObjectSys::IntroduceInstance(intro, &position, &rotation, true, params.netBirthParams);
    else
        instance = ComponentObjectSys::BirthInstance(params.instance, object, unitId, &position, &rotation, uniqueId,
                                                     introData, true, params.netBirthParams);
    if (!instance)
    {
        TraceLogPrintf(log, "Instance::BirthInstance Error: While birthing %s, ran out of instances\n",
                       objdata::NameOf(object));
        return nullptr;
    }
    if (savedBlock)
        RestoreSavedState(instance, saved);
    FinishBirth(instance, unitId, introUnitId);
    return instance;
}

Instance* InstanceMaster::IntroduceInstance(Intro* intro, int32 unitId, bool allowReintroduce)
{
    // Intros and objects flagged as mini take the short path.
    if (intro && MiniInstance::WantsMini(LoadedObject(intro->objectId), intro))
    {
        if (!allowReintroduce && InstanceManager::Get().FindByIntroUniqueID(intro->uniqueId))
        {
            intro->SetIntroduced();
            return nullptr;
        }
        return MiniInstance::BirthFromIntro(unitId, intro);
    }
    if (IsEnabled())
    {
        InstanceBirthParams params;
        params.intro = intro;
        params.streamUnitID = unitId;
        if (allowReintroduce)
            params.flags |= InstanceBirthParams::kAllowReintroduce;
        return BirthInstance(params);
    }
    SaveInfo* info = SaveInfo::GetWorking();
    if (intro && info && info->IsDead(intro->uniqueId))
    {
        intro->SetIntroduced();
        return nullptr;
    }
    Instance* instance = Instance::BirthFromIntro(intro, unitId, allowReintroduce, nullptr);
    if (instance)
        FinishBirth(instance, unitId, unitId);
    return instance;
}

Instance* InstanceMaster::BirthObject(Instance* owner, Object* object, int32 unitId, const Vector3& position,
                                      const Vector3& rotation, const void* introData)
{
    if (IsEnabled())
    {
        InstanceBirthParams params;
        params.instance = owner;
        params.object = object;
        params.streamUnitID = unitId;
        params.position = &position;
        params.rotation = &rotation;
        params.introData = introData;
        params.flags |= InstanceBirthParams::kBirthedObject;
        return BirthInstance(params);
    }
    Instance* instance =
        Instance::BirthObject(owner, object, 0, false, unitId, &position, &rotation, introData, true, nullptr);
    if (instance)
    {
        const int32 unit = owner && owner->GetStreamComponent() ? owner->GetStreamComponent()->m_currentUnit : unitId;
        FinishBirth(instance, unit, unit);
    }
    return instance;
}

Instance* InstanceMaster::IntroduceSavedInstance(const SavedBlock* block, StreamUnit* unit, Intro* intro)
{
    SaveInfo* info = SaveInfo::GetWorking();
    SavedState saved;
    if (!block || !ReadSavedState(block, saved))
        return nullptr;
    // A live instance of the id wins over its stale block; a dead one stays dead.
    if (InstanceManager::Get().FindByIntroUniqueID(saved.introUniqueId) || (info && info->IsDead(saved.introUniqueId)))
    {
        if (info)
            info->DeleteBlock(const_cast<SavedBlock*>(block));
        return nullptr;
    }
    Instance* instance = nullptr;
    if (IsEnabled())
    {
        InstanceBirthParams params;
        params.streamUnit = unit;
        params.intro = saved.kind == SAVED_ID_INSTANCE_WITH_INTRO ? intro : nullptr;
        if (saved.kind == SAVED_ID_INSTANCE)
            params.savedInstance = block;
        else
            params.savedIntro = block;
        instance = BirthInstance(params);
    }
    else
    {
        float origin[3];
        StreamUnit* current = StreamUnit::FindLoaded(saved.currentUnit);
        GetLevelOrigin(current ? current->level : unit ? unit->level : nullptr, origin);
        const Vector3 position =
            saved.hasPosition ? Vector3(saved.position[0] + origin[0], saved.position[1] + origin[1],
                                        saved.position[2] + origin[2], 0.0f)
            : intro           ? ToVector(intro->position)
                              : Vector3();
        const Vector3 rotation = saved.hasRotation ? ToVector(saved.rotation) : intro ? ToVector(intro->rotation) : Vector3();
        Intro* savedIntro = saved.kind == SAVED_ID_INSTANCE_WITH_INTRO ? intro : nullptr;
        Object* object = savedIntro ? LoadedObject(savedIntro->objectId) : LoadedObject(saved.objectId);
        instance = Instance::BirthSaved(object, savedIntro, saved.introUniqueId, saved.currentUnit, position, rotation);
        if (instance)
        {
            RestoreSavedState(instance, saved);
            FinishBirth(instance, saved.currentUnit, saved.homeUnit);
        }
    }
    // The block is used up: the instance carries the state from here on.
    if (instance && info)
    {
        SavedBlock* again = saved.kind == SAVED_ID_INSTANCE_WITH_INTRO ? info->FindIntroInstanceBlock(saved.introUniqueId)
                                                                       : info->FindInstanceBlock(saved.introUniqueId);
        if (again)
            info->DeleteBlock(again);
    }
    return instance;
}

void InstanceMaster::InstallWorldBirths()
{
    IntroManager::Get().SetIntroduceFunction(&IntroduceForIntroManager);
    SavedIntroQueue::SetBirthFunction(&BirthFromQueue);
    InstanceManager::Get().SetReleaseHook(&OnInstanceReleased);
    SetStreamSignalCheck(&SIGNAL_CheckInstance);
}
} // namespace kiv
