#include "kivObjects/TransformBuild.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"

#include "kivAnim/TransformComponent.h"

namespace kiv
{
namespace
{
bool IsTiny(float v)
{
    return v > -1.0f / 16384.0f && v < 1.0f / 16384.0f;
}

// Root and bind pose into `pool` (the root first).
void WriteBindPose(Instance* instance, TransformComponent* tc, Matrix* pool)
{
    Matrix root;
    root.BuildRotationXYZ(Vector3(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
    const Vector3& s = tc->m_scale;
    if (!(IsTiny(s.x) && IsTiny(s.y) && IsTiny(s.z)))
    {
        root.Row(0) = root.GetRow(0) * s.x;
        root.Row(1) = root.GetRow(1) * s.y;
        root.Row(2) = root.GetRow(2) * s.z;
    }
    root.Row(3) = Vector3(instance->position.x, instance->position.y, instance->position.z, 1.0f);
    pool[0] = root;
    const MeshComponent* mesh = instance->GetMeshComponent();
    const uint8* model = objdata::ModelOf(instance->object, mesh ? mesh->GetCurrentModel() : 0);
    const uint8* segments = model ? objdata::ReadPtr(model, objdata::kModelSegments) : nullptr;
    uint32 count = model ? objdata::Read<uint32>(model, objdata::kModelSegmentCount) : 0;
    if (count > tc->GetMatrixCount())
        count = tc->GetMatrixCount();
    for (uint32 i = 1; segments && i < count; ++i)
    {
        const uint8* seg = segments + i * objdata::kSegmentBytes;
        const Vector3 pivot = objdata::Read<Vector3>(seg, objdata::kSegPivot);
        const int32 parent = objdata::Read<int32>(seg, objdata::kSegParent);
        const Matrix& up = parent >= 0 && uint32(parent) < i ? pool[parent] : root;
        Matrix m = up;
        const Vector3& r0 = up.GetRow(0);
        const Vector3& r1 = up.GetRow(1);
        const Vector3& r2 = up.GetRow(2);
        const Vector3& r3 = up.GetRow(3);
        m.Row(3) = Vector3(r3.x + pivot.x * r0.x + pivot.y * r1.x + pivot.z * r2.x,
                           r3.y + pivot.x * r0.y + pivot.y * r1.y + pivot.z * r2.y,
                           r3.z + pivot.x * r0.z + pivot.y * r1.z + pivot.z * r2.z, 1.0f);
        pool[i] = m;
    }
}
} // namespace

void TransformBuild::BuildInitialMatrices(Instance* instance)
{
    TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    if (!tc || !tc->HasMatrices())
        return;
    WriteBindPose(instance, tc, tc->GetCurrentPool());
    tc->CopyCurrentToPrevious();
}

bool TransformBuild::NeedsBuildTransforms(Instance* instance)
{
    TransformComponent* tc = instance->GetTransformComponent();
    if (!tc || (tc->m_flags & TransformComponent::kNeverRebuild) || (instance->flags & Instance::kFlagDeactivated))
        return false;
    if (!tc->HasMatrices() || (tc->m_flags & (TransformComponent::kRebuild | TransformComponent::kRebuildRequested)) ||
        (instance->flags & Instance::kFlagAnimationHalted))
        return true;
    const Vector3& a = tc->GetCurrentPool()[0].GetRow(3);
    const Vector3& b = tc->GetPreviousPool()[0].GetRow(3);
    if (a.x != b.x || a.y != b.y || a.z != b.z)
        return true;
    if (instance->position.x != instance->oldPosition.x || instance->position.y != instance->oldPosition.y ||
        instance->position.z != instance->oldPosition.z || instance->rotation.x != instance->oldRotation.x ||
        instance->rotation.y != instance->oldRotation.y || instance->rotation.z != instance->oldRotation.z)
        return true;
    const HierarchyComponent* hc = instance->GetHierarchyComponent();
    Instance* parent = hc ? hc->GetParent() : nullptr;
    return parent && (parent->flags & Instance::kFlagTransformsBuilt);
}

void TransformBuild::BuildTransforms(Instance* instance)
{
    TransformComponent* tc = instance->GetTransformComponent();
    if (InstanceDrawable* d = instance->GetDrawableComponent())
        d->MarkTransformDirty();
    if (!tc || !tc->HasMatrices())
        return;
    tc->SwapPools();
    WriteBindPose(instance, tc, tc->GetCurrentPool());
    tc->m_flags &= ~uint32(TransformComponent::kRebuild | TransformComponent::kRebuildRequested);
    if (tc->m_flags & TransformComponent::kCopyToPrevious)
        tc->CopyCurrentToPrevious();
}

void TransformBuild::BuildWithChildren(Instance* instance)
{
    if (NeedsBuildTransforms(instance))
    {
        BuildTransforms(instance);
        instance->flags |= Instance::kFlagTransformsBuilt;
    }
    const HierarchyComponent* hc = instance->GetHierarchyComponent();
    uint32 guard = 0;
    for (Instance* child = hc ? hc->GetFirstChild() : nullptr; child && guard < kMaxInstances; ++guard)
    {
        BuildWithChildren(child);
        const HierarchyComponent* chc = child->GetHierarchyComponent();
        child = chc ? chc->GetNextSibling() : nullptr;
    }
}

void TransformBuild::BuildTransformsForList(Instance* first)
{
    for (Instance* i = first; i; i = InstanceManager::Get().GetNext(i))
    {
        const HierarchyComponent* hc = i->GetHierarchyComponent();
        if (!hc || !hc->GetParent())
            BuildWithChildren(i);
    }
}
} // namespace kiv
