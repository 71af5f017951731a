#include "kivWorld/IMFInstanceHelper.h"

#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/LevelData.h"

#include "kivRender/RenderModelInstance.h"
#include "kivScene/SceneCellGroup.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
IMFInstanceHelper::ImfLookup s_imfLookup = nullptr;
IMFInstanceHelper::TerrainMaterialLookup s_terrainMaterial = nullptr;
IMFInstanceHelper::MaterialLookup s_materialLookup = nullptr;
IMFInstanceHelper::LodDistanceScaling s_lodScaling = nullptr;

Option<bool> s_allLods("kivRender/LOD/Always draw all LODs", false);
Option<float> s_lodBias("kivRender/LOD/Global LOD Bias", 0.0f);

uint32 MeshTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/IMFInstanceHelper.h");
    return s_tag;
}

StreamUnitSOA* SoaOf(const StreamUnit* unit)
{
    return unit ? unit->pSOA : nullptr;
}

bool HasMeshBit(const StreamUnit* unit, const ImfRef* ref)
{
    const StreamUnitSOA* soa = SoaOf(unit);
    return soa && ref->index < soa->numImfs && StreamUnitSOA::TestBit(soa->imfHasCollisionMesh, ref->index);
}

void SetMeshBit(StreamUnit* unit, const ImfRef* ref, bool on)
{
    StreamUnitSOA* soa = SoaOf(unit);
    if (!soa || !soa->imfHasCollisionMesh || ref->index >= soa->numImfs)
        return;
    if (on)
        StreamUnitSOA::SetBit(soa->imfHasCollisionMesh, ref->index);
    else
        StreamUnitSOA::ClearBit(soa->imfHasCollisionMesh, ref->index);
}

// The chain from the reference up through its parents; 0 when too deep.
uint32 Chain(const ImfRef* ref, const ImfRef** out)
{
    uint32 n = 0;
    for (const ImfRef* r = ref; r; r = r->parent)
    {
        if (n >= IMFInstanceHelper::kMaxNesting)
        {
            KIV_ASSERTF(false, "Too many nested IMFs (limit: %d)", int(IMFInstanceHelper::kMaxNesting));
            return 0;
        }
        out[n++] = r;
    }
    return n;
}

Matrix TransformOf(const float* m)
{
    Matrix out;
    for (int r = 0; r < 4; ++r)
        out.Row(r) = Vector3(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
    return out;
}
} // namespace

void IMFInstanceHelper::SetImfLookup(ImfLookup lookup)
{
    s_imfLookup = lookup;
}

void IMFInstanceHelper::SetTerrainMaterialLookup(TerrainMaterialLookup lookup)
{
    s_terrainMaterial = lookup;
}

void IMFInstanceHelper::SetMaterialLookup(MaterialLookup lookup)
{
    s_materialLookup = lookup;
}

void IMFInstanceHelper::SetLodDistanceScaling(LodDistanceScaling scaling)
{
    s_lodScaling = scaling;
}

const ImfData* IMFInstanceHelper::GetImf(const ImfRef* ref)
{
    if (!ref || (ref->flags & kNoImfData) || !s_imfLookup)
        return nullptr;
    return s_imfLookup(ref->modelId);
}

uint32 IMFInstanceHelper::GetStaticImfType(const ImfRef* ref)
{
    if (!ref || (ref->flags & kNoImfData))
        return IMFType_None;
    if (ref->runtime)
        return *static_cast<const uint32*>(ref->runtime);
    const ImfData* imf = GetImf(ref);
    return imf ? imf->m_type : uint32(IMFType_None);
}

Vector3 IMFInstanceHelper::GetStreamUnitTranslation(const StreamUnit* unit)
{
    return unit && unit->pCellGroup ? unit->pCellGroup->GetOffset() : Vector3();
}

void IMFInstanceHelper::GetWorldTransform(Matrix& out, const ImfRef* ref, const StreamUnit* unit, bool useSecond,
                                          bool addUnitOrigin)
{
    out = TransformOf(useSecond && ref->secondTransform ? ref->secondTransform : ref->matrix);
    if (addUnitOrigin)
    {
        const Vector3 o = GetStreamUnitTranslation(unit);
        const Vector3& t = out.GetTranslation();
        out.SetTranslation(Vector3(t.x + o.x, t.y + o.y, t.z + o.z, 0.0f));
    }
}

bool IMFInstanceHelper::IsDynamicLod(const ImfRef* ref, uint32 rmiFlags)
{
    const ImfRef* top = ref;
    while (top && top->parent)
        top = top->parent;
    return top && (top->flags & kLodFlag) && (rmiFlags & (1u << 30));
}

void IMFInstanceHelper::CreateMeshInstances(StreamUnit* unit, ImfRef* ref)
{
    if (!ref)
        return;
    if (ref->meshInstances)
    {
        KIV_ASSERT_MSG(HasMeshBit(unit, ref), "BitSet32_Test(pSOA->imfHasCollisionMesh, pInstanceData->m_index)");
        return;
    }
    KIV_ASSERT_MSG(!HasMeshBit(unit, ref), "!BitSet32_Test(pSOA->imfHasCollisionMesh, pInstanceData->m_index)");
    const ImfData* imf = GetImf(ref);
    if ((ref->flags & kNoCollision) || !imf || imf->m_numCollisionMeshes < 1 || !imf->m_collisionMeshes)
        return;
    const uint32 n = imf->m_numCollisionMeshes;
    Matrix placement;
    GetWorldTransform(placement, ref, unit, false, true);
    // The pointer array (n + 1, padded to 16-byte lines), then the instances.
    const uint32 pointerBytes = ((n + 1) * 4 + 15) & ~15u;
    uint8* block = static_cast<uint8*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), pointerBytes + n * uint32(sizeof(ImfMeshInstance)), MeshTag()));
    if (!block)
        return;
    ImfMeshInstance** list = reinterpret_cast<ImfMeshInstance**>(block);
    ImfMeshInstance* instances = reinterpret_cast<ImfMeshInstance*>(block + pointerBytes);
    for (uint32 i = 0; i < n; ++i)
    {
        const ImfData::CollisionMeshRef& m = imf->m_collisionMeshes[i];
        ImfMeshInstance& mi = instances[i];
        std::memset(static_cast<void*>(&mi), 0, sizeof(mi));
        const Vector3& t = placement.GetTranslation();
        mi.m_instance.position[0] = t.x;
        mi.m_instance.position[1] = t.y;
        mi.m_instance.position[2] = t.z;
        mi.m_instance.mesh = m.m_mesh;
        for (int k = 0; k < 3; ++k)
        {
            mi.m_min[k] = m.m_min[k] + mi.m_instance.position[k];
            mi.m_max[k] = m.m_max[k] + mi.m_instance.position[k];
        }
        int32 material = -1;
        if (ref->materialId == -1 && (ref->flags & kTerrainMaterial) && s_terrainMaterial)
            material = s_terrainMaterial(unit, ref->terrainMaterialIndex);
        if (material == -1)
            material = ref->materialId != -1 ? ref->materialId : m.m_materialId;
        mi.m_material = material == -1 ? int32(kDefaultMaterial) : material;
        if (m.m_mesh)
            CollisionScene::AddMesh(&mi.m_instance);
        list[i] = &mi;
    }
    list[n] = nullptr;
    ref->meshInstances = list;
    SetMeshBit(unit, ref, true);
}

void IMFInstanceHelper::EnsureMeshInstances(StreamUnit* unit, ImfRef* ref)
{
    if (!ref)
        return;
    if (HasMeshBit(unit, ref))
    {
        KIV_ASSERT_MSG(ref->meshInstances, "pInstanceData->m_pMeshInstances != 0");
        return;
    }
    KIV_ASSERT_MSG(!ref->meshInstances, "pInstanceData->m_pMeshInstances == 0");
    CreateMeshInstances(unit, ref);
}

ImfMeshInstance* const* IMFInstanceHelper::GetMeshInstances(const ImfRef* ref)
{
    return ref ? static_cast<ImfMeshInstance* const*>(ref->meshInstances) : nullptr;
}

void IMFInstanceHelper::ReleaseMeshInstances(StreamUnit* unit, ImfRef* ref)
{
    KIV_ASSERT_MSG(ref && ref->meshInstances, "pInstanceData->m_pMeshInstances != 0");
    KIV_ASSERT_MSG(ref && HasMeshBit(unit, ref), "BitSet32_Test(pSOA->imfHasCollisionMesh, pInstanceData->m_index)");
    if (!ref || !ref->meshInstances)
        return;
    for (ImfMeshInstance* const* p = GetMeshInstances(ref); *p; ++p)
        CollisionScene::RemoveMesh(&(*p)->m_instance);
    KIV_FREE(Alloc::GetDefaultAllocator(), ref->meshInstances);
    ref->meshInstances = nullptr;
    SetMeshBit(unit, ref, false);
}

void IMFInstanceHelper::ReleaseMeshInstancesIfAny(StreamUnit* unit, ImfRef* ref)
{
    if (ref && HasMeshBit(unit, ref))
        ReleaseMeshInstances(unit, ref);
}

void IMFInstanceHelper::OffsetMeshInstances(StreamUnit* unit, const Vector3& offset)
{
    const WorldData* w = unit && unit->level ? unit->level->worldData : nullptr;
    for (uint32 i = 0; w && i < w->numImfRefs; ++i)
    {
        ImfRef* ref = w->imfRefs[i];
        if (!ref)
            continue;
        if (!HasMeshBit(unit, ref))
        {
            KIV_ASSERT_MSG(!ref->meshInstances, "ppImfRefs[i]->m_pMeshInstances == 0");
            continue;
        }
        KIV_ASSERT_MSG(ref->meshInstances, "ppImfRefs[i]->m_pMeshInstances != 0");
        for (ImfMeshInstance* const* p = GetMeshInstances(ref); p && *p; ++p)
        {
            const float o[3] = {offset.x, offset.y, offset.z};
            for (int k = 0; k < 3; ++k)
            {
                (*p)->m_instance.position[k] += o[k];
                (*p)->m_min[k] += o[k];
                (*p)->m_max[k] += o[k];
            }
        }
    }
}

bool IMFInstanceHelper::ComposeLodScaleOffset(float& scale, float& offset, const ImfRef* ref, float givenScale,
                                              float givenOffset)
{
    const ImfRef* chain[kMaxNesting];
    const uint32 n = Chain(ref, chain);
    if (n == 0)
        return false;
    float s = 1.0f, o = 0.0f;
    for (uint32 i = n; i-- > 0;)
    {
        s = s * chain[i]->lodDistanceScale;
        o = o * chain[i]->lodDistanceScale + chain[i]->lodDistanceOffset;
    }
    scale = s * givenScale;
    offset = givenScale * o + givenOffset;
    return true;
}

void IMFInstanceHelper::SetupRenderModelInstance(RenderModelInstance* rmi, const ImfRef* ref, const StreamUnit* unit,
                                                 bool isNew)
{
    if (!rmi || !ref)
        return;
    float scale = 1.0f, offset = 0.0f;
    if (ComposeLodScaleOffset(scale, offset, ref, ref->lodDistanceScale, ref->lodDistanceOffset))
        rmi->SetLodScaleOffset(scale, offset);
    const ImfRef* chain[kMaxNesting];
    const uint32 n = Chain(ref, chain);
    bool any = false;
    for (uint32 i = 0; i < n; ++i)
        any |= chain[i]->numMaterialOverrides > 0 && chain[i]->materialOverrides;
    if (!any)
        return;
    const uint32 nodes = rmi->GetNumNodes();
    if (!isNew)
        for (uint32 k = 0; k < nodes; ++k)
            rmi->SetMaterialOverride(k, RenderModelInstance::kNoOverride, 0);
    auto applies = [unit](int32 layer) {
        return layer == -1 || StreamLayerManager::IsStreamLayerActive(unit, layer);
    };
    // The base slot value: the last applicable entry without a material.
    bool haveBase = false;
    uint32 base = 0;
    for (uint32 i = n; i-- > 0;)
    {
        const int32* e = static_cast<const int32*>(chain[i]->materialOverrides);
        for (uint32 k = 0; e && k < chain[i]->numMaterialOverrides; ++k, e += 3)
            if (e[0] == 0 && applies(e[2]))
            {
                base = uint32(e[1]);
                haveBase = true;
            }
    }
    if (haveBase)
        for (uint32 k = 0; k < nodes; ++k)
            rmi->SetMaterialOverride(k, rmi->GetMaterialOverride(k), base);
    // Materials: each applicable entry's material on the nodes of its slot mask.
    for (uint32 i = n; i-- > 0;)
    {
        const int32* e = static_cast<const int32*>(chain[i]->materialOverrides);
        for (uint32 k = 0; e && k < chain[i]->numMaterialOverrides; ++k, e += 3)
        {
            if (e[0] == 0 || !applies(e[2]))
                continue;
            const int32 material = s_materialLookup ? s_materialLookup(e[0]) : e[0];
            if (material == -1)
                continue;
            for (uint32 node = 0; node < nodes && node < 32; ++node)
                if (uint32(e[1]) & (1u << node))
                    rmi->SetMaterialOverride(node, material, uint32(e[1]));
        }
    }
}

float IMFInstanceHelper::GetNestedLodFade(const ImfRef* ref, const StreamUnit* unit, const Vector3* camera,
                                          int32 lodIndex)
{
    if (s_allLods.Get() || !camera)
        return 1.0f;
    const ImfRef* chain[kMaxNesting];
    const uint32 n = Chain(ref, chain);
    if (n == 0)
        return 0.0f;
    float fade = 1.0f, scale = 1.0f, offset = 0.0f;
    for (uint32 i = n; i-- > 0;)
    {
        const ImfRef* level = chain[i];
        const ImfData* imf = GetImf(level);
        if (!imf)
            return 0.0f;
        scale = scale * level->lodDistanceScale;
        offset = offset * level->lodDistanceScale + level->lodDistanceOffset;
        Matrix world;
        GetWorldTransform(world, level, unit, false, true);
        const Vector3 d = *camera - world.GetTranslation();
        float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + s_lodBias.Get();
        if (s_lodScaling)
            distance = s_lodScaling(distance);
        distance = distance * scale + offset;
        if (distance < 0.0f)
            distance = 0.0f;
        const int32 index = i == 0 ? lodIndex : chain[i - 1]->lodIndex;
        if (index < 0 || uint32(index) >= imf->m_numLods || !imf->m_lods)
            return 0.0f;
        const ImfData::LodRange& in = imf->m_lods[index];
        const int32 partner = in.m_fadeOutPartner == -1 ? index : in.m_fadeOutPartner;
        const ImfData::LodRange& out = uint32(partner) < imf->m_numLods ? imf->m_lods[partner] : in;
        if (distance < in.m_fadeInStart || distance > out.m_fadeOutEnd)
            return 0.0f;
        if (distance < in.m_fadeInEnd && in.m_fadeInEnd > in.m_fadeInStart)
            fade *= (distance - in.m_fadeInStart) / (in.m_fadeInEnd - in.m_fadeInStart);
        if (distance > out.m_fadeOutStart && out.m_fadeOutEnd > out.m_fadeOutStart)
            fade *= (distance - out.m_fadeOutEnd) / (out.m_fadeOutEnd - out.m_fadeOutStart);
    }
    return fade;
}
} // namespace kiv
