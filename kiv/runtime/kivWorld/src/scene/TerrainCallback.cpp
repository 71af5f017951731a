#include "kivWorld/scene/TerrainCallback.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "scene/SceneLayerInternal.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/StreamComponent.h"
#include "kivRender/common/TerrainRenderInstance.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivResource/IdMap.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
float s_points[kMaxDistortionPoints][4];
uint32 s_numPoints = 0;
float s_segments[kMaxDistortionSegments][8];
uint32 s_numSegments = 0;
TerrainCallback::WaterVolumeQuery s_waterVolumeQuery = nullptr;
TerrainCallback::MaterialLookup s_terrainMaterialLookup = nullptr;

const float kMoveEpsilon = 0.000061035156f; // 2^-14

StreamUnit* UnitOfGroup(const TerrainGroup* group)
{
    const LevelData* level = static_cast<const LevelData*>(group->level);
    return level ? StreamUnit::FindLoaded(level->unitId) : nullptr;
}

uint32 TerrainTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/Terrain");
    return s_tag;
}

Vector3 V3(const Float4& f)
{
    return Vector3(f.x, f.y, f.z, 0.0f);
}

float SegmentDistance(const Vector3& p, const Vector3& a, const Vector3& b)
{
    const Vector3 ab = b - a;
    const float len2 = Dot3Scalar(ab, ab);
    float t = len2 > 0.0f ? Dot3Scalar(p - a, ab) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (p - (a + ab * t)).Length3();
}

float BlendDistanceOf(const UnitData* d, int32 unitId)
{
    for (uint32 i = 0; d && d->blendTable && i < d->numBlendEntries; ++i)
        if (int32(d->blendTable[i].unitId) == unitId)
            return d->blendTable[i].distance;
    return 0.0f;
}

void LogTerrainGroupInfo()
{
    IdMap* map = IdMap::Create();
    char path[512];
    std::snprintf(path, sizeof(path), "%s%s\\terraingroup.ids", STREAM_GetDataRoot(), STREAM_GetCurrentLevelName());
    if (map)
        map->Load(path);
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* u = &table[s];
        if (!u->IsLoaded() || !u->level || !u->level->terrain)
            continue;
        const Terrain* t = u->level->terrain;
        const int log = StreamLog().GetIndex();
        TraceLogPrintf(log, "Unit: %s\n", u->name);
        TraceLogPrintf(log, "ADMD TerrainGroup count: %d\n",
                       u->level->worldData ? int(u->level->worldData->numTerrainGroupData) : 0);
        TraceLogPrintf(log, "Actual TerrainGroup count: %d\n", int(t->numTerrainGroups));
        TraceLogPrintf(log, "The number in the following list is the number of mesh instances in that group\n");
        for (uint32 i = 0; i < t->numTerrainGroups; ++i)
        {
            const TerrainGroup* g = t->terrainGroups[i];
            char name[IdMap::kMaxLinkText];
            const char* text = map ? map->GetText(name, sizeof(name), g->levelId, false) : nullptr;
            TraceLogPrintf(log, "     %s: %d\n", text ? text : "?", int(g->meshInstanceCount));
        }
    }
    if (map)
        IdMap::Destroy(map);
}
} // namespace

TerrainCallback& TerrainCallback::Get()
{
    static TerrainCallback s_callback;
    return s_callback;
}

void TerrainCallback::SetWaterVolumeQuery(WaterVolumeQuery query)
{
    s_waterVolumeQuery = query;
}

void TerrainCallback::SetMaterialLookup(MaterialLookup lookup)
{
    s_terrainMaterialLookup = lookup;
}

bool TerrainCallback::PrepareTerrainInstance(TerrainRenderInstance* instance, TerrainRenderParams* params)
{
    if ((instance->m_flags & TerrainRenderInstance::kFlagInstancedImf) && WorldOptions::DisableInstancedTerrainImfs().Get())
        return false;
    const TerrainGroup* group = static_cast<const TerrainGroup*>(instance->m_terrainGroup);
    if (!group)
    {
        if (WorldOptions::UseRadialStreaming().Get())
        {
            instance->m_renderSwitchA = true;
            params->flagByte |= 0x4;
        }
        return true;
    }
    StreamUnit* unit = UnitOfGroup(group);
    KIV_ASSERT_MSG(unit, "pStreamUnit");
    const TerrainGroupSettings* s = group->settings;
    if (!unit || !s || (s->flags & TerrainGroupSettings::kNeverDrawn) || unit->pCoreUnit)
        return false;
    params->value = s->renderCopy;
    const uint8 f = s->flags;
    instance->m_renderSwitchA = (f & TerrainGroupSettings::kRenderSwitchA) != 0;
    instance->m_floatSetting = s->renderSetting;
    params->flagByte = uint8((params->flagByte & ~0x6u) | ((f & 0x08) ? 0x4u : 0u) | ((f & 0x20) ? 0x2u : 0u));
    if (!(s->flags2 & 0x1))
        params->flagByte &= uint8(~0x1u);
    if (!(f & TerrainGroupSettings::kKeepRenderWord0))
        params->flags &= ~0x1u;
    if (!(f & TerrainGroupSettings::kKeepRenderWord31))
        params->flags &= ~0x80000000u;
    if (!(f & TerrainGroupSettings::kKeepRenderWord1))
        params->flags &= ~0x2u;
    if (f & TerrainGroupSettings::kWaterPlane)
    {
        if (unit->StreamUnitID != SceneLayer::GetCameraUnitID())
            return false;
        const Vector3 camera = SceneLayer::GetCameraPosition();
        const Float4& o = unit->level->worldOffset;
        params->origin[0] = camera.x + group->position2.x - o.x - group->waterPlaneOffset[0];
        params->origin[1] = camera.y + group->position2.y - o.y - group->waterPlaneOffset[1];
        params->origin[2] = camera.z + group->position2.z - o.z - group->waterPlaneOffset[2];
        params->origin[3] = camera.w + group->position2.w - o.w - 3.0517578125e-05f;
        SceneLayer::SetWaterPlaneVisible();
    }
    return true;
}

bool TerrainCallback::PrepareWater(TerrainRenderInstance* instance)
{
    const TerrainGroup* group = static_cast<const TerrainGroup*>(instance->m_terrainGroup);
    TerrainGroupSettings* s = group ? group->settings : nullptr;
    if (!s || !(s->waterFlags & 1u) || !SceneLayer::HasCameraPosition())
        return true;
    StreamUnit* unit = UnitOfGroup(group);
    if (s->waterVolumeIntro == -1)
    {
        char name[128];
        GetTerrainGroupName(group, name, sizeof(name));
        KIV_ASSERTF(false, "Water Volume not set for Terrain Group '%s' @ '%s'", name, unit ? unit->name : "?");
        return true;
    }
    const WorldData* w = unit && unit->level ? unit->level->worldData : nullptr;
    const Intro* intro = w && s->waterVolumeIntro >= 0 && uint32(s->waterVolumeIntro) < w->m_introCount
                             ? w->m_ppIntros[s->waterVolumeIntro]
                             : nullptr;
    Instance* volume = intro ? InstanceManager::Get().FindByIntroUniqueID(intro->uniqueId) : nullptr;
    Vector3 centre, half;
    const bool found = volume && s_waterVolumeQuery && s_waterVolumeQuery(volume, &centre, &half);
    KIV_ASSERT_MSG(found, "wvData");
    if (!found)
        return true;
    const float sizeX = 2.0f * half.x, sizeY = 2.0f * half.y;
    WaterSurface* surface = static_cast<WaterSurface*>(s->waterSurface);
    if (!surface)
    {
        const float settings[4] = {s->waterFloats[2], s->waterFloats[1], s->waterFloats[0], s->waterFloats[3]};
        s->waterSurface = KIV_NEW(WaterSurface, TerrainTag(), settings);
        return true;
    }
    if (sizeX > 0.0f && sizeY > 0.0f)
    {
        float* t = instance->m_textureTransforms[4];
        t[0] = 1.0f / sizeX;
        t[1] = 1.0f / sizeY;
        t[2] = 0.5f - centre.x / sizeX;
        t[3] = 0.5f - centre.y / sizeY;
    }
    const float distance = (SceneLayer::GetCameraPosition() - centre).Length3();
    const float range = s->lodFar - s->lodNear;
    float lod = range > 0.0f ? (distance - s->lodNear) / range : 1.0f;
    lod = lod < 0.0f ? 0.0f : (lod > 1.0f ? 1.0f : lod);
    if (lod != 1.0f)
    {
        instance->m_textures[0] = surface->GetDynamicTexture();
        const float c[4] = {centre.x, centre.y, centre.z, 0.0f};
        surface->Update(&s_points[0][0], s_numPoints, &s_segments[0][0], s_numSegments, c, lod);
    }
    else
        instance->m_textures[0] = surface->GetStaticTexture();
    if (WorldOptions::ShowWaterInteract().Get())
    {
        DebugDraw* dd = DebugDraw::GetInstance();
        dd->DrawAABB(centre - half, centre + half, 0xFF00FFFFu);
        if (lod != 1.0f)
            for (uint32 i = 0; i < s_numSegments; ++i)
            {
                const float* g = s_segments[i];
                dd->DrawLine(Vector3(g[0], g[1], g[2], 0.0f), Vector3(g[4], g[5], g[6], 0.0f), 0xFFFFFFFFu);
                dd->DrawTextf(Vector3(g[0], g[1], g[2], 0.0f), 0xFFFFFFFFu, "%.2f->%.2f", double(g[3]), double(g[7]));
            }
        dd->DrawTextf(centre, 0xFFFFFFFFu, "LOD: %u%%", uint32((1.0f - lod) * 100.0f));
    }
    return true;
}

void TerrainCallback::SetupMaterials(TerrainRenderInstance* instance)
{
    const ImfRef* first = static_cast<const ImfRef*>(instance->m_imfReference);
    // A damaged chain could loop: no chain is longer than a unit's references.
    uint32 steps = 0;
    for (const ImfRef* ref = first; ref && steps <= 0xFFFF; ref = ref->nextInChain, ++steps)
    {
        const uint8* entries = static_cast<const uint8*>(ref->materialOverrides);
        for (uint32 i = 0; entries && i < ref->numMaterialOverrides; ++i)
        {
            uint32 source;
            const void* replacement;
            int32 layer;
            std::memcpy(&source, entries + 12 * i, 4);
            std::memcpy(&replacement, entries + 12 * i + 4, 4);
            std::memcpy(&layer, entries + 12 * i + 8, 4);
            if (layer != -1)
            {
                KIV_ASSERT_MSG(false, "Stream Layer-based Material Overrides not supported on Terrain instances!");
                continue;
            }
            if (source == 0)
                instance->m_replaceAll = replacement;
            else if (const void* material = s_terrainMaterialLookup ? s_terrainMaterialLookup(source) : nullptr)
                instance->SetMaterialOverride(material, replacement);
        }
    }
    if (!first)
        return;
    for (uint32 t = 0; t < 4; ++t)
        if (first->textures[t])
            instance->m_textures[t] = first->textures[t];
    if (const float* f = first->textureTransforms)
    {
        static const uint32 kStarts[4] = {0, 2, 6, 10};
        for (uint32 t = 0; t < 4; ++t)
            std::memcpy(instance->m_textureTransforms[t], f + kStarts[t], 4 * sizeof(float));
    }
}

void AddDistortionPoint(const Vector3& point, float strength)
{
    KIV_ASSERT_MSG(s_numPoints < kMaxDistortionPoints, "maximum number of distortion points reached");
    if (s_numPoints >= kMaxDistortionPoints)
        return;
    float* p = s_points[s_numPoints++];
    p[0] = point.x;
    p[1] = point.y;
    p[2] = point.z;
    p[3] = strength;
}

void AddDistortionLineSegment(const Vector3& start, float startStrength, const Vector3& end, float endStrength)
{
    KIV_ASSERT_MSG(s_numSegments < kMaxDistortionSegments, "maximum number of distortion line segs reached");
    if (s_numSegments >= kMaxDistortionSegments)
        return;
    float* g = s_segments[s_numSegments++];
    const float values[8] = {start.x, start.y, start.z, startStrength, end.x, end.y, end.z, endStrength};
    std::memcpy(g, values, sizeof(values));
}

uint32 GetDistortionPoints(const float** out)
{
    if (out)
        *out = &s_points[0][0];
    return s_numPoints;
}

uint32 GetDistortionLineSegments(const float** out)
{
    if (out)
        *out = &s_segments[0][0];
    return s_numSegments;
}

void ClearDistortion()
{
    s_numPoints = 0;
    s_numSegments = 0;
}

void scenelayer::ClearWaterDistortion()
{
    ClearDistortion();
}

void scenelayer::ReleaseWaterSurface(TerrainGroup* group)
{
    if (!group || !group->settings || !group->settings->waterSurface)
        return;
    KIV_DELETE(static_cast<WaterSurface*>(group->settings->waterSurface));
    group->settings->waterSurface = nullptr;
}

void scenelayer::InstallTerrainCallback(bool install)
{
    SetSceneTerrainCallback(install ? &TerrainCallback::Get() : nullptr);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdLogTerrainGroupInfo, install ? &LogTerrainGroupInfo : nullptr);
}

StreamUnit* ComputeUnitBlendWeights(Instance* instance)
{
    const StreamComponent* sc = instance ? instance->GetStreamComponent() : nullptr;
    StreamUnit* main = sc ? StreamUnit::FindLoaded(sc->m_currentUnit) : nullptr;
    KIV_ASSERT_MSG(main, "unit");
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        table[s].blendWeight = 0.0f;
    if (!main)
        return nullptr;
    main->blendWeight = 1.0f;
    float total = 1.0f;
    const Terrain* t = main->level ? main->level->terrain : nullptr;
    const Vector3 p = instance->position;
    StreamUnit* written[StreamUnit::kMaxUnits + 1];
    uint32 numWritten = 0;
    written[numWritten++] = main;
    for (uint32 i = 0; t && i < t->numStreamPortals; ++i)
    {
        const StreamPortal& portal = t->streamPortals[i];
        StreamUnit* dest = portal.destination;
        if (!dest || !dest->IsLoaded() || !(dest->unitFlags & StreamUnit::kInitFinished))
            continue;
        const float d = BlendDistanceOf(main->level->unitData, dest->StreamUnitID);
        if (d <= 0.0f)
            continue;
        Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
        for (const Float4& q : portal.quad)
        {
            lo = Vector3(std::fmin(lo.x, q.x), std::fmin(lo.y, q.y), std::fmin(lo.z, q.z), 0.0f);
            hi = Vector3(std::fmax(hi.x, q.x), std::fmax(hi.y, q.y), std::fmax(hi.z, q.z), 0.0f);
        }
        if (p.x < lo.x - d || p.x > hi.x + d || p.y < lo.y - d || p.y > hi.y + d || p.z < lo.z - d || p.z > hi.z + d)
            continue;
        const Vector3 n = V3(portal.facing);
        const float nlen = n.Length3();
        if (nlen <= 0.0f)
            continue;
        const Vector3 q0 = V3(portal.quad[0]), q1 = V3(portal.quad[1]), q2 = V3(portal.quad[2]), q3 = V3(portal.quad[3]);
        const float planeDistance = std::fabs(Dot3Scalar(p - q0, n)) / nlen;
        float a = d - planeDistance;
        if (a > 0.0f)
        {
            const Vector3 proj = p - n * (Dot3Scalar(p - q0, n) / (nlen * nlen));
            if (!PointInTriangle3D(proj, q3, q1, q0, n) && !PointInTriangle3D(proj, q3, q2, q1, n))
            {
                float nearest = d + 1.0f;
                const Vector3 corners[4] = {q0, q1, q2, q3};
                for (uint32 e = 0; e < 4; ++e)
                    nearest = std::fmin(nearest, SegmentDistance(p, corners[e], corners[(e + 1) % 4]));
                a = d - nearest;
            }
        }
        if (a > 0.0f)
        {
            dest->blendWeight = a / d;
            total += a / d;
            if (numWritten <= StreamUnit::kMaxUnits)
                written[numWritten++] = dest;
        }
    }
    for (uint32 i = 0; i < numWritten; ++i)
        written[i]->blendWeight /= total;
    return main;
}

float ComputePSSMDistance(float value, float far, bool isAbsolute)
{
    if (isAbsolute)
        return value;
    KIV_ASSERT_MSG(value <= 250.0f, "PSSM percentage distance is greater than 250%% of the far distance (which means "
                                    "that shadows will look bad). Did you intend to set an absolute distance instead?");
    return far * (value > 1.0f ? 1.0f : value);
}

void UpdateAttachedTerrainGroups(StreamUnit* unit)
{
    if (!unit || unit->pCoreUnit)
        return;
    KIV_ASSERT_MSG(unit->level, "streamUnit->level");
    Terrain* t = unit->level ? unit->level->terrain : nullptr;
    for (uint32 i = 0; t && i < t->numTerrainGroups; ++i)
    {
        TerrainGroup* g = t->terrainGroups[i];
        if (!g || g->attachIndex < 0 || !g->attachIntroId)
            continue;
        const Instance* owner = InstanceManager::Get().FindByIntroUniqueID(g->attachIntroId);
        if (!owner)
            continue;
        const Vector3 delta = owner->position - owner->oldPosition;
        if (std::fabs(delta.x) <= kMoveEpsilon && std::fabs(delta.y) <= kMoveEpsilon && std::fabs(delta.z) <= kMoveEpsilon)
            continue;
        g->position.x += delta.x;
        g->position.y += delta.y;
        g->position.z += delta.z;
        g->position2.x += delta.x;
        g->position2.y += delta.y;
        g->position2.z += delta.z;
        t->flags |= 0x2;
    }
}

bool PointInTriangle2D(float px, float py, float ax, float ay, float bx, float by, float cx, float cy)
{
    const float d0 = (px - ax) * (by - ay) - (py - ay) * (bx - ax);
    const float d1 = (px - bx) * (cy - by) - (py - by) * (cx - bx);
    const float d2 = (px - cx) * (ay - cy) - (py - cy) * (ax - cx);
    return (d0 >= 0.0f && d1 >= 0.0f && d2 >= 0.0f) || (d0 <= 0.0f && d1 <= 0.0f && d2 <= 0.0f);
}

bool PointInTriangle3D(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n)
{
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
        return PointInTriangle2D(p.y, p.z, a.y, a.z, b.y, b.z, c.y, c.z);
    if (ay > az)
        return PointInTriangle2D(p.x, p.z, a.x, a.z, b.x, b.z, c.x, c.z);
    return PointInTriangle2D(p.x, p.y, a.x, a.y, b.x, b.y, c.x, c.y);
}

void GetTerrainGroupName(const TerrainGroup* group, char* out, uint32 capacity)
{
    if (!out || !capacity)
        return;
    out[0] = 0;
    if (!group)
        return;
    IdMap* map = IdMap::Create();
    char path[512];
    std::snprintf(path, sizeof(path), "%s%s\\terraingroup.ids", STREAM_GetDataRoot(), STREAM_GetCurrentLevelName());
    const char* text = map && map->Load(path) ? map->GetText(out, capacity, group->levelId, false) : nullptr;
    if (!text || !out[0])
        std::snprintf(out, capacity, "%u", group->levelId);
    if (map)
        IdMap::Destroy(map);
}
} // namespace kiv
