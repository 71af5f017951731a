#include "kivObjects/FlammableComponentManager.h"

#include "kivObjects/Flammable.h"
#include "kivObjects/HealthComponent.h"
#include "kivObjects/FlammableComponent.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/ObjectDebugDraw.h"
#include "kivObjects/SparseComponentStore.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivCollide/CollisionScene.h"
#include "kivMath/MathUtil.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivRender/debug/DebugRender.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"

namespace kiv
{
namespace
{
SparseComponentStore<FlammableComponent, FlammableComponentManager::kCapacity, Instance::kPosFlammable> s_flammables;
CollisionScene* s_scene;
IFlammableFactory* s_factory;
uint32 s_lastStepMs = 33;
ComponentDebugPass::DrawFunc s_hooks[ComponentDebugPass::kNumHooks];

struct FlammableOptions
{
    Option<bool> m_volumes{"Physics/Flammability/Draw Flammable Volumes", false};
    Option<bool> m_heat{"Physics/Flammability/Draw Heat Resistance", false};
    Option<bool> m_boxes{"Physics/Flammability/Draw Flammable AABBs", false};
    Option<bool> m_debugIgnitable{"Physics/Flammability/Debug Ignitable Script", false};
    Option<bool> m_physQuery{"Experimental/Optimizations/Flammable use PhysQuery to Damage", false};
    FlammableOptions()
    {
        m_volumes.SetFlags(2);
        m_heat.SetFlags(2);
        m_boxes.SetFlags(2);
        m_debugIgnitable.SetFlags(2);
        m_physQuery.SetFlags(2);
    }
};
FlammableOptions s_options;

uint32 ManagerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/FlammableComponentManager.h");
    return s_tag;
}

// The block a volume owns: its owner.
struct VolumeData
{
    void* m_owner;
};

struct QueryRecord
{
    uint32 m_flags;
};

// Accepts volumes whose owner burns (bit 30) or not (bit 31); primitives
// without an owner always.
bool AcceptVolume(const CollisionPrimitive* primitive, void* record)
{
    const QueryRecord* r = static_cast<const QueryRecord*>(record);
    if (!primitive || !r || !primitive->m_userData)
        return true;
    const IFlammable* owner = static_cast<const IFlammable*>(static_cast<const VolumeData*>(primitive->m_userData)->m_owner);
    if (!owner)
        return true;
    return owner->IsBurning() ? (r->m_flags & FlammableComponentManager::kAcceptBurning) != 0
                              : (r->m_flags & FlammableComponentManager::kAcceptUnburnt) != 0;
}
} // namespace

IFlammableFactory* IFlammableFactory::Get()
{
    return s_factory;
}

void IFlammableFactory::Set(IFlammableFactory* factory)
{
    s_factory = factory;
}

void FlammableComponentManager::Init()
{
    s_flammables.Build("kivObjects/FlammableComponentManager.h", "FlammableComponentArray");
    if (!s_scene)
        s_scene = KIV_NEW(CollisionScene, ManagerTag(), kMaxVolumes, 100, 0);
    if (s_scene)
        s_scene->m_treeFlags[0] = 0;
    if (IFlammableFactory* factory = IFlammableFactory::Get())
        factory->PrepareEventNames();
}

void FlammableComponentManager::Shutdown()
{
    s_flammables.Shutdown();
    if (s_scene)
        KIV_DELETE(s_scene);
    s_scene = nullptr;
}

bool FlammableComponentManager::IsInitialised()
{
    return s_scene != nullptr;
}

FlammableComponent* FlammableComponentManager::Create(Instance* instance, const void* data)
{
    FlammableComponent* c = s_flammables.Create(instance);
    if (c)
        c->Init(instance, data);
    return c;
}

void* FlammableComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return Create(instance, data);
}

void FlammableComponentManager::Destroy(Instance* instance)
{
    s_flammables.Destroy(instance);
}

FlammableComponent* FlammableComponentManager::GetComponent(const Instance* instance)
{
    return s_flammables.Get(instance);
}

uint32 FlammableComponentManager::GetCount()
{
    return s_flammables.Array().GetCount();
}

void FlammableComponentManager::ProcessAll(float frameStep, const void* context)
{
    s_lastStepMs = uint32(frameStep * (1000.0f / 30.0f));
    ComponentSparseArray<FlammableComponent, kCapacity>& array = s_flammables.Array();
    for (FlammableComponent* c = array.GetFirst(); c; c = array.GetNext(c))
    {
        if (c->GetFlammable())
            c->Process(frameStep, context);
    }
    if (s_scene)
    {
        s_scene->m_treeFlags[1] = 0;
        s_scene->RefitBoxes();
    }
}

CollisionPrimitive* FlammableComponentManager::CreateVolume(const Vector3& centre, float radius, void* owner)
{
    CollisionPrimitive* p = s_scene ? s_scene->AllocPrimitive() : nullptr;
    if (!p)
    {
        KIV_ASSERT_MSG(false, "Ran out of flammable spheres. Ask a programmer to bump FLAMMABLE_VOLUME_MAX_COUNT in "
                              "FlammCompManager.");
        return nullptr;
    }
    s_scene->SetSphere(p, centre, radius, true);
    VolumeData* data = static_cast<VolumeData*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(VolumeData), ManagerTag()));
    if (data)
        data->m_owner = owner;
    p->m_userData = data;
    return p;
}

void FlammableComponentManager::DestroyVolume(CollisionPrimitive* volume)
{
    if (!volume || !s_scene)
        return;
    if (volume->m_userData)
        KIV_FREE(Alloc::GetDefaultAllocator(), volume->m_userData);
    volume->m_userData = nullptr;
    s_scene->FreePrimitive(volume);
}

void FlammableComponentManager::SetVolumeActive(CollisionPrimitive* volume, bool active)
{
    KIV_ASSERT_MSG(volume, "cp");
    if (!volume)
        return;
    const uint8 flags = active ? uint8(volume->m_flags | CollisionPrimitive::kActive)
                               : uint8(volume->m_flags & ~CollisionPrimitive::kActive);
    CollisionScene::SetFlags(volume, flags);
}

void* FlammableComponentManager::GetVolumeOwner(const CollisionPrimitive* volume)
{
    return volume && volume->m_userData ? static_cast<const VolumeData*>(volume->m_userData)->m_owner : nullptr;
}

uint32 FlammableComponentManager::FindTouchingVolumes(CollisionPrimitive* volume, uint32 max, CollisionPrimitive** out)
{
    if (max == 0 || !volume || !volume->m_userData || !s_scene)
        return 0;
    KIV_ASSERT_MSG(volume->m_type == CollisionPrimitive::kSphere, "g->type == Sphere");
    const Vector3 r(volume->m_radius, volume->m_radius, volume->m_radius, 0.0f);
    CollisionPrimitive* candidates[kTouchCandidates];
    const uint32 n = s_scene->QueryBox(volume->m_centre - r, volume->m_centre + r, candidates, kTouchCandidates);
    void* owner = GetVolumeOwner(volume);
    uint32 found = 0;
    for (uint32 i = 0; i < n && found < max; ++i)
    {
        CollisionPrimitive* c = candidates[i];
        if (c == volume || !c->m_userData || GetVolumeOwner(c) == owner)
            continue;
        const float reach = c->m_radius + volume->m_radius;
        if (reach * reach >= (c->m_centre - volume->m_centre).LengthSq3())
            out[found++] = c;
    }
    return found;
}

bool FlammableComponentManager::Query(uint32 flags, const CollisionQueryShape& shape, HitRecord& out)
{
    KIV_ASSERT_MSG(s_scene, "m_collisionSceneImpl");
    QueryRecord record = {flags};
    CollisionHitReport report;
    if (!s_scene || !s_scene->Query(shape, &AcceptVolume, &record, report))
    {
        out.m_kind = 0;
        return false;
    }
    KIV_ASSERT_MSG(report.m_primitive, "report.collisionPrim");
    const float tiny = 1.0f / 16384.0f;
    KIV_ASSERT_MSG(!(report.m_normal.x > -tiny && report.m_normal.x < tiny && report.m_normal.y > -tiny &&
                     report.m_normal.y < tiny && report.m_normal.z > -tiny && report.m_normal.z < tiny),
                   "!report.normal.IsZero()");
    out.m_position = report.m_position;
    out.m_normal = report.m_normal;
    out.m_distance = report.m_distance;
    out.m_primitive = report.m_primitive;
    out.m_extra[0] = out.m_extra[1] = 0;
    out.m_kind = 2;
    return true;
}

void FlammableComponentManager::RunLineProbe(uint32 flags, const CollisionQueryShape& shape, LineProbe& probe)
{
    HitRecord hit;
    Query(flags, shape, hit);
    if (hit.m_kind == 2)
    {
        KIV_ASSERT_MSG(hit.m_primitive, "lpResult.collisionPrim");
        probe.m_primitive = hit.m_primitive;
        if (!hit.m_primitive || !hit.m_primitive->m_userData)
            return;
        const IFlammable* owner = static_cast<const IFlammable*>(GetVolumeOwner(hit.m_primitive));
        probe.m_hit = 1;
        probe.m_instance = owner ? owner->GetInstance() : nullptr;
        probe.m_normal = hit.m_normal;
        probe.m_position = hit.m_position;
        probe.m_word1 = -1;
        probe.m_word2 = 0;
        return;
    }
    probe.m_hit = 0;
    probe.m_instance = nullptr;
    probe.m_primitive = nullptr;
    probe.m_normal = Vector3();
    probe.m_word2 = 0;
}

CollisionScene* FlammableComponentManager::GetScene()
{
    return s_scene;
}

void FlammableComponentManager::DebugDraw()
{
    ComponentSparseArray<FlammableComponent, kCapacity>& array = s_flammables.Array();
    kiv::DebugDraw* dd = kiv::DebugDraw::GetInstance();
    if (s_options.m_volumes.Get())
    {
        const uint32 now = HealthComponentManager::GetNow();
        for (FlammableComponent* c = array.GetFirst(); c; c = array.GetNext(c))
        {
            const IFlammable* f = c->GetFlammable();
            if (!f || ObjectDebugDraw::IsInstanceFilteredOut(c->GetInstance()))
                continue;
            for (uint32 v = 0; v < f->GetNumVolumes(); ++v)
            {
                const CollisionPrimitive* p = f->GetVolume(v);
                if (!p)
                    continue;
                float r, g, b;
                if (!c->m_enabled)
                    r = g = b = 1.0f;
                else if (f->IsBurning())
                    r = 0.8f, g = 0.0f, b = 0.0f;
                else if (f->GetFlags() & IFlammable::kDrawnBlue)
                    r = 0.0f, g = 0.0f, b = 0.8f;
                else if (f->GetVolumeContactTime(v) + s_lastStepMs < now)
                    r = 0.2f, g = 0.0f, b = 0.0f;
                else
                {
                    const float fr = f->GetBurnThreshold() != 0.0f ? f->GetResistanceFraction() : 0.0f;
                    r = 0.2f + 0.6f * (1.0f - fr);
                    g = b = fr;
                }
                dd->DrawSphere(p->m_centre, p->m_radius, PackDebugColour(r, g, b, 1.0f));
            }
        }
    }
    if (s_options.m_heat.Get())
    {
        for (FlammableComponent* c = array.GetFirst(); c; c = array.GetNext(c))
        {
            const IFlammable* f = c->GetFlammable();
            Instance* instance = c->GetInstance();
            if (!f || !instance || f->GetBurnThreshold() == 0.0f)
                continue;
            const float fraction = f->GetRemainingResistance() / f->GetBurnThreshold();
            if (!(fraction > 0.0f))
                continue;
            int32 n = 1;
            if (instance->flags & Instance::kFlagUberSection)
            {
                if (UberObjectComposite* composite = UberObjectComposite::GetComposite(instance->parent))
                    n = composite->GetSectionIndex(instance) + 1;
            }
            const Vector3 anchor = instance->position + Vector3(0.0f, 0.0f, 5.0f * float(n));
            Vector3 screen;
            MathUtil::ProjectToScreen(anchor, screen, true);
            if (!(screen.z < 2000000.0f))
                continue;
            const float width = 100.0f / MathUtil::kDebugScreenWidth;
            const float height = 5.0f / MathUtil::kDebugScreenHeight;
            DebugRender* render = DebugRender::GetInstance();
            render->DrawFilledRect(screen.x, screen.y, width * fraction, height, HealthComponent::DebugBarColour(fraction), 0);
            render->DrawFilledRect(screen.x + width * fraction, screen.y, width * (1.0f - fraction), height,
                                   0xFF000000u, 0);
        }
    }
    if (s_options.m_boxes.Get() && s_scene)
    {
        for (CollisionPrimitive* p = s_scene->GetFirst(); p; p = CollisionScene::GetNext(p))
            dd->DrawAABB(p->m_box.m_min, p->m_box.m_max,
                         (p->m_box.m_flags & 1) ? PackDebugColour(1.0f, 0.0f, 0.0f, 1.0f)
                                                 : PackDebugColour(0.75f, 0.75f, 0.75f, 1.0f));
    }
}

void ComponentDebugPass::SetHook(Hook hook, DrawFunc draw)
{
    if (hook < kNumHooks)
        s_hooks[hook] = draw;
}

void ComponentDebugPass::DrawComponentDebug(uint8 gameLoopState)
{
    static const Hook kBefore[] = {kCloth, kPhysics, kStateGraphs, kSound1, kSound2};
    static const Hook kAfter[] = {kNpc, kWeapons, kProjectiles, kInteraction, kBreakables, kWeaponSide, kSurvival,
                                  kObjectMonitor};
    for (Hook h : kBefore)
    {
        if (s_hooks[h])
            s_hooks[h]();
    }
    FlammableComponentManager::DebugDraw();
    for (Hook h : kAfter)
    {
        if (s_hooks[h])
            s_hooks[h]();
    }
    if (gameLoopState != 2 && s_hooks[kDynamicMarkup])
        s_hooks[kDynamicMarkup]();
    HealthComponentManager::DrawDebug();
}
} // namespace kiv
