// The instance side of the spline component: what its playback writes into the
// instance (position, the collision's current matrices, the transform's
// scale), the events it raises, and its set-up at birth from the saved spline
// state or the intro's spline data.
#include "kivObjects/Instance.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"

#include "kivAnim/SplineComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivSave/SaveInfo.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/Assert.h"

#include <cstring>

using namespace kiv;

namespace
{
// The events of the playback, by the component's event number.
const char* const kSplineEventNames[] = {"OnSplineRangeEnter", "OnSplineRangeExit", "OnSplinePlayModeChanged",
                                         "OnSplineDirectionChanged", "OnSplineLooped"};

void TranslateMatrix(Matrix& m, const Vector3& delta)
{
    const Vector3& t = m.GetTranslation();
    m.SetTranslation(Vector3(t.x + delta.x, t.y + delta.y, t.z + delta.z, 1.0f));
}

void ApplyToInstance(void* owner, const Vector3* position, bool setOld, bool moveCollision, const Matrix* rotation,
                     const Vector3* scale)
{
    KIV_UNUSED(rotation); // the component keeps it; the root build reads it from there
    Instance* instance = static_cast<Instance*>(owner);
    if (!instance)
        return;
    TransformComponent* tc = instance->GetTransformComponent();
    if (scale && tc)
        tc->m_scale = Vector3(scale->x, scale->y, scale->z, 0.0f);
    if (!position)
        return;
    const Vector3 delta(position->x - instance->position.x, position->y - instance->position.y,
                        position->z - instance->position.z, 0.0f);
    instance->position = Vector3(position->x, position->y, position->z, instance->position.w);
    if (setOld)
        instance->oldPosition = instance->position;
    // The collision reads the current matrices: they move with the instance.
    if (moveCollision && tc && tc->HasMatrices())
    {
        TranslateMatrix(*tc->GetRootSlot(), delta);
        Matrix* pool = tc->GetCurrentPool();
        for (uint32 i = 0; i < tc->GetMatrixCount(); ++i)
            TranslateMatrix(pool[i], delta);
    }
}

void RaiseSplineEvent(void* owner, uint32 target, int32 event, int32 a, int32 b)
{
    if (event < 0 || event >= int32(sizeof(kSplineEventNames) / sizeof(kSplineEventNames[0])))
        return;
    const int32 payload[3] = {int32(target), a, b};
    IGameEvents::SendEventByName(kSplineEventNames[event], static_cast<Instance*>(owner), payload, sizeof(payload));
}

// A physical object: its object data ask for a rigid body. (Every instance of
// the older families keeps a rigid-body record; that alone does not make it
// physical.)
bool IsRigidBodyObject(void* owner)
{
    const Instance* instance = static_cast<const Instance*>(owner);
    if (!instance)
        return false;
    const ObjectComponent* oc = instance->GetObjectComponent();
    const void* physical = oc ? oc->m_componentData.m_data[ComponentObjectSys::kPhysical] : nullptr;
    return physical && (*static_cast<const uint8*>(physical) & RigidbodyComponentManager::kPhysicalRigidBody);
}

// The instance's hooks, once; the world's frame step is kept.
void InstallSplineHooks()
{
    SplineComponent::Hooks hooks = SplineComponent::GetHooks();
    if (hooks.apply)
        return;
    hooks.apply = &ApplyToInstance;
    hooks.event = &RaiseSplineEvent;
    hooks.isRigidBody = &IsRigidBodyObject;
    SplineComponent::SetHooks(hooks);
}
} // namespace

const IntroSplineData* Instance::GetIntroSplineData(const Instance* instance)
{
    const IntroComponent* ic = instance ? instance->GetIntroComponent() : nullptr;
    const void* data = ic ? ic->m_dataBlock : nullptr;
    if (!data)
        return nullptr;
    uint32 type = 0;
    std::memcpy(&type, data, 4);
    return type == kIntroSplineDataType
               ? reinterpret_cast<const IntroSplineData*>(static_cast<const uint8*>(data) + 4)
               : nullptr;
}

void Instance::SetupSpline(Instance* instance)
{
    SplineComponent* spline = instance ? static_cast<SplineComponent*>(instance->m_splineComponent) : nullptr;
    if (!spline)
        return;
    InstallSplineHooks();
    const IntroSplineData* data = GetIntroSplineData(instance);
    if (!data || IsRigidBodyObject(instance))
        return; // stays disabled: nothing to play
    spline->SetSplines(data->positional, data->rotational, data->scaling);
    if (!spline->HasMultiSpline())
        return;
    // The object's flag 0x1000 (no auto start) cleared the auto-start bit at creation.
    const bool stopped = !(spline->m_flags & SplineComponent::kAutoStart);
    if (!stopped)
        spline->Start();
    SaveInfo* info = SaveInfo::GetWorking();
    const SavedBlock* block = info ? info->FindSplineBlock(instance->introUniqueID) : nullptr;
    if (block)
    {
        SavedSplineBlock saved;
        std::memcpy(&saved, block, sizeof(saved));
        spline->SetupFromSaved(saved.modeFlags, saved.frame, saved.clipStart, saved.clipEnd);
    }
    else
        spline->SetupFromIntro(*data);
}

void Instance::ApplySplineAfterInit(Instance* instance)
{
    SplineComponent* spline = instance ? static_cast<SplineComponent*>(instance->m_splineComponent) : nullptr;
    if (spline && spline->HasMultiSpline() && !spline->IsDisabled() && !IsRigidBodyObject(instance))
        spline->ApplyToInstance();
}
