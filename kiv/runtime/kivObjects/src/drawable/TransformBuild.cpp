#include "kivObjects/TransformBuild.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceAnimation.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"

#include "kivAnim/SplineComponent.h"
#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivMath/Euler.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/TraceLog.h"

#if KIV_FINAL
#define KIV_BUILD_TIMER(name, record)
#else
#define KIV_BUILD_TIMER(name, record) DebugTimeScope name(record)
#endif

namespace kiv
{
namespace
{
#if !KIV_FINAL
DebugTimeRecord s_ig2Timer("Animation", "IG2BuildTransforms");
DebugTimeRecord s_rebuildTimer("Animation", "IG2 RebuildTransforms");
DebugTimeRecord s_listTimer("Animation", "BuildXFormsForList");
DebugTimeRecord s_otherTimer("AnimComponentV2_PrePhysics", "BuildTransformsOther");
DebugTimeRecord s_needsTimer("AnimComponentV2_PrePhysics", "NeedsBuildTransforms");
DebugTimeRecord s_forListTimer("AnimComponentV2_PrePhysics", "BuildTransformsForList");
#endif

bool s_hierarchyOrder = false;
bool s_frozen = false;
InstanceHandle s_deferred[kMaxInstances];
uint32 s_numDeferred = 0;

bool IsTiny(float v)
{
    return v > -1.0f / 16384.0f && v < 1.0f / 16384.0f;
}

bool XyzDiffer(const Vector3& a, const Vector3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool RowsDiffer(const Matrix& a, const Matrix& b)
{
    for (int r = 0; r < 4; ++r)
        if (XyzDiffer(a.GetRow(r), b.GetRow(r)))
            return true;
    return false;
}

const uint8* ModelAt(const Instance* instance, uint32 index)
{
    return objdata::ModelOf(instance->object, index);
}

uint32 CurrentSegmentCount(const Instance* instance, const uint8*& segments)
{
    const MeshComponent* mesh = instance->GetMeshComponent();
    const uint8* model = ModelAt(instance, mesh ? mesh->GetCurrentModel() : 0);
    segments = model ? objdata::ReadPtr(model, objdata::kModelSegments) : nullptr;
    return model && segments ? objdata::Read<uint32>(model, objdata::kModelSegmentCount) : 0;
}

bool IsAnimated(const Instance* instance, const TransformComponent* tc)
{
    return !(tc->m_flags & TransformComponent::kNotAnimDriven) && IInstanceAnimation::Get()->IsAnimated(instance);
}

Matrix* RootOf(TransformComponent* tc, bool animated, uint32 segments)
{
    return animated || segments >= 2 ? tc->GetRootSlot() : tc->GetCurrentPool();
}

// The root matrix from the instance (or its intro's placement), scaled.
void WriteRoot(Instance* instance, TransformComponent* tc, Matrix& root, bool animated)
{
    const SplineComponent* spline = static_cast<const SplineComponent*>(instance->m_splineComponent);
    const IntroComponent* ic = instance->GetIntroComponent();
    const HierarchyComponent* hc = instance->GetHierarchyComponent();
    if (spline && (spline->m_flags & SplineComponent::kUsePlacement) && ic && ic->m_intro)
    {
        const Intro* intro = ic->m_intro;
        root.BuildRotationZYX(Vector3(intro->rotation[0], intro->rotation[1], intro->rotation[2], 0.0f));
    }
    else if (spline && spline->HasOrientation())
    {
        // A rotational spline turns the instance.
        root = spline->GetMatrix();
        root.Row(3) = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
    }
    else if (hc && hc->GetParent() && animated)
    {
        root = Matrix();
        if (instance->flags & Instance::kFlagPlayer)
            IInstanceAnimation::Get()->MovePlayer(instance, Vector3() - instance->position, "Rebuild link zero");
        instance->position = Vector3();
    }
    else
        root.BuildRotationZYX(Vector3(instance->rotation.x, instance->rotation.y, instance->rotation.z, 0.0f));
    const Vector3& s = tc->m_scale;
    if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f)
    {
        // A scale left at zero (never set) leaves the rotation alone.
        if (!(IsTiny(s.x) && IsTiny(s.y) && IsTiny(s.z)))
        {
            root.Row(0) = root.GetRow(0) * s.x;
            root.Row(1) = root.GetRow(1) * s.y;
            root.Row(2) = root.GetRow(2) * s.z;
        }
    }
    root.Row(3) = Vector3(instance->position.x, instance->position.y, instance->position.z, 1.0f);
}

// Bind pose: each segment is its pivot offset on its parent (the root for -1).
void WriteBindPose(const Matrix& root, const uint8* segments, uint32 count, Matrix* pool)
{
    for (uint32 i = 0; i < count; ++i)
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

// Root and pose of the current pool; false without matrices.
bool WritePool(Instance* instance, TransformComponent* tc)
{
    if (!tc->HasMatrices())
        return false;
    const bool animated = IsAnimated(instance, tc);
    const uint8* segments = nullptr;
    uint32 count = CurrentSegmentCount(instance, segments);
    if (count > tc->GetMatrixCount())
        count = tc->GetMatrixCount();
    Matrix* root = RootOf(tc, animated, count);
    WriteRoot(instance, tc, *root, animated);
    if (animated)
    {
        if (!IInstanceAnimation::Get()->IsCinematicDriven(instance))
            IInstanceAnimation::Get()->WritePool(instance, *root, tc->GetCurrentPool(), tc->GetMatrixCount());
    }
    else if (count >= 2)
        WriteBindPose(*root, segments, count, tc->GetCurrentPool());
    return true;
}

// The parent's link matrix in the current or the previous pool.
bool ParentLinkMatrix(const HierarchyComponent* hc, bool previous, Matrix& out)
{
    const Instance* parent = hc->GetParent();
    const TransformComponent* ptc = parent ? parent->GetTransformComponent() : nullptr;
    if (!ptc || !ptc->HasMatrices())
        return false;
    const Matrix* pool = previous ? ptc->GetPreviousPool() : ptc->GetCurrentPool();
    int32 segment = hc->m_parentMarker;
    Matrix local;
    switch (hc->m_parentLinkKind)
    {
    case HierarchyComponent::kLinkSegment:
        local = Matrix();
        break;
    case HierarchyComponent::kLinkMarker:
    case HierarchyComponent::kLinkModelMarker:
    {
        // The marker's frame on its segment of the given pool.
        Matrix world;
        const bool found = hc->m_parentLinkKind == HierarchyComponent::kLinkMarker
                               ? InstanceMarkers::FindMarker(parent, hc->m_parentMarker, world, false)
                               : InstanceMarkers::FindMarkerByIndex(parent, hc->m_parentMarker, world);
        if (!found)
            return false;
        if (!previous)
        {
            out = world;
            return true;
        }
        segment = InstanceMarkers::GetMarkerSegment(parent, hc->m_parentLinkKind == HierarchyComponent::kLinkMarker,
                                                    hc->m_parentMarker, local);
        break;
    }
    default:
        KIV_ASSERT_MSG(false, "false");
        return false;
    }
    if (segment < 0 || uint32(segment) >= ptc->GetMatrixCount())
        return false;
    MatrixMultiply(out, pool[segment], local);
    return true;
}
} // namespace

void TransformBuild::SetHierarchyOrder(bool on)
{
    s_hierarchyOrder = on;
}

bool TransformBuild::IsHierarchyOrder()
{
    return s_hierarchyOrder;
}

void TransformBuild::SetFrozen(bool frozen)
{
    s_frozen = frozen;
}

bool TransformBuild::IsFrozen()
{
    return s_frozen;
}

uint32 TransformBuild::GetDeferredCount()
{
    return s_numDeferred;
}

void TransformBuild::RunDeferred()
{
    for (uint32 i = 0; i < s_numDeferred; ++i)
        if (Instance* instance = s_deferred[i].GetInstance())
            BuildTransformsOther(instance);
    s_numDeferred = 0;
}

void TransformBuild::BuildInitialMatrices(Instance* instance)
{
    TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    if (!tc || !WritePool(instance, tc))
        return;
    tc->CopyCurrentToPrevious();
}

bool TransformBuild::NeedsBuildTransforms(Instance* instance)
{
    KIV_BUILD_TIMER(timer, s_needsTimer);
    TransformComponent* tc = instance->GetTransformComponent();
    if (!tc || (tc->m_flags & TransformComponent::kNeverRebuild) || (instance->flags & Instance::kFlagDeactivated) ||
        s_frozen)
        return false;
    if (!tc->HasMatrices() || (tc->m_flags & (TransformComponent::kRebuild | TransformComponent::kRebuildRequested)) ||
        (instance->flags & Instance::kFlagAnimationHalted))
        return true;
    if (XyzDiffer(tc->GetCurrentPool()[0].GetRow(3), tc->GetPreviousPool()[0].GetRow(3)) ||
        XyzDiffer(instance->position, instance->oldPosition) || XyzDiffer(instance->rotation, instance->oldRotation))
        return true;
    const HierarchyComponent* hc = instance->GetHierarchyComponent();
    if (const Instance* parent = hc ? hc->GetParent() : nullptr)
    {
        if (s_hierarchyOrder)
        {
            if (parent->flags & Instance::kFlagTransformsBuilt)
                return true;
        }
        else
        {
            Matrix current, previous;
            const bool a = ParentLinkMatrix(hc, false, current);
            const bool b = ParentLinkMatrix(hc, true, previous);
            if (a != b || (a && RowsDiffer(current, previous)))
                return true;
        }
    }
    const SplineComponent* spline = static_cast<const SplineComponent*>(instance->m_splineComponent);
    if (spline && (!(spline->m_flags & SplineComponent::kNamesPath) || spline->IsUpdating()))
        return true;
    return IInstanceAnimation::Get()->HasRagdoll(instance);
}

void TransformBuild::BuildTransforms(Instance* instance)
{
    KIV_BUILD_TIMER(timer, s_rebuildTimer);
    TransformComponent* tc = instance->GetTransformComponent();
    if (InstanceDrawable* d = instance->GetDrawableComponent())
        d->MarkTransformDirty();
    if (!tc || !WritePool(instance, tc))
        return;
    tc->m_flags &= ~uint32(TransformComponent::kRebuild | TransformComponent::kRebuildRequested);
    if (s_hierarchyOrder)
    {
        if (s_numDeferred < kMaxInstances)
            s_deferred[s_numDeferred++] = instance->GetHandle();
    }
    else
        BuildTransformsOther(instance);
}

void TransformBuild::BuildTransformsOther(Instance* instance)
{
    KIV_BUILD_TIMER(timer, s_otherTimer);
    TransformComponent* tc = instance->GetTransformComponent();
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    CollideComponent* cc = instance->GetCollideComponent();
    if (InstanceDrawable* d = instance->GetDrawableComponent())
        d->MarkTransformDirty();
    Matrix* matrices = tc ? tc->GetCurrentPool() : nullptr;
    KIV_ASSERT_MSG(matrices, "matrices != 0");
    if (!matrices)
        return;
    IInstanceAnimation* anim = IInstanceAnimation::Get();
    const bool animated = IsAnimated(instance, tc);
    const uint8* segments = nullptr;
    uint32 count = CurrentSegmentCount(instance, segments);
    if (count > tc->GetMatrixCount())
        count = tc->GetMatrixCount();
    Matrix* root = RootOf(tc, animated, count);
    KIV_ASSERT_MSG(root >= tc->GetMatrixPool(0) || root >= tc->GetMatrixPool(1), "&rootMatrix >= tc->GetMatrixPool(0)");

    bool placedByHierarchy = false;
    if (hc && hc->GetParent())
    {
        // The link moves the pool and the root with it.
        Matrix before = matrices[0];
        if (hc->ComputeLinkTransform(instance, matrices, count ? count : 1) && root != matrices &&
            RowsDiffer(before, matrices[0]))
        {
            Matrix inverse, t;
            MatrixInverse(inverse, before);
            MatrixMultiply(t, matrices[0], inverse);
            MatrixMultiply(*root, t, Matrix(*root));
        }
        if (animated)
        {
            anim->SetPlacedByHierarchy(instance, true);
            placedByHierarchy = true;
        }
    }

    // Root motion back into the instance.
    const bool master = Instance::IsNetMaster(instance);
    const uint8* design = objdata::DesignData(instance->object);
    const uint8 netPosition = design ? objdata::Read<uint8>(design, objdata::kNetMotionPosition) : 0;
    const uint8 netRotation = design ? objdata::Read<uint8>(design, objdata::kNetMotionRotation) : 0;
    const INetManager* net = INetManager::Get();
    const bool player = (instance->flags & Instance::kFlagPlayer) != 0;
    const bool playerState2 = player && anim->IsPlayerNetState2(instance);
    const bool movePosition =
        playerState2 || master || netPosition == 0 || !net->IsRemoteMotion(instance, false);
    const bool moveRotation =
        playerState2 || master || netRotation == 0 || !net->IsRemoteMotion(instance, true);
    uint32 animatedFlags = 0;
    const bool hasAnimated = anim->GetAnimatedComponent(instance, animatedFlags);
    const bool throughPlayer = player && !anim->IsPlayerMotionOverridden();
    if (movePosition && (!hasAnimated || (animatedFlags & IInstanceAnimation::kAnimatedMovesPosition)))
    {
        const Vector3& t = root->GetTranslation();
        const Vector3 p(t.x, t.y, t.z, 0.0f);
        if (throughPlayer)
        {
            if (XyzDiffer(p, instance->position))
                anim->MovePlayer(instance, p - instance->position, "Animated Movement");
        }
        else
            instance->position = Vector3(p.x, p.y, p.z, instance->position.w);
    }
    if (moveRotation && (!animated || placedByHierarchy || anim->HasRagdoll(instance) ||
                         (hasAnimated && (animatedFlags & IInstanceAnimation::kAnimatedMovesRotation))))
    {
        Vector3 euler;
        G2EulerFromMatrix(euler, *root, kEulerOrderRotating);
        const Vector3 r(euler.x, euler.y, euler.z, 0.0f);
        if (throughPlayer)
        {
            if ((!hasAnimated || (animatedFlags & IInstanceAnimation::kAnimatedMovesRotation)) &&
                XyzDiffer(r, instance->rotation))
                anim->RotatePlayer(instance, r, "Animated Rotation");
        }
        else
            instance->rotation = Vector3(r.x, r.y, r.z, instance->rotation.w);
    }
    if (placedByHierarchy)
        anim->SetPlacedByHierarchy(instance, false);

    if (tc->m_flags & TransformComponent::kCopyToPrevious)
    {
        const MeshComponent* mesh = instance->GetMeshComponent();
        const uint8* base = ModelAt(instance, mesh ? mesh->m_baseModel : 0);
        tc->CopyCurrentToPrevious(base ? objdata::Read<uint32>(base, objdata::kModelSegmentCount) : 0);
        tc->m_flags &= ~uint32(TransformComponent::kRebuild);
    }
    if (cc && cc->m_hasBody)
        cc->UpdateBody(*root);
}

void TransformBuild::IG2BuildTransforms(Instance* instance, bool withChildren)
{
    {
        KIV_BUILD_TIMER(timer, s_otherTimer);
        const ObjectComponent* oc = instance->GetObjectComponent();
        const CollideComponent* cc = instance->GetCollideComponent();
        const InstanceDrawable* d = instance->GetDrawableComponent();
        if (oc && (oc->m_flags & ObjectComponent::kSuspended) && cc && (cc->m_flags & CollideComponent::kDirtyHidden) &&
            d && (d->GetFlags() & InstanceDrawable::kHidden))
            return;
    }
    KIV_BUILD_TIMER(timer, s_ig2Timer);
    TransformComponent* tc = instance->GetTransformComponent();
    const HierarchyComponent* hc = instance->GetHierarchyComponent();
    if (NeedsBuildTransforms(instance))
    {
        if (tc)
            tc->SwapPools();
        BuildTransforms(instance);
        instance->flags |= Instance::kFlagTransformsBuilt;
    }
    if (!withChildren || !hc)
        return;
    uint32 guard = 0;
    for (Instance* child = hc->GetFirstChild(); child && guard < kMaxInstances; ++guard)
    {
        IG2BuildTransforms(child, true);
        const HierarchyComponent* chc = child->GetHierarchyComponent();
        child = chc ? chc->GetNextSibling() : nullptr;
    }
}

void TransformBuild::BuildTransformsForList(Instance* first)
{
    KIV_BUILD_TIMER(timer, s_listTimer);
    KIV_BUILD_TIMER(timer2, s_forListTimer);
    for (Instance* i = first; i; i = InstanceManager::Get().GetNext(i))
    {
        const HierarchyComponent* hc = i->GetHierarchyComponent();
        if (!hc || !hc->GetParent())
            IG2BuildTransforms(i, true);
    }
}
} // namespace kiv
