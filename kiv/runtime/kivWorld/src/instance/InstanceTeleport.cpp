// The instance teleport.
#include "kivWorld/InstanceTeleport.h"

#include "kivWorld/trigger/TriggerManager.h"

#include "kivAnim/TransformComponent.h"
#include "kivMath/Matrix.h"
#include "kivObjects/Instance.h"

namespace kiv
{
namespace
{
void MovePool(Matrix* pool, uint32 count, const Vector3& delta)
{
    for (uint32 i = 0; pool && i < count; ++i)
    {
        Vector3& t = pool[i].Row(3);
        t = Vector3(t.x + delta.x, t.y + delta.y, t.z + delta.z, t.w);
    }
}

// The instances' own position setter moves them the world's way.
void TeleportForInstance(Instance* instance, const Vector3& position, bool update)
{
    InstanceTeleport(instance, position, update);
}
struct InstancePositionSetterInstall
{
    InstancePositionSetterInstall() { Instance::SetPositionSetter(&TeleportForInstance); }
} s_instancePositionSetterInstall;
} // namespace

void InstanceTranslate(Instance* instance, const Vector3& delta, bool full)
{
    if (!instance)
        return;
    instance->position = instance->position + delta;
    if (full)
        instance->oldPosition = instance->oldPosition + delta;
    if (TransformComponent* tc = instance->GetTransformComponent())
    {
        MovePool(tc->GetCurrentPool(), tc->GetMatrixCount(), delta);
        if (full)
            MovePool(tc->GetPreviousPool(), tc->GetMatrixCount(), delta);
    }
}

void InstanceTeleport(Instance* instance, const Vector3& position, bool full)
{
    if (!instance)
        return;
    if (full)
        TriggerManager::RecordTeleport(instance);
    const Vector3 delta(position.x - instance->position.x, position.y - instance->position.y,
                        position.z - instance->position.z, position.w - instance->position.w);
    InstanceTranslate(instance, delta, full);
}

void InstanceSetPosition(Instance* instance, const Vector3& position)
{
    InstanceTeleport(instance, position, true);
}

void InstanceSlidePosition(Instance* instance, const Vector3& position)
{
    InstanceTeleport(instance, position, false);
}
} // namespace kiv
