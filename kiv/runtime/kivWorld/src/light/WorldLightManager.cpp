// The light registry: ids, scene lights, notifiers and converters, the
// per-frame light update and the units' suns.
#include "kivWorld/light/WorldLightManager.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/scene/CellGroupUserData.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivSave/SaveInfo.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include "LightOptions.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneLight.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
WorldLightManager* s_pInstance = nullptr;
WorldLightManager::Query s_cinematicQuery = nullptr;
WorldLightManager::Query s_networkedQuery = nullptr;

uint32 LightTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("LightManager");
    return s_tag;
}

bool IsDirectional(const LightInstance* l)
{
    return l->type == LightInstance::kTypeDirectional;
}

SceneCellGroup* CellGroupOf(const LightInstance* l)
{
    return l->streamUnit ? l->streamUnit->pCellGroup : nullptr;
}

// The user data that keeps the unit's sun (an overlay's is its core unit's).
CellGroupUserData* SunDataOf(const LightInstance* l)
{
    const StreamUnit* u = l->streamUnit;
    if (u && u->pCoreUnit)
        u = u->pCoreUnit;
    return u ? u->pCellGroupUserData : nullptr;
}

int32 SceneLightTypeOf(uint32 type)
{
    switch (type)
    {
    case LightInstance::kTypeSpot:
        return SceneLight::kCone;
    case LightInstance::kTypeDirectional:
        return SceneLight::kDirectional;
    default:
        return SceneLight::kPoint;
    }
}

Matrix MatrixOf(const float* m)
{
    Matrix out;
    for (int r = 0; r < 4; ++r)
        out.Row(r) = Vector3(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
    return out;
}

void SetColourAndIntensity(SceneLight* s, const float* colour, float intensity)
{
    if (RenderLight* r = s ? s->GetRenderLight() : nullptr)
    {
        std::memcpy(r->m_colour, colour, sizeof(r->m_colour));
        r->m_intensity = intensity;
    }
}

UnitLightGroupRef RefOf(const LightInstance* l)
{
    UnitLightGroupRef r;
    r.unitId = l->unitGroupUnit;
    r.index = l->unitGroupIndex;
    return r;
}

bool VisibleInMode(const LightInstance* l, bool cinematic)
{
    return (l->visibility & (cinematic ? LightInstance::kShownInCinematic : LightInstance::kShownInGameplay)) != 0;
}
} // namespace

Option<bool>& LightDistanceCullingOffOption()
{
    return WorldOptions::DisableLightDistanceCulling();
}
Option<bool>& SunInterpolationOffOption()
{
    return WorldOptions::DisableSunInterpolation();
}
Option<bool>& LightSaveAllowedOption()
{
    return WorldOptions::AllowLightSaveRestore();
}
Option<bool>& LightSaveDebugOption()
{
    return WorldOptions::DebugLightSaveRestore();
}
TraceLog& LightManagerLog()
{
    static TraceLog s_log("LightManager", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}
bool LightCinematicPlaying()
{
    return s_cinematicQuery && s_cinematicQuery();
}
bool LightNetworkedGame()
{
    return s_networkedQuery && s_networkedQuery();
}

uint32 BuildLightMask(const uint8* b, uint8 visibility)
{
    uint32 mask = 0;
    // Byte 0 bits 3, 2, 1, 0 -> mask bits 0..3.
    for (uint32 i = 0; i < 4; ++i)
        if (b[0] & (1u << (3 - i)))
            mask |= 1u << i;
    // Byte 1 bits 0..7 -> mask bits 4..11.
    mask |= uint32(b[1]) << 4;
    // Byte 0 bits 4..7 -> mask bits 12..15.
    mask |= uint32(b[0] >> 4) << 12;
    // Visibility bits 2, 3, 4 -> mask bits 24, 25, 31.
    if (visibility & 0x04)
        mask |= 1u << 24;
    if (visibility & 0x08)
        mask |= 1u << 25;
    if (visibility & 0x10)
        mask |= 1u << 31;
    return mask;
}

ILightNotifier::~ILightNotifier()
{
    KIV_ASSERT_MSG(!m_pPrev && !m_pNext, "!m_pPrev && !m_pNext");
}

ILightConverter::~ILightConverter()
{
    KIV_ASSERT_MSG(!m_pPrev && !m_pNext, "!m_pPrev && !m_pNext");
}

void LightBlend::Set(float value, float time)
{
    if (time > 0.0f)
    {
        start = Current();
        target = value;
        ease = 0;
        t = 0.0f;
        duration = time;
        rate = 1.0f / time;
    }
    else
    {
        start = target = value;
        t = 1.0f;
        duration = rate = 0.0f;
    }
}

void LightBlend::Advance(float dt)
{
    if (t < 1.0f)
    {
        t += rate * dt;
        if (t > 1.0f)
            t = 1.0f;
    }
}

WorldLightManager::WorldLightManager()
    : m_freeHead(-1),
      m_registered(0),
      m_pFirstNotifier(nullptr),
      m_pLastNotifier(nullptr),
      m_pFirstConverter(nullptr),
      m_pLastConverter(nullptr),
      m_currentSun(nullptr)
{
    m_lights.reserve(kInitialCapacity);
    for (auto& scale : m_colourScale)
        for (float& c : scale)
            c = 1.0f;
    ResetAllGlobalLightGroups(0.0f);
}

WorldLightManager::~WorldLightManager()
{
    for (uint32 id = 0; id < m_lights.size(); ++id)
        if (m_lights[id].instance)
            RemoveLight(int32(id));
}

void WorldLightManager::Create()
{
    KIV_ASSERT_MSG(!s_pInstance, "!s_pInstance");
    if (s_pInstance)
        return;
    void* memory = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(WorldLightManager), LightTag());
    s_pInstance = memory ? new (memory) WorldLightManager() : nullptr;
    LightManager::Set(s_pInstance);
}

void WorldLightManager::Destroy()
{
    if (!s_pInstance)
        return;
    if (LightManager::Get() == s_pInstance)
        LightManager::Set(nullptr);
    s_pInstance->~WorldLightManager();
    Alloc::GetDefaultAllocator()->Free(s_pInstance);
    s_pInstance = nullptr;
}

WorldLightManager* WorldLightManager::Get()
{
    return s_pInstance;
}

void WorldLightManager::AddLight(void* instance, const void* properties)
{
    KIV_UNUSED(properties);
    LightInstance* l = static_cast<LightInstance*>(instance);
    if (l && l->id == -1)
        AddLight(l, false);
}

void WorldLightManager::RemoveLight(void* instance)
{
    LightInstance* l = static_cast<LightInstance*>(instance);
    if (l && l->id != -1)
    {
        RemoveLight(l->id);
        l->id = -1;
    }
}

void WorldLightManager::LightInstanceChanged(void* instance)
{
    LightInstance* l = static_cast<LightInstance*>(instance);
    if (l && l->id != -1)
        UpdateLight(l->id);
}

void WorldLightManager::SetCinematicQuery(Query playing)
{
    s_cinematicQuery = playing;
}

void WorldLightManager::SetNetworkedGameQuery(Query networked)
{
    s_networkedQuery = networked;
}

int32 WorldLightManager::AddLight(LightInstance* light, bool copy)
{
    if (!light)
        return -1;
    int32 id;
    if (m_freeHead >= 0)
    {
        id = m_freeHead;
        m_freeHead = m_lights[uint32(id)].word;
    }
    else
    {
        if (m_lights.size() == m_lights.capacity())
            m_lights.reserve(m_lights.capacity() ? m_lights.capacity() * 2 : 1);
        id = int32(m_lights.size());
        m_lights.push_back(Slot{nullptr, 0});
    }
    if (light->type == LightInstance::kTypeBox)
    {
        const float x = light->box[0] + light->box[1];
        const float y = light->box[2] + light->box[3];
        const float z = light->box[4] + light->box[5];
        light->range = std::sqrt(x * x + y * y + z * z);
    }
    LightInstance* record = light;
    if (copy)
    {
        void* memory = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(LightInstance), LightTag());
        record = static_cast<LightInstance*>(memory);
        std::memcpy(record, light, sizeof(LightInstance));
    }
    m_lights[uint32(id)].instance = record;
    m_lights[uint32(id)].word = copy ? 1 : 0;
    record->id = id;
    ++m_registered;
    bool skipped = false;
    for (ILightNotifier* n = m_pFirstNotifier; n && !skipped; n = n->m_pNext)
        skipped = n->ShouldSkipLight(record) != 0;
    if (!skipped)
    {
        CreateSceneLight(record);
        for (ILightNotifier* n = m_pFirstNotifier; n; n = n->m_pNext)
            n->OnLightAdded(record);
    }
    if (copy)
    {
        light->id = id;
        light->sceneLight = record->sceneLight;
    }
    return id;
}

LightInstance* WorldLightManager::GetLight(int32 id) const
{
    KIV_ASSERT_MSG(id != -1, "With our update to lightgroups, it's possible to have 'unloaded' light data.  Please "
                             "handle/guard againt the invalidIndex case in your calling function");
    KIV_ASSERT_MSG(id < 0 || uint32(id) < m_lights.size(), "lightId < m_lights.size()");
    if (id < 0 || uint32(id) >= m_lights.size())
        return nullptr;
    KIV_ASSERT_MSG(m_lights[uint32(id)].instance, "m_lights[lightId].m_pInstance");
    return m_lights[uint32(id)].instance;
}

uint32 WorldLightManager::GetNumRegistered() const
{
    return m_registered;
}

void WorldLightManager::RemoveLight(int32 id)
{
    if (id == -1)
        return;
    KIV_ASSERT_MSG(id >= 0 && uint32(id) < m_lights.size(), "lightId < m_lights.size()");
    if (id < 0 || uint32(id) >= m_lights.size())
        return;
    Slot& slot = m_lights[uint32(id)];
    if (!slot.instance)
    {
        KIV_ASSERT_MSG(false, "m_lights[lightId].m_pInstance");
        TraceLogPrintf(LightManagerLog().GetIndex(), "WorldLightManager::RemoveLight asked to remove non-existent light id %d\n",
                       int(id));
        return;
    }
    LightInstance* l = slot.instance;
    l->intensity = l->defaultIntensity;
    std::memcpy(l->colour, l->defaultColour, 3);
    l->rangeScale = l->defaultRangeScale;
    for (ILightNotifier* n = m_pFirstNotifier; n; n = n->m_pNext)
        n->OnLightRemoved(l);
    if (l->sceneLight)
        DestroySceneLight(l);
    if (slot.word)
        Alloc::GetDefaultAllocator()->Free(l);
    slot.instance = nullptr;
    slot.word = m_freeHead;
    m_freeHead = id;
    --m_registered;
}

void WorldLightManager::CreateSceneLight(LightInstance* light)
{
    Scene* scene = SceneLayer::GetScene();
    if (!scene)
        return;
    SceneLight* s = scene->CreateLight(SceneLightTypeOf(light->type), light->range);
    if (!s)
        return;
    s->SetEnabled(!IsDirectional(light));
    float colour[4];
    for (uint32 i = 0; i < 3; ++i)
        colour[i] = float(light->colour[i]) / 255.0f;
    colour[3] = 1.0f;
    SetColourAndIntensity(s, colour, light->intensity);
    s->SetTransform(MatrixOf(light->world));
    for (ILightConverter* c = m_pFirstConverter; c; c = c->m_pNext)
        c->ConvertSceneLight(s, light);
    light->sceneLight = s;
    ApplySceneLightProperties(light, CellGroupOf(light));
}

void WorldLightManager::ApplySceneLightProperties(LightInstance* light, SceneCellGroup* cellGroup)
{
    SceneLight* s = light ? light->sceneLight : nullptr;
    KIV_ASSERT_MSG(s, "pLight");
    if (!s)
        return;
    light->localComputed = 0;
    bool shadows = light->RenderByte(LightInstance::kCastsShadows) != 0 && light->type != LightInstance::kTypePoint;
    uint8 maskBytes[2] = {light->RenderByte(LightInstance::kLightMask), light->RenderByte(LightInstance::kLightMask + 1)};
    uint32 lightMask = BuildLightMask(maskBytes, light->visibility);
    maskBytes[0] = light->RenderByte(LightInstance::kShadowMask);
    maskBytes[1] = light->RenderByte(LightInstance::kShadowMask + 1);
    const uint32 shadowMask = BuildLightMask(maskBytes, light->visibility);
    if ((light->category == 2 || light->category == 5) && LightNetworkedGame())
    {
        lightMask = 8;
        shadows = false;
    }
    s->SetLightMask(lightMask);
    s->SetShadowMask(shadowMask);
    s->SetCastShadows(shadows);
    s->SetRange((light->type == LightInstance::kTypeFixedRange && light->distanceFade)
                    ? light->fadeStart + light->fadeLength
                    : light->range);
    s->SetName(light->name ? light->name : "");
    SceneCellGroup* group = (light->globalCell || IsDirectional(light)) ? nullptr : cellGroup;
    if (!group && s->GetScene())
        group = s->GetScene()->GetCellGroup(0); // the global cell group
    s->SetCellGroup(group);
    s->SetUpdateMode((light->keepInCellGroup || shadows || light->parented) ? SceneEntity::kDynamic
                                                                            : SceneEntity::kStatic);
}

void WorldLightManager::UpdateLight(int32 id)
{
    LightInstance* l = GetLight(id);
    if (!l)
        return;
    bool remove = false;
    for (ILightNotifier* n = m_pFirstNotifier; n && !remove; n = n->m_pNext)
        remove = n->ShouldRemoveFromScene(l) != 0;
    if (remove)
    {
        if (l->sceneLight)
            DestroySceneLight(l);
        return;
    }
    if (!l->sceneLight)
    {
        CreateSceneLight(l);
        return;
    }
    SceneLight* s = l->sceneLight;
    const bool enabled = s->IsEnabled();
    float colour[4];
    for (uint32 i = 0; i < 3; ++i)
        colour[i] = float(l->colour[i]) / 255.0f;
    colour[3] = 1.0f;
    SetColourAndIntensity(s, colour, l->intensity);
    s->SetTransform(MatrixOf(l->world));
    for (ILightConverter* c = m_pFirstConverter; c; c = c->m_pNext)
        c->ConvertSceneLight(s, l);
    ApplySceneLightProperties(l, CellGroupOf(l));
    s->SetEnabled(enabled);
}

void WorldLightManager::MoveLight(LightInstance* light, const Vector3& delta)
{
    if (!light)
        return;
    for (ILightNotifier* n = m_pFirstNotifier; n; n = n->m_pNext)
        if (n->ShouldSkipMove(light, delta))
            return;
    if (light->sceneLight && !IsDirectional(light))
    {
        Matrix m = light->sceneLight->GetTransform();
        const Vector3 p = m.GetRow(3);
        m.Row(3) = Vector3(p.x + delta.x, p.y + delta.y, p.z + delta.z, p.w);
        light->sceneLight->SetTransform(m);
    }
}

void WorldLightManager::DestroySceneLight(LightInstance* light)
{
    SceneLight* s = light ? light->sceneLight : nullptr;
    if (!s)
        return;
    if (m_currentSun == s)
        m_currentSun = nullptr;
    if (CellGroupUserData* g = SunDataOf(light))
    {
        if (g->m_sunLightProps.sceneLight == s)
            g->m_sunLightProps = SunLightProps();
        if (g->m_sunLightPropsOutgoing.sceneLight == s)
            g->m_sunLightPropsOutgoing = SunLightProps();
    }
    light->sceneLight = nullptr;
    s->Release();
}

void WorldLightManager::ResetAllLightDefaults()
{
    for (Slot& slot : m_lights)
    {
        if (LightInstance* l = slot.instance)
        {
            l->disabled = 0;
            l->intensity = l->defaultIntensity;
            std::memcpy(l->colour, l->defaultColour, 3);
            l->rangeScale = l->defaultRangeScale;
        }
    }
}

void WorldLightManager::SetColourScale(uint32 index, const float* rgba)
{
    if (index < 2 && rgba)
        std::memcpy(m_colourScale[index], rgba, sizeof(m_colourScale[index]));
}

void WorldLightManager::AddNotifier(ILightNotifier* n)
{
    KIV_ASSERT_MSG(n && !n->m_pNext && m_pLastNotifier != n, "!pNotifier->m_pNext && m_pLastNotifier != pNotifier");
    if (!n || n->m_pNext || m_pLastNotifier == n)
        return;
    n->m_pPrev = nullptr;
    n->m_pNext = m_pFirstNotifier;
    if (m_pFirstNotifier)
        m_pFirstNotifier->m_pPrev = n;
    else
        m_pLastNotifier = n;
    m_pFirstNotifier = n;
}

void WorldLightManager::RemoveNotifier(ILightNotifier* n)
{
    if (!n)
        return;
    if (n->m_pPrev)
        n->m_pPrev->m_pNext = n->m_pNext;
    else if (m_pFirstNotifier == n)
        m_pFirstNotifier = n->m_pNext;
    if (n->m_pNext)
        n->m_pNext->m_pPrev = n->m_pPrev;
    else if (m_pLastNotifier == n)
        m_pLastNotifier = n->m_pPrev;
    n->m_pPrev = n->m_pNext = nullptr;
}

void WorldLightManager::AddConverter(ILightConverter* c)
{
    KIV_ASSERT_MSG(c && !c->m_pNext && m_pLastConverter != c, "!pConverter->m_pNext && m_pLastConverter != pConverter");
    if (!c || c->m_pNext || m_pLastConverter == c)
        return;
    c->m_pPrev = nullptr;
    c->m_pNext = m_pFirstConverter;
    if (m_pFirstConverter)
        m_pFirstConverter->m_pPrev = c;
    else
        m_pLastConverter = c;
    m_pFirstConverter = c;
}

void WorldLightManager::RemoveConverter(ILightConverter* c)
{
    if (!c)
        return;
    if (c->m_pPrev)
        c->m_pPrev->m_pNext = c->m_pNext;
    else if (m_pFirstConverter == c)
        m_pFirstConverter = c->m_pNext;
    if (c->m_pNext)
        c->m_pNext->m_pPrev = c->m_pPrev;
    else if (m_pLastConverter == c)
        m_pLastConverter = c->m_pPrev;
    c->m_pPrev = c->m_pNext = nullptr;
}

int32 WorldLightManager::AddUnitLight(LightInstance* light, StreamUnit* unit)
{
    KIV_ASSERT_MSG(unit && unit->pCellGroup, "pStreamUnit && pStreamUnit->pCellGroup");
    if (!light || !unit)
        return -1;
    light->streamUnit = unit;
    return AddLight(light, false);
}

void WorldLightManager::OnUnitStreamIn(StreamUnit* unit)
{
    if (!unit || !unit->level || !unit->level->worldData)
        return;
    AddUnitLightGroups(unit);
    WorldData* w = unit->level->worldData;
    const UnitData* d = unit->level->unitData;
    for (uint32 i = 0; i < w->numLights; ++i)
    {
        LightInstance& l = w->lights[i];
        l.streamUnit = unit;
        l.id = -1;
        // The lights of a group that a stream layer adds and removes wait for the layer.
        if (l.unitGroupUnit != 0 && int32(l.unitGroupUnit) == unit->StreamUnitID && d &&
            l.unitGroupIndex < d->numLightGroups &&
            (d->lightGroups[l.unitGroupIndex].flags & UnitLightGroup::kLightsByLayer))
            continue;
        AddUnitLight(&l, unit);
    }
    if (SaveInfo* info = SaveInfo::GetWorking())
        for (SavedBlock* b = info->First(); b; b = info->Next(b))
            if (b->GetKind() == SAVED_ID_LIGHTDATA && reinterpret_cast<const uint32*>(b)[2] == uint32(unit->StreamUnitID))
            {
                RestoreSavedUnitLightData(b);
                break;
            }
}

void WorldLightManager::OnUnitStreamOut(StreamUnit* unit)
{
    if (!unit || !unit->level || !unit->level->worldData)
        return;
    RemoveUnitLightGroups(unit);
    WorldData* w = unit->level->worldData;
    for (uint32 i = 0; i < w->numLights; ++i)
    {
        LightInstance& l = w->lights[i];
        if (l.id != -1)
        {
            RemoveLight(l.id);
            l.id = -1;
        }
    }
}

void WorldLightManager::OnStreamLayerLights(StreamUnit* unit, int32 layer, bool activate)
{
    if (!unit || !unit->level || !unit->level->worldData)
        return;
    WorldData* w = unit->level->worldData;
    for (uint32 i = 0; i < w->numLights; ++i)
    {
        LightInstance& l = w->lights[i];
        if (!IsUnitLightGroupDrivenByLayer(RefOf(&l), layer, unit))
            continue;
        if (activate && l.id == -1)
            AddUnitLight(&l, unit);
        else if (!activate && l.id != -1)
        {
            RemoveLight(l.id);
            l.id = -1;
        }
    }
}

void WorldLightManager::MoveUnitLights(StreamUnit* unit, const Vector3& delta)
{
    if (!unit || !unit->level || !unit->level->worldData)
        return;
    WorldData* w = unit->level->worldData;
    for (uint32 i = 0; i < w->numLights; ++i)
        if (w->lights[i].id != -1)
            MoveLight(&w->lights[i], delta);
}

void WorldLightManager::MoveAllLights(const Vector3& delta)
{
    for (Slot& slot : m_lights)
        if (slot.instance)
            MoveLight(slot.instance, delta);
}

bool WorldLightManager::GetSunLightProps(StreamUnit* unit, SunLightProps* out, bool fallBackToOutgoing) const
{
    if (unit && unit->pCoreUnit)
        unit = unit->pCoreUnit;
    KIV_ASSERT_MSG(unit, "pUnit");
    KIV_ASSERT_MSG(!unit || unit->pCellGroup, "pUnit->pCellGroup");
    if (!unit || !unit->pCellGroupUserData || !out)
        return false;
    const CellGroupUserData* g = unit->pCellGroupUserData;
    if (g->m_sunLightProps.sceneLight)
    {
        *out = g->m_sunLightProps;
        return true;
    }
    if (fallBackToOutgoing && g->m_sunLightPropsOutgoing.sceneLight)
    {
        *out = g->m_sunLightPropsOutgoing;
        return true;
    }
    return false;
}

bool WorldLightManager::GetOutgoingSunLightProps(StreamUnit* unit, SunLightProps* out) const
{
    if (unit && unit->pCoreUnit)
        unit = unit->pCoreUnit;
    KIV_ASSERT_MSG(unit, "pUnit");
    KIV_ASSERT_MSG(!unit || unit->pCellGroup, "pUnit->pCellGroup");
    if (!unit || !unit->pCellGroupUserData || !out || !unit->pCellGroupUserData->m_sunLightPropsOutgoing.sceneLight)
        return false;
    *out = unit->pCellGroupUserData->m_sunLightPropsOutgoing;
    return true;
}

bool WorldLightManager::IsLightOn(const LightInstance* l) const
{
    if (const CellGroupUserData* g = SunDataOf(l))
        if (g->m_hidden)
            return false;
    if (l->disabled)
        return false;
    if (!IsGlobalLightGroupEnabled(l->globalGroup))
        return false;
    if (!IsUnitLightGroupActive(RefOf(l)))
        return false;
    return VisibleInMode(l, LightCinematicPlaying());
}

float WorldLightManager::DistanceFadeFactor(const LightInstance* l, const Vector3& view, bool* on) const
{
    if (!*on || LightDistanceCullingOffOption().Get() || !l->distanceFade)
        return 1.0f;
    float d = 0.0f;
    if (!IsDirectional(l))
    {
        // Distance to the light's bounding sphere.
        const float dx = view.x - l->world[12], dy = view.y - l->world[13], dz = view.z - l->world[14];
        d = std::sqrt(dx * dx + dy * dy + dz * dz) - l->range;
        if (d < 0.0f)
            d = 0.0f;
    }
    const float s = l->fadeStart, len = l->fadeLength;
    const float m = std::fmin(0.3f * s, 0.5f * len);
    const float far = s + len - m;
    const float near = far - len;
    const bool inverted = l->distanceFadeInverted != 0;
    float factor;
    if (d >= far)
    {
        *on = inverted;
        factor = 1.0f;
    }
    else if (d <= near)
    {
        *on = !inverted;
        factor = 1.0f;
    }
    else
    {
        factor = 1.0f - (d - near) / len;
        if (inverted)
            factor = 1.0f - factor;
    }
    KIV_ASSERT_MSG(factor >= 0.0f && factor <= 1.0f, "(intensity >= 0.f) && (intensity <= 1.f)");
    return factor;
}

void WorldLightManager::UpdateLights(const Vector3& view)
{
    for (uint32 id = 0; id < m_lights.size(); ++id)
    {
        LightInstance* l = m_lights[id].instance;
        SceneLight* s = l ? l->sceneLight : nullptr;
        if (!s)
            continue;
        bool on = IsLightOn(l);
        const float fade = DistanceFadeFactor(l, view, &on);
        if (!IsDirectional(l))
        {
            if (on && l->RenderByte(LightInstance::kRefreshSetting))
                if (RenderLight* r = s->GetRenderLight())
                    ++r->m_shadowRefreshes;
            s->SetEnabled(on);
        }
        if (!on)
            continue;
        const UnitLightGroupRef ref = RefOf(l);
        const float groupFade = GetUnitLightGroupFade(ref) * GetGlobalLightGroupFade(l->globalGroup);
        const float intensity = l->intensity * fade * GetGlobalLightGroupIntensity(l->globalGroup) *
                                GetUnitLightGroupIntensity(ref) * groupFade;
        const float globalRange = GetGlobalLightGroupRange(l->globalGroup);
        const float unitRange = GetUnitLightGroupRange(ref);
        float rangeScale = globalRange * l->rangeScale * unitRange;
        if (!(rangeScale > 0.0f && rangeScale <= 1.0f))
        {
            KIV_ASSERTF(false, "CONTENT ISSUE with LightId %d:%s m_rangeScale(%.4f) must be in (0, 1].  %.4f and %.4f, %.4f",
                        int(id), l->name ? l->name : "None", double(rangeScale), double(globalRange),
                        double(l->rangeScale), double(unitRange));
            rangeScale = rangeScale > 1.0f ? 1.0f : (rangeScale < 1e-05f ? 1e-05f : rangeScale);
        }
        l->effectiveRangeScale = rangeScale;
        const float range = rangeScale * l->range;
        const uint32 scaleIndex = l->RenderHalf(LightInstance::kColourScaleIndex) ? 1u : 0u;
        float colour[4];
        for (uint32 i = 0; i < 3; ++i)
            colour[i] = float(l->colour[i]) / 255.0f * m_colourScale[scaleIndex][i];
        colour[3] = 1.0f;

        CellGroupUserData* g = SunDataOf(l);
        if (g && !g->m_sunLightProps.sceneLight && g->m_sunLightPropsOutgoing.sceneLight != s && IsDirectional(l))
        {
            g->m_sunLightProps.sceneLight = s;
            g->m_sunLightProps.light = l;
        }
        if (g && g->m_sunLightProps.sceneLight == s)
        {
            std::memcpy(g->m_sunLightProps.colour, colour, sizeof(colour));
            g->m_sunLightProps.intensity = intensity;
            g->m_sunLightProps.fade = 1.0f;
        }
        else if (g && g->m_sunLightPropsOutgoing.sceneLight == s)
        {
            std::memcpy(g->m_sunLightPropsOutgoing.colour, colour, sizeof(colour));
            g->m_sunLightPropsOutgoing.intensity = intensity;
            g->m_sunLightPropsOutgoing.fade = groupFade;
        }
        else
        {
            SetColourAndIntensity(s, colour, intensity);
            if (l->type != LightInstance::kTypeFixedRange)
            {
                KIV_ASSERT_MSG(range <= l->range, "newRange <= pSceneLight->GetRange()");
                s->SetRange(range);
            }
        }
    }
}

bool WorldLightManager::IsGroupFadingOutForLight(const LightInstance* l) const
{
    return IsGlobalLightGroupFadingOut(l->globalGroup) || IsUnitLightGroupFadingOut(RefOf(l));
}

void WorldLightManager::UpdateSunLights(StreamUnit* unit, bool cinematic)
{
    if (unit->pCoreUnit || !unit->pCellGroupUserData)
        return;
    CellGroupUserData* g = unit->pCellGroupUserData;
    const bool hasActive = g->m_sunLightProps.sceneLight != nullptr;
    const bool hasOutgoing = g->m_sunLightPropsOutgoing.sceneLight != nullptr;
    if (!hasActive && !hasOutgoing)
        return;
    bool foundActive = false, foundOutgoing = false;
    if (hasActive)
    {
        LightInstance* l = g->m_sunLightProps.light;
        foundActive = l != nullptr;
        KIV_ASSERT_MSG(l && l->sceneLight == g->m_sunLightProps.sceneLight,
                       "pSceneLight == pData->m_sunLightProps.m_pSceneLight");
        const bool stays = l && !g->m_hidden && !l->disabled && IsDirectional(l) && VisibleInMode(l, cinematic) &&
                           IsGlobalLightGroupEnabled(l->globalGroup) && IsUnitLightGroupActive(RefOf(l));
        if (stays && IsGroupFadingOutForLight(l))
        {
            g->m_sunLightPropsOutgoing = g->m_sunLightProps;
            g->m_sunLightProps = SunLightProps();
        }
        else if (!stays)
            g->m_sunLightProps = SunLightProps();
    }
    if (hasOutgoing)
    {
        LightInstance* l = g->m_sunLightPropsOutgoing.light;
        foundOutgoing = l != nullptr;
        KIV_ASSERT_MSG(l && l->sceneLight == g->m_sunLightPropsOutgoing.sceneLight,
                       "pSceneLight == pData->m_sunLightPropsOutgoing.m_pSceneLight");
        if (!l || !IsGroupFadingOutForLight(l))
            g->m_sunLightPropsOutgoing = SunLightProps();
    }
    KIV_ASSERT_MSG((!hasActive || foundActive) && (!hasOutgoing || foundOutgoing),
                   "(!bHasActiveSunLight || bFoundActiveSunLight) && (!bHasOutgoingSunLight || bFoundOutgoingSunLight)");
}

void WorldLightManager::Update(float dt)
{
    for (ILightNotifier* n = m_pFirstNotifier; n; n = n->m_pNext)
        n->OnUpdate();
    UpdateGlobalLightGroups(dt);
    UpdateUnitLightGroups(dt);
    const bool cinematic = LightCinematicPlaying();
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].IsLoaded())
            UpdateSunLights(&table[s], cinematic);
}

void WorldLightManager::SelectSunLight(int32 unitId)
{
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    if (unit && unit->pCoreUnit)
        unit = unit->pCoreUnit;
    // Without an interpolation between suns, the unit's active sun is the sun.
    SceneLight* sun = nullptr;
    if (unit && unit->pCellGroupUserData)
    {
        const SunLightProps& p = unit->pCellGroupUserData->m_sunLightProps;
        sun = p.sceneLight;
        if (sun && p.light)
        {
            SetColourAndIntensity(sun, p.colour, p.intensity);
            Matrix m = MatrixOf(p.light->world);
            m.Row(3) = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
            sun->SetTransform(m);
        }
    }
    if (sun == m_currentSun)
        return;
    if (m_currentSun)
        m_currentSun->SetEnabled(false);
    if (sun)
        sun->SetEnabled(true);
    m_currentSun = sun;
}
} // namespace kiv
