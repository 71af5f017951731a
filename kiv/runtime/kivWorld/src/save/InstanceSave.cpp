// Instance save blocks: how an instance is saved when it leaves the world,
// the four block kinds written field by field, and the return of a unit's
// saved instances when the unit comes back.
#include "kivWorld/InstanceSave.h"

#include "kivWorld/CrossReference.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/trigger/TriggerManager.h"
#include "kivWorld/unit/LevelData.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceState.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/SaveStream.h"
#include "kivObjects/StreamComponent.h"
#include "kivAnim/SplineComponent.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include "../IntroFlagWord.h"

#include <cstring>

namespace kiv
{
namespace
{
enum : uint32
{
    kComponentBufferBytes = 1024,
    kQueryMustSave = 98,
    // Object flag words (design data) read by the save.
    kF1SavedAlways = 1u << 20,
    kF1NeverSaved = 1u << 22,
    kF2NoSmallSave = 1u << 3,
    kF2SavedUnlessDead = 1u << 4,
    kF2SavedWhenMoved = 1u << 20,
    kF2SavedUnlessDeadToo = 1u << 22,
    kOCNotSaved = 0x400,   // object component flag bit 10
    kOCSmall = 0x100,      // bit 8
    kOCPurgeable = 0x8000, // bit 15
};

TraceLog& InstanceSaveLog()
{
    static TraceLog s_log("InstanceSave", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

const char* SavedObjectName(const Instance* i)
{
    return i->object ? objdata::NameOf(i->object) : "?";
}

// The object's own save state (answer of the save-state query), or none.
const SaveInfo::ScratchRecord* ExtraData(Instance* instance)
{
    const uint64 answer = Instance::Query(instance, Instance::kQuerySave);
    const SaveInfo::ScratchRecord* r = reinterpret_cast<const SaveInfo::ScratchRecord*>(uintptr_t(answer));
    return r && r->data ? r : nullptr;
}

bool SameVector3(const Vector3& a, const float* b)
{
    return a.x == b[0] && a.y == b[1] && a.z == b[2];
}

uint32 HierarchyWordOf(Instance* instance)
{
    KIV_UNUSED(instance);
    return 0;
}
} // namespace

namespace
{
uint32 s_keepSaveBlocks = 0;
Array<InstanceHandle>& KeptOnRelease()
{
    static Array<InstanceHandle> s_kept;
    return s_kept;
}

// True (and forgotten) when the instance's removal keeps its save block.
bool TakeKeptOnRelease(const Instance* instance)
{
    Array<InstanceHandle>& kept = KeptOnRelease();
    for (uint32 i = 0; i < kept.size(); ++i)
        if (kept[i] == instance->GetHandle())
        {
            kept.erase(kept.begin() + i);
            return true;
        }
    return false;
}
} // namespace

void KeepSaveBlockOnRelease(Instance* instance)
{
    if (instance)
        KeptOnRelease().push_back(instance->GetHandle());
}

KeepSaveBlocksScope::KeepSaveBlocksScope()
{
    ++s_keepSaveBlocks;
}

KeepSaveBlocksScope::~KeepSaveBlocksScope()
{
    --s_keepSaveBlocks;
}

bool KeepSaveBlocksScope::IsActive()
{
    return s_keepSaveBlocks != 0;
}

void OnInstanceReleased(Instance* instance, bool keepSaveRecord)
{
    CrossReferenceHelper::RemoveCrossReferences(instance);
    TriggerManager::OnInstanceReleased(instance);
    const bool keptOnRelease = instance && TakeKeptOnRelease(instance);
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info || !instance)
        return;
    const ObjectComponent* oc = instance->GetObjectComponent();
    if (oc && (oc->m_flags & ObjectComponent::kKilled))
    {
        SAVE_MarkInstanceDead(instance);
        return;
    }
    if (keepSaveRecord || keptOnRelease || KeepSaveBlocksScope::IsActive() || (oc && (oc->m_flags & kOCNotSaved)) ||
        (objdata::Flags1Of(instance->object) & kF1NeverSaved))
        return;
    info->DeleteInstanceBlock(instance->introUniqueID);
}

void GetLevelOrigin(const LevelData* level, float* out)
{
    out[0] = out[1] = out[2] = 0.0f;
    const TerrainGroup* g = level && level->terrain ? level->terrain->signalTerrainGroup : nullptr;
    if (g)
    {
        out[0] = g->position.x;
        out[1] = g->position.y;
        out[2] = g->position.z;
    }
}

InstanceSaveType GetInstanceSaveType(Instance* instance)
{
    if (!instance || !instance->object)
        return kSaveNone;
    const uint32 f1 = objdata::Flags1Of(instance->object);
    const uint32 f2 = objdata::Flags2Of(instance->object);
    if (f1 & kF1NeverSaved)
        return kSaveNone;
    const ObjectComponent* oc = instance->GetObjectComponent();
    if (oc && (oc->m_flags & kOCNotSaved))
        return kSaveNone;
    bool save = false;
    const uint32 family = Instance::GetFamily(instance);
    if (family == kFamilyUberObject || family == kFamilyComponentObject)
        save = true;
    SaveInfo* working = SaveInfo::GetWorking();
    const bool dead = working && working->IsDead(instance->introUniqueID);
    if (!save && (f2 & (kF2SavedUnlessDead | kF2SavedUnlessDeadToo)) && !dead)
        save = true;
    if (!save && ((f2 & kF2NoSmallSave) || (f1 & kF1SavedAlways)))
        save = true;
    if (!save)
    {
        const SplineComponent* spline = static_cast<const SplineComponent*>(instance->m_splineComponent);
        if (spline && !spline->IsDisabled())
            return kSaveSpline;
        if (Instance::Query(instance, kQueryMustSave) == 0)
            return kSaveNone;
    }
    const StreamComponent* sc = instance->GetStreamComponent();
    const IntroComponent* ic = instance->GetIntroComponent();
    if (sc && sc->m_currentUnit == sc->m_introUnit && instance->introUniqueID < GameSpecificBlock::kFirstRuntimeUniqueId &&
        ic && ic->m_intro)
        return kSaveInstanceWithIntro;
    return kSaveInstance;
}

bool SaveInstanceBlock(InstanceSaveType type, Instance* instance, const LevelData* level)
{
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info || !instance || type == kSaveNone || (instance->flags & Instance::kFlagIntroSaved))
        return false;
    ObjectComponent* oc = instance->GetObjectComponent();
    const uint32 ocFlags = oc ? oc->m_flags : 0;

    uint8 components[kComponentBufferBytes];
    SaveWriter writer(components, sizeof(components));
    InstanceState::Save(instance, writer);
    const uint32 c = writer.GetPosition();
    const SaveInfo::ScratchRecord* extra = ExtraData(instance);
    const uint32 e = extra ? extra->size : 0;
    if (uint64(e) + c + 60 > SaveInfo::kBlockAreaBytes)
    {
        TraceLogPrintf(InstanceSaveLog().GetIndex(), "Save state of %s is too large (%u bytes)\n",
                       SavedObjectName(instance), e);
        return false;
    }
    float origin[3];
    GetLevelOrigin(level, origin);

    if (ocFlags & kOCSmall)
    {
        if (objdata::Flags2Of(instance->object) & kF2NoSmallSave)
            return false;
        SavedSmallInstanceBlock* b =
            reinterpret_cast<SavedSmallInstanceBlock*>(info->AllocBlock(SAVED_ID_SMALL_INSTANCE, 20 + e + c));
        KIV_ASSERT_MSG(b, "savedSmallIntro");
        if (!b)
            return false;
        b->extraSize = e;
        b->componentSize = c;
        b->introUniqueId = instance->introUniqueID;
        uint8* p = reinterpret_cast<uint8*>(b + 1);
        if (e)
            std::memcpy(p, extra->data, e);
        std::memcpy(p + e, components, c);
        return true;
    }

    const StreamComponent* sc = instance->GetStreamComponent();
    if (type == kSaveInstance)
    {
        KIV_ASSERT_MSG(level, "level");
        SavedInstanceBlock* b =
            reinterpret_cast<SavedInstanceBlock*>(info->AllocBlock(SAVED_ID_INSTANCE, 60 + e + c));
        if (!b)
        {
            TraceLogPrintf(InstanceSaveLog().GetIndex(), "No saved Intro for instance %s.\n",
                           SavedObjectName(instance));
            return false;
        }
        b->currentUnit = sc ? uint32(sc->m_currentUnit) : 0;
        b->extraSize = e;
        b->componentSize = c;
        b->introUniqueId = instance->introUniqueID;
        b->objectId = objdata::ObjectIdOf(instance->object);
        b->homeUnit = sc ? uint32(sc->m_introUnit) : 0;
        b->hierarchyWord = HierarchyWordOf(instance);
        b->purgeable = (ocFlags & kOCPurgeable) ? 1 : 0;
        b->position[0] = instance->position.x - origin[0];
        b->position[1] = instance->position.y - origin[1];
        b->position[2] = instance->position.z - origin[2];
        b->rotation[0] = instance->rotation.x;
        b->rotation[1] = instance->rotation.y;
        b->rotation[2] = instance->rotation.z;
        uint8* p = reinterpret_cast<uint8*>(b + 1);
        if (e)
            std::memcpy(p, extra->data, e);
        std::memcpy(p + e, components, c);
        return true;
    }

    if (type == kSaveInstanceWithIntro)
    {
        const IntroComponent* ic = instance->GetIntroComponent();
        const Intro* intro = ic ? ic->m_intro : nullptr;
        if (!intro)
        {
            TraceLogPrintf(InstanceSaveLog().GetIndex(), "No saved Intro for instance %s. Line=%d\n",
                           SavedObjectName(instance), __LINE__);
            return false;
        }
        // The intro's position is in the unit's frame, as the instance's is.
        const bool moved = !SameVector3(instance->position, intro->position);
        const bool turned = !SameVector3(instance->rotation, intro->rotation);
        if (!(introflags::Word(intro) & introflags::kSavedOnlyWhenMoved) &&
            (objdata::Flags2Of(instance->object) & kF2SavedWhenMoved) && !moved && !turned)
            return false;
        const uint32 p = (moved ? 12u : 0u) + (turned ? 12u : 0u);
        SavedIntroInstanceBlock* b = reinterpret_cast<SavedIntroInstanceBlock*>(
            info->AllocBlock(SAVED_ID_INSTANCE_WITH_INTRO, 32 + p + e + c));
        if (!b)
        {
            TraceLogPrintf(InstanceSaveLog().GetIndex(), "No saved Intro for instance %s. Line=%d\n",
                           SavedObjectName(instance), __LINE__);
            return false;
        }
        b->purgeable = (ocFlags & kOCPurgeable) ? 1 : 0;
        b->hasPosition = moved ? 1 : 0;
        b->hasRotation = turned ? 1 : 0;
        b->homeUnit = sc ? uint32(sc->m_introUnit) : 0;
        b->extraSize = e;
        b->componentSize = c;
        b->introUniqueId = instance->introUniqueID;
        b->hierarchyWord = HierarchyWordOf(instance);
        float* v = reinterpret_cast<float*>(b + 1);
        if (moved)
        {
            KIV_ASSERT_MSG(level, "level");
            *v++ = instance->position.x - origin[0];
            *v++ = instance->position.y - origin[1];
            *v++ = instance->position.z - origin[2];
        }
        if (turned)
        {
            *v++ = instance->rotation.x;
            *v++ = instance->rotation.y;
            *v++ = instance->rotation.z;
        }
        uint8* d = reinterpret_cast<uint8*>(v);
        if (e)
            std::memcpy(d, extra->data, e);
        std::memcpy(d + e, components, c);
        return true;
    }

    // Spline state only: without splines the block's payload stays as allocated.
    SavedSplineBlock* b = reinterpret_cast<SavedSplineBlock*>(info->AllocBlock(SAVED_ID_INSTANCE_SPLINE, 20));
    if (!b)
        return false;
    b->introUniqueId = instance->introUniqueID;
    SplineComponent* spline = static_cast<SplineComponent*>(instance->m_splineComponent);
    if (spline && spline->HasMultiSpline())
    {
        b->modeFlags = spline->RefreshModeFlags();
        b->frame = uint16(spline->GetFrame());
        b->clipStart = spline->m_clipStart;
        b->clipEnd = spline->m_clipEnd;
    }
    return true;
}

bool SAVE_SaveInstance(Instance* instance, const LevelData* level)
{
    if (!instance)
        return false;
    return SaveInstanceBlock(GetInstanceSaveType(instance), instance, level);
}

void SaveLiveInstances()
{
    InstanceManager& im = InstanceManager::Get();
    for (Instance* instance = im.GetFirst(); instance; instance = im.GetNext(instance))
    {
        const StreamComponent* sc = instance->GetStreamComponent();
        StreamUnit* unit = sc ? StreamUnit::FindLoaded(sc->m_currentUnit) : nullptr;
        if (!unit || instance->IsBeingRemoved())
            continue;
        SAVE_SaveInstance(instance, unit->level);
    }
}

void SAVE_MarkInstanceDead(Instance* instance)
{
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info || !instance)
        return;
    info->DeleteInstanceBlock(instance->introUniqueID);
    info->SetDead(instance->introUniqueID, true);
}

void ReintroduceSavedInstances(StreamUnit* unit)
{
    SaveInfo* info = SaveInfo::GetWorking();
    if (!info || !unit || !unit->level)
        return;
    float origin[3];
    GetLevelOrigin(unit->level, origin);
    const Vector3 translation(origin[0], origin[1], origin[2], 0.0f);
    for (SavedBlock* b = info->First(); b; b = info->Next(b))
    {
        const uint32 kind = b->GetKind();
        if ((kind != SAVED_ID_INSTANCE && kind != SAVED_ID_INSTANCE_WITH_INTRO) || b->word4 != uint32(unit->StreamUnitID))
            continue;
        uint32 id;
        std::memcpy(&id, reinterpret_cast<const uint8*>(b) + 16, 4);
        if (kind == SAVED_ID_INSTANCE_WITH_INTRO && !STREAM_IntroIgnoresStreamGroups(unit, id))
            continue;
        STREAM_ReintroduceSavedBlock(b, unit, translation);
    }
}
} // namespace kiv
