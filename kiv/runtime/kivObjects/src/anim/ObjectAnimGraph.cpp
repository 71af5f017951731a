#include "kivObjects/ObjectAnimGraph.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/Sticky.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
const char* const kQueryNames[TransitionQueryTypeEnum_Count] = {
    "TransitionQueryTypeEnum_time",
    "TransitionQueryTypeEnum_frame",
    "TransitionQueryTypeEnum_percent",
    "TransitionQueryTypeEnum_rtvalScalar",
    "TransitionQueryTypeEnum_rtvalFlag",
    "TransitionQueryTypeEnum_rtvalSymbol",
    "TransitionQueryTypeEnum_PlayerTraitListIndex",
    "TransitionQueryTypeEnum_AmmoType",
    "TransitionQueryTypeEnum_DamageType",
    "TransitionQueryTypeEnum_HitReactType",
    "TransitionQueryTypeEnum_syncFrame",
    "TransitionQueryTypeEnum_syncPercent",
    "TransitionQueryTypeEnum_randTime",
    "TransitionQueryTypeEnum_randFrame",
    "TransitionQueryTypeEnum_randPercent",
    "TransitionQueryTypeEnum_syncRandFrame",
    "TransitionQueryTypeEnum_syncRandPercent",
    "TransitionQueryTypeEnum_Network",
    "TransitionQueryTypeEnum_IKChainStatus",
    "TransitionQueryTypeEnum_AnimGraphGoal",
    "TransitionQueryTypeEnum_TimeSinceGoalChange",
    "TransitionQueryTypeEnum_StateControlCondition1",
    "TransitionQueryTypeEnum_StateControlCondition2",
    "TransitionQueryTypeEnum_InstancePersistentFlag",
    "TransitionQueryTypeEnum_InstancePersistentScalar",
    "TransitionQueryTypeEnum_GlobalPersistentFlag",
    "TransitionQueryTypeEnum_GlobalPersistentScalar",
};
AnimGraphTransition::IntroOverrides s_overrides = nullptr;

// kiv::CompareFloats' codes: 0 <, 1 <=, 2 ==, 3 >=, 4 >.
bool Compare(float a, float b, uint8 code)
{
    switch (code)
    {
    case 0:
        return a < b;
    case 1:
        return a <= b;
    case 2:
        return a == b;
    case 3:
        return a >= b;
    case 4:
        return a > b;
    default:
        return false;
    }
}
} // namespace

const char* TransitionQueryTypeName(uint32 type)
{
    return type < TransitionQueryTypeEnum_Count ? kQueryNames[type] : "";
}

void AnimGraphTransition::SetIntroOverrides(IntroOverrides lookup)
{
    s_overrides = lookup;
}

void AnimGraphTransition::InitSticky(StickyBase<bool>& b, StickyBase<int>& i, StickyBase<float>& f, bool global,
                                     uint16 name, int32 kind, int32 ownerId, Instance* instance)
{
    if (instance && (instance->flags & Instance::kFlagUberSection) && instance->parent)
        instance = instance->parent;
    StickyID id = {};
    id.m_name = name;
    if (global)
    {
        id.m_category = StickyID::kGlobal;
        id.m_first = ownerId;
    }
    else
    {
        id.m_category = StickyID::kInstance;
        id.m_first = instance ? int32(instance->introUniqueID) : 0;
        id.m_second = ownerId;
        uint32 count = 0;
        const uint8* list = instance && s_overrides ? s_overrides(instance->introUniqueID, count) : nullptr;
        for (uint32 k = 0; list && k < count; ++k)
        {
            const uint8* e = list + 12 * k;
            if (objdata::Read<uint16>(e, 0) == name && objdata::Read<int32>(e, 4) == kind)
            {
                id.m_second = objdata::Read<int32>(e, 8);
                break;
            }
        }
    }
    switch (kind)
    {
    case IStickyStore::kBool:
        b.Init(id);
        break;
    case IStickyStore::kInt:
        i.Init(id);
        break;
    case IStickyStore::kFloat:
        f.Init(id);
        break;
    default:
        KIV_ASSERTF(false, "AnimGraphTransition::InitSticky - %d is an unknown type!", int(kind));
        break;
    }
}

bool EvaluatePersistentTransitionQuery(const void* animatedComponent, Instance* instance, uint32 type,
                                       const void* record, uint32 extra)
{
    KIV_UNUSED(extra);
    KIV_ASSERT_MSG(animatedComponent, "ac");
    KIV_ASSERT_MSG(instance, "instance");
    switch (type)
    {
    case TransitionQueryTypeEnum_InstancePersistentFlag:
    case TransitionQueryTypeEnum_InstancePersistentScalar:
    case TransitionQueryTypeEnum_GlobalPersistentFlag:
    case TransitionQueryTypeEnum_GlobalPersistentScalar:
        break;
    default:
        KIV_ASSERTF(false, "[AnimGraph] %s: Unhandled transition query type (%d)%s\n",
                    instance ? instance->GetName() : "", int(type), TransitionQueryTypeName(type));
        return false;
    }
    if (!record)
        return false;
    const bool global = type == TransitionQueryTypeEnum_GlobalPersistentFlag ||
                        type == TransitionQueryTypeEnum_GlobalPersistentScalar;
    const bool scalar = type == TransitionQueryTypeEnum_InstancePersistentScalar ||
                        type == TransitionQueryTypeEnum_GlobalPersistentScalar;
    const uint16 name = objdata::Read<uint16>(record, 0);
    const int32 kind = objdata::Read<int32>(record, 4);
    const int32 owner = global ? objdata::Read<int32>(record, 12) : 0;
    StickyBase<bool> b;
    StickyBase<int> i;
    StickyBase<float> f;
    AnimGraphTransition::InitSticky(b, i, f, global, name, kind, owner, instance);
    float value = 0.0f;
    switch (kind)
    {
    case IStickyStore::kBool:
        value = b.Get() ? 1.0f : 0.0f;
        break;
    case IStickyStore::kInt:
        value = float(i.Get());
        break;
    case IStickyStore::kFloat:
        value = f.Get();
        break;
    default:
        return false;
    }
    if (!scalar)
        return value != 0.0f;
    const float operand = objdata::Read<float>(record, global ? 16 : 8);
    const uint8 code = objdata::Read<uint8>(record, global ? 20 : 12);
    return Compare(value, operand, code);
}

bool ObjectAnimGraphTransitionQuery(const void* animatedComponent, Instance* instance, uint32 type,
                                    const void* record, uint32 extra)
{
    KIV_ASSERT_MSG(animatedComponent, "ac");
    KIV_ASSERT_MSG(instance, "instance");
    return EvaluatePersistentTransitionQuery(animatedComponent, instance, type, record, extra);
}
} // namespace kiv
