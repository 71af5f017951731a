// The pool of dynamic lights that follow instances.
#include "kivWorld/light/DynamicLight.h"

#include "kivWorld/StreamUnit.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/SceneLight.h"
#include "kivWorld/light/WorldLightManager.h"

#include "kivObjects/Instance.h"
#include "kivObjects/StreamComponent.h"
#include "kivSys/Assert.h"
#include "kivSys/GameFrame.h"
#include "kivSys/TraceLog.h"

#include <cstddef>
#include <cstring>

namespace kiv
{
namespace
{
Light3d s_pool[Light3d::kPoolSize];
uint32 s_live = 0;
int32 s_serial = 0;
Light3d::OwnerFadeQuery s_ownerFade = nullptr;
Light3d::OwnerHiddenQuery s_ownerHidden = nullptr;

// The part of a light record a property block covers.
const uint32 kPropertyBegin = offsetof(LightInstance, disabled);
const uint32 kPropertyEnd = offsetof(LightInstance, defaultRangeScale) + 4;

StreamUnit* UnitOf(const Instance* owner)
{
    const StreamComponent* sc = owner ? owner->GetStreamComponent() : nullptr;
    return sc ? StreamUnit::FindLoaded(sc->m_currentUnit) : nullptr;
}

// The point the light follows: the owner's position (segments and markers
// are the animation system's; until they are asked for, the owner's position).
void AttachPosition(const Instance* owner, float* out)
{
    out[0] = owner->position.x;
    out[1] = owner->position.y;
    out[2] = owner->position.z;
}

void RemoveAt(uint32 index)
{
    Light3d& e = s_pool[index];
    e.owner = InstanceHandle();
    if (WorldLightManager* lm = WorldLightManager::Get())
        lm->RemoveLight(e.lightId);
    e.lightId = -1;
    const uint32 last = s_live - 1;
    if (index != last)
        s_pool[index] = s_pool[last];
    s_pool[last].flags &= uint8(~(Light3d::kAlive | Light3d::kRangeChanged));
    --s_live;
}

uint32 IndexOf(const Light3d* e)
{
    return uint32(e - s_pool);
}
} // namespace

void BuildDefaultAttenuation(uint8* table)
{
    for (uint32 i = 0; i < 256; ++i)
    {
        const float x = float(i) / 255.0f;
        table[i] = uint8(int32((1.0f - x * x) * 255.0f + 0.5f));
    }
}

void Light3d::SetOwnerQueries(OwnerFadeQuery fade, OwnerHiddenQuery hidden)
{
    s_ownerFade = fade;
    s_ownerHidden = hidden;
}

Light3d* Light3d::Create(Instance* owner, int16 attachPoint, int8 priority, int32 lifetime, bool startDark,
                         const void* properties)
{
    WorldLightManager* lm = WorldLightManager::Get();
    if (!lm || !owner)
        return nullptr;
    if (Light3d* old = FindByOwner(owner, -1))
    {
        TraceLogPrintf(g_defaultLog.GetIndex(), "Attempting to create a second light for instance %s%02d\n",
                       owner->GetName(), int(owner->introUniqueID % 100));
        RemoveAt(IndexOf(old));
    }
    if (s_live == kPoolSize)
    {
        uint32 lowest = 0;
        for (uint32 i = 1; i < s_live; ++i)
            if (s_pool[i].priority < s_pool[lowest].priority)
                lowest = i;
        if (priority <= s_pool[lowest].priority)
            return nullptr;
        RemoveAt(lowest);
    }
    Light3d& e = s_pool[s_live];
    KIV_ASSERT_MSG(!(e.flags & kAlive), "!li->m_bIsAlive");
    e.owner = e.createdOwner = owner->GetHandle();
    e.age = 0;
    e.lifetime = lifetime;
    e.priority = priority;
    e.attachPoint = attachPoint;
    e.effectLightNumber = 0;
    e.fadeIn = e.fadeOut = 0;
    e.serial = ++s_serial;
    e.flags = kAlive | kRangeChanged;

    LightInstance light;
    std::memset(&light, 0, sizeof(light));
    if (properties)
    {
        std::memcpy(reinterpret_cast<uint8*>(&light) + kPropertyBegin, properties, kPropertyEnd - kPropertyBegin);
    }
    else
    {
        light.intensity = 1.0f;
        light.range = 1.0f;
        light.rangeScale = 1.0f;
        light.effectiveRangeScale = 1.0f;
        light.type = LightInstance::kTypePoint;
        light.SetRenderByte(LightInstance::kLightMask, 0x0F);
        BuildDefaultAttenuation(light.attenuation);
        light.defaultIntensity = 1.0f;
        light.defaultRangeScale = 1.0f;
        light.visibility = LightInstance::kShownInGameplay | LightInstance::kShownInCinematic;
    }
    e.baseIntensity = properties ? light.intensity : 1.0f;
    if (startDark)
        light.intensity = 0.0f;
    light.name = "Dynamic Light";
    light.keepInCellGroup = 1;
    light.id = -1;
    light.streamUnit = UnitOf(owner);
    KIV_ASSERT_MSG(light.streamUnit && light.streamUnit->pCellGroup,
                   "lightInstanceData.m_pStreamUnit && lightInstanceData.m_pStreamUnit->pCellGroup");
    // Identity, pointing straight down.
    light.world[0] = 1.0f;
    light.world[6] = 1.0f;
    light.world[9] = -1.0f;
    light.world[15] = 1.0f;
    AttachPosition(owner, light.world + 12);
    ++s_live;
    e.lightId = lm->AddLight(&light, true);
    lm->UpdateLight(e.lightId);
    return &e;
}

bool Light3d::Update(Light3d* e, int32 frameTime)
{
    float factor = 1.0f;
    if (e->age < e->fadeIn)
        factor = float(e->age) / float(e->fadeIn);
    else if (e->lifetime != -1 && e->lifetime < e->fadeOut)
        factor = float(e->lifetime) / float(e->fadeOut);
    e->age += frameTime;
    if (e->lifetime != -1)
    {
        e->lifetime -= frameTime;
        if (e->lifetime <= 0)
        {
            RemoveAt(IndexOf(e));
            return false;
        }
    }
    WorldLightManager* lm = WorldLightManager::Get();
    LightInstance* light = lm && e->lightId != -1 ? lm->GetLight(e->lightId) : nullptr;
    if (!light)
        return true;
    Instance* owner = e->owner.GetInstance();
    if (owner)
    {
        AttachPosition(owner, light->world + 12);
        const int32 fade = s_ownerFade ? s_ownerFade(owner) : 0;
        factor *= 1.0f - float(fade) / 4096.0f;
        if (s_ownerHidden && s_ownerHidden(owner))
            factor = 0.0f;
        light->streamUnit = UnitOf(owner);
        KIV_ASSERT_MSG(light->streamUnit && light->streamUnit->pCellGroup,
                       "light->m_pStreamUnit && light->m_pStreamUnit->pCellGroup");
    }
    light->intensity = e->baseIntensity * factor;
    if (SceneLight* s = light->sceneLight)
    {
        if (e->flags & kRangeChanged)
        {
            s->SetRange(light->range);
            e->flags &= uint8(~kRangeChanged);
        }
        Matrix m;
        for (int r = 0; r < 4; ++r)
            m.Row(r) = Vector3(light->world[4 * r], light->world[4 * r + 1], light->world[4 * r + 2],
                               light->world[4 * r + 3]);
        s->SetTransform(m);
        if (light->streamUnit && light->streamUnit->pCellGroup)
            s->SetCellGroup(light->streamUnit->pCellGroup);
        if (RenderLight* r = s->GetRenderLight())
            r->m_intensity = light->intensity;
    }
    else
        lm->UpdateLight(e->lightId);
    return true;
}

void Light3d::UpdateAll()
{
    UpdateAll(int32(g_gameLastFrameTime));
}

void Light3d::UpdateAll(int32 frameTime)
{
    for (uint32 i = 0; i < s_live;)
    {
        // A light that died is replaced by the last one, updated next in its place.
        if (Update(&s_pool[i], frameTime))
            ++i;
    }
}

void Light3d::KillAll()
{
    while (s_live)
        RemoveAt(s_live - 1);
}

void Light3d::Kill(Light3d* e, int32 fadeOutTime, bool immediate)
{
    if (!e || !(e->flags & kAlive))
        return;
    e->owner = InstanceHandle();
    e->fadeOut = fadeOutTime;
    if (e->lifetime == -1 || e->lifetime > fadeOutTime)
        e->lifetime = fadeOutTime;
    if (immediate || e->lifetime < 1)
        RemoveAt(IndexOf(e));
}

uint32 Light3d::GetNumLive()
{
    return s_live;
}

Light3d* Light3d::GetLive(uint32 index)
{
    return index < s_live ? &s_pool[index] : nullptr;
}

Light3d* Light3d::FindByOwner(const Instance* owner, int16 number)
{
    if (!owner)
        return nullptr;
    const InstanceHandle h = owner->GetHandle();
    for (uint32 i = 0; i < s_live; ++i)
        if (s_pool[i].owner == h && (number == -1 || s_pool[i].effectLightNumber == number))
            return &s_pool[i];
    return nullptr;
}

Light3d* Light3d::FindBySerial(int32 serial)
{
    for (uint32 i = 0; i < s_live; ++i)
        if ((s_pool[i].flags & kAlive) && s_pool[i].serial == serial)
            return &s_pool[i];
    return nullptr;
}

void Light3d::ResetPool()
{
    s_live = 0;
    for (uint32 i = 0; i < kPoolSize; ++i)
        s_pool[i].flags &= uint8(~(kAlive | kRangeChanged));
}
} // namespace kiv
