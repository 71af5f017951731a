// The scene's development displays of a view, the last step of every view:
// each is switched by one option and costs one test when off. Text and
// shapes go through the debug render of the scene's debug hook; the occlusion
// volumes the displays build go to the render device's immediate draws.

#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/debug/DebugDisplay.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivScene/CellData.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneDebugGeometry.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneSharedTerrain.h"
#include "kivScene/SceneSubCell.h"
#include "kivScene/SceneTerrain.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimer.h"
#include "SceneCullingAllocator.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
const DebugColour kWhite{1, 1, 1, 1};
const char* const s_lightTypes[] = {"point", "spot", "directional", "capsule", "wedge", "box", "directional_fill"};

// The cell's position in its group's cells, or -1.
int32 CellIndexInGroup(const SceneCell* cell)
{
    const SceneCellGroup* group = cell->GetCellGroup();
    for (uint32 i = 0; i < group->GetNumCells(); ++i)
    {
        if (group->GetCell(i) == cell)
            return int32(i);
    }
    return -1;
}

// A name exactly 30 characters long: a longer one as ".." and its last 28
// characters, a shorter one padded with '.'; every '|' becomes '/'.
void ThirtyCharacterName(const char* name, char* out)
{
    const size_t n = name ? strlen(name) : 0;
    if (n > 30)
    {
        out[0] = out[1] = '.';
        memcpy(out + 2, name + n - 28, 28);
    }
    else
    {
        if (n)
            memcpy(out, name, n);
        for (size_t i = n; i < 30; ++i)
            out[i] = '.';
    }
    out[30] = 0;
    for (int i = 0; i < 30; ++i)
    {
        if (out[i] == '|')
            out[i] = '/';
    }
}

// 'S' streamed or 'L' loading (with a resolve object), else ' ' or '/'.
char StreamState(const CellStreamGroup* group)
{
    if (!group)
        return '/';
    if (group->resolveObject)
        return *static_cast<const uint32*>(group->resolveObject) ? 'S' : 'L';
    return group->debugWord ? ' ' : '/';
}

Matrix BoxMatrix(const Vector3& centre, const Vector3& half)
{
    Matrix m;
    m.SetRow(0, Vector3(half.x, 0, 0, 0));
    m.SetRow(1, Vector3(0, half.y, 0, 0));
    m.SetRow(2, Vector3(0, 0, half.z, 0));
    m.SetRow(3, Vector3(centre.x, centre.y, centre.z, 1));
    return m;
}

bool RayHitsSphere(const Vector3& origin, const Vector3& dir, const Vector3& centre, float radius)
{
    Vector3 oc = centre - origin;
    oc.w = 0.0f;
    const float t = Dot3Scalar(oc, dir);
    const float d2 = oc.LengthSq3() - t * t;
    return d2 <= radius * radius && (t >= 0.0f || oc.LengthSq3() <= radius * radius);
}

// The slab test of a ray against an oriented box (rows 0-2 half axes, row 3 centre).
bool RayHitsBox(const Vector3& origin, const Vector3& dir, const Matrix& box)
{
    float lo = 0.0f, hi = 3.4028235e38f;
    Vector3 d = box.GetRow(3) - origin;
    d.w = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        Vector3 axis = box.GetRow(a);
        axis.w = 0.0f;
        const float len = axis.Length3();
        if (len <= 0.0f)
            continue;
        axis = axis * (1.0f / len);
        const float e = Dot3Scalar(axis, d), f = Dot3Scalar(axis, dir);
        if (std::fabs(f) < 1e-8f)
        {
            if (std::fabs(e) > len)
                return false;
            continue;
        }
        float t1 = (e - len) / f, t2 = (e + len) / f;
        if (t1 > t2)
        {
            const float t = t1;
            t1 = t2;
            t2 = t;
        }
        lo = t1 > lo ? t1 : lo;
        hi = t2 < hi ? t2 : hi;
        if (lo > hi)
            return false;
    }
    return true;
}

// A convex polygon split by a plane (front: dot(n, p) - w > 0).
uint32 SplitDebugPolygon(const Vector3* in, uint32 n, const Vector3& plane, bool keepFront, Vector3* out, uint32 max)
{
    uint32 m = 0;
    for (uint32 i = 0; i < n; ++i)
    {
        const Vector3& a = in[i];
        const Vector3& b = in[(i + 1) % n];
        const float da = (keepFront ? 1.0f : -1.0f) * PlaneDistance(plane, a);
        const float db = (keepFront ? 1.0f : -1.0f) * PlaneDistance(plane, b);
        if (da >= 0.0f && m < max)
            out[m++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && m < max)
            out[m++] = a + (b - a) * (da / (da - db));
    }
    return m;
}

const uint32 kDebugPolygonVertices = 64;

struct DebugPolygonTarget
{
    SceneDebugGeometry* m_geometry;
    int32 m_child;
    Vector3 m_offset;
};

void AddDebugPolygon(const DebugPolygonTarget& target, const Vector3* poly, uint32 n, uint32 kind)
{
    static const DebugColour kKinds[3] = {{0.5f, 1, 1, 0.5f}, {1, 0.5f, 1, 0.5f}, {0.7f, 0.7f, 0.7f, 0.5f}};
    Vector3 light(1, 1, -1, 0);
    light.Normalize3();
    Vector3 normal = Cross3(poly[1] - poly[0], poly[2] - poly[0]);
    normal.w = 0.0f;
    normal.SafeNormalize3();
    const float shade = 0.75f + 0.25f * std::fabs(Dot3Scalar(normal, light));
    const DebugColour& k = kKinds[kind < 3 ? kind : 2];
    const uint32 colour = PackDebugColour(DebugColour{k.r * shade, k.g * shade, k.b * shade, k.a});
    for (uint32 i = 2; i < n; ++i)
        target.m_geometry->AddTriangle(poly[0], poly[i - 1], poly[i], colour);
}

// The polygon's parts in the container's region of the child (through the
// cooked BSP, in the unit's own space), or all of it without a BSP.
void ClipDebugPolygonToChild(const DebugPolygonTarget& target, const CookedBSPNode* node, const Vector3* poly, uint32 n,
                             uint32 kind, uint32 depth)
{
    if (n < 3)
        return;
    if (!node || depth > 64)
    {
        AddDebugPolygon(target, poly, n, kind);
        return;
    }
    Vector3 plane(node->plane.x, node->plane.y, node->plane.z, node->plane.w);
    plane.w += Dot3Scalar(plane, target.m_offset);
    for (int side = 0; side < 2; ++side)
    {
        Vector3 part[kDebugPolygonVertices];
        const uint32 m = SplitDebugPolygon(poly, n, plane, side == 0, part, kDebugPolygonVertices);
        const CookedBSPNode* child = side == 0 ? node->front : node->back;
        if (CookedBSP::IsLeaf(child))
        {
            if ((side == 0 ? node->frontLeaf : node->backLeaf) == target.m_child)
                AddDebugPolygon(target, part, m, kind);
        }
        else
            ClipDebugPolygonToChild(target, child, part, m, kind, depth + 1);
    }
}

void AddDebugPolygons(const CookedBSP* bsp, const OcclusionPolygonList& list, const DebugPolygonTarget& target)
{
    for (uint32 p = 0; p < list.GetNumPolygons(); ++p)
    {
        const Vector3* poly = &list.m_vertices[list.m_first[p]];
        const uint32 n = list.m_countAndKind[p] & 0xFFFF;
        const uint32 kind = (list.m_countAndKind[p] >> 16) & 0xFF;
        if (bsp && bsp->HasData())
        {
            ClipDebugPolygonToChild(target, bsp->GetRoot(), poly, n, kind, 0);
            continue;
        }
        // Both windings, the outline in white.
        AddDebugPolygon(target, poly, n, kind);
        Vector3 reversed[kDebugPolygonVertices];
        const uint32 m = n < kDebugPolygonVertices ? n : kDebugPolygonVertices;
        for (uint32 i = 0; i < m; ++i)
            reversed[i] = poly[m - 1 - i];
        AddDebugPolygon(target, reversed, m, kind);
        for (uint32 i = 0; i < n; ++i)
            target.m_geometry->AddLine(poly[i], poly[(i + 1) % n], 0xFFFFFFFFu);
    }
}

void DrawVolumeShape(DebugDisplay& render, const BasicCullingVolume& v, const DebugColour& colour, Vector3* reference,
                     float* radius, bool draw)
{
    switch (v.GetType())
    {
    case CullingVolumeType::Box:
    {
        const Matrix& m = v.Get<CullingBox>().m_box;
        *reference = m.GetRow(3);
        *radius = (m.GetRow(0) + m.GetRow(1) + m.GetRow(2)).Length3();
        if (draw)
            render.DrawSolidBox(m, colour, Vector3(1, 1, 1, 0));
        break;
    }
    case CullingVolumeType::Sphere:
    {
        const CullingSphere& s = v.Get<CullingSphere>();
        *reference = s.GetCentre();
        *radius = s.GetRadius();
        if (draw && !SceneOptions::HideSpheresWhenDrawingEntityVolumes())
            render.DrawSphere(*reference, *radius, colour);
        break;
    }
    default:
    {
        // Cones and the rest: the volume's bounding sphere gives the reference.
        Vector3 c;
        float r;
        v.GetBoundingSphere(c, r);
        *reference = c;
        *radius = r;
        if (draw && v.GetType() == CullingVolumeType::Cone)
        {
            const CullingCone& cone = v.Get<CullingCone>();
            render.DrawSpotVolume(cone.m_origin, cone.m_origin + cone.m_axis * cone.m_length, cone.m_farRadius,
                                  cone.m_nearRadius, colour);
        }
        break;
    }
    }
}
} // namespace

const OcclusionTree* Scene::GetCellViewTree(SceneCell* cell)
{
    cell->ResetViewState();
    return cell->m_pViewTrees ? cell->m_pViewTrees->m_tree : nullptr;
}

void Scene::BuildOcclusionVolume(SceneDebugGeometry& geometry, SceneCell* cell, const OcclusionTree* tree)
{
    if (!tree)
        return;
    OcclusionPolygonList polygons;
    tree->DrawOpenRegion(polygons);
    const SceneCellContainer* container = cell->GetParent() ? static_cast<const SceneCellContainer*>(cell->GetParent())
                                                            : static_cast<const SceneCellContainer*>(cell->GetCellGroup());
    int32 child = -1;
    for (uint32 i = 0; i < container->GetNumChildren(); ++i)
    {
        if (container->GetChild(i) == cell)
            child = int32(i);
    }
    const DebugPolygonTarget target{&geometry, child, cell->GetCellGroup()->GetOffset()};
    AddDebugPolygons(&container->GetBSP(), polygons, target);
    // The parts of the cell's own mesh the tree leaves visible.
    const CellMeshData* mesh = cell->GetCellData() ? cell->GetCellData()->cellMesh : nullptr;
    if (mesh && mesh->numTriangles)
    {
        polygons.Clear();
        const Vector3& offset = cell->GetCellGroup()->GetOffset();
        for (uint32 t = 0; t < mesh->numTriangles; ++t)
        {
            Vector3 tri[3];
            for (int k = 0; k < 3; ++k)
            {
                const CellDataVec4& v = mesh->vertices[mesh->indices[3 * t + k]];
                tri[k] = Vector3(v.x + offset.x, v.y + offset.y, v.z + offset.z, 1.0f);
            }
            tree->CollectOpen(tri, 3, 1, polygons);
        }
        AddDebugPolygons(nullptr, polygons, target);
    }
}

void Scene::DrawOcclusionVolume(SceneCell* cell, const OcclusionTree* tree)
{
    SceneDebugGeometry geometry;
    geometry.Reserve(1000, 1000);
    BuildOcclusionVolume(geometry, cell, tree);
    geometry.Draw(m_pRenderDevice, Matrix::Identity());
}

void Scene::PickEntityAtCursor()
{
    const Vector3 origin = m_view.m_camera.GetRow(3);
    Vector3 dir = m_view.m_camera.GetRow(2);
    dir.w = 0.0f;
    int32 found = -1;
    for (uint32 i = uint32(SceneOptions::DebugSpecificEntity() + 1); i < m_entities.size() && found < 0; ++i)
    {
        const SceneEntity* e = m_entities[i];
        if (!e->IsEnabled() || !e->GetDrawable())
            continue;
        const BasicCullingVolume& v = e->GetBoundingVolume();
        if ((v.GetType() == CullingVolumeType::Sphere &&
             RayHitsSphere(origin, dir, v.Get<CullingSphere>().GetCentre(), v.Get<CullingSphere>().GetRadius())) ||
            (v.GetType() == CullingVolumeType::Box && RayHitsBox(origin, dir, v.Get<CullingBox>().m_box)))
            found = int32(i);
    }
    SceneOptions::SetDebugSpecificEntity(found);
}

void Scene::DrawActiveCellInfo(DebugDisplay& render)
{
    if (m_cameraCells.empty())
        return;
    SceneCell* cell = m_cameraCells[0];
    const char* suffix = m_pForcedCameraCellGroup ? " (forced)" : (m_cameraFallback ? " (cam fallback)" : "");
    render.PrintColor(DebugColour{0, 1, 1, 1}, "(Scene) Cell %d (%s::%s)%s\n", CellIndexInGroup(cell),
                      cell->GetCellGroup()->GetName(), cell->GetName(), suffix);
    if (m_cameraCells.size() > 1)
    {
        render.Print("%d alternate cells:\n", int(m_cameraCells.size() - 1));
        for (uint32 i = 1; i < m_cameraCells.size(); ++i)
            render.Print("  Cell %d (%s::%s)\n", CellIndexInGroup(m_cameraCells[i]),
                         m_cameraCells[i]->GetCellGroup()->GetName(), m_cameraCells[i]->GetName());
    }
    const uint32 numOmni = cell->GetNumStaticOmniTargets() + cell->GetDynamicOmniTargets().size();
    render.Print("%d OmniPortals:\n", int(numOmni));
    for (uint32 i = 0; i < numOmni; ++i)
    {
        const bool isStatic = i < cell->GetNumStaticOmniTargets();
        SceneCell* target = isStatic ? cell->GetStaticOmniTarget(i)
                                     : cell->GetDynamicOmniTargets()[i - cell->GetNumStaticOmniTargets()];
        if (!target)
            render.Print("  <unloaded> (%s)\n", isStatic ? "static" : "dynamic");
        else if (target->GetCellGroup() == cell->GetCellGroup())
            render.Print("  %s (%s)\n", target->GetName(), isStatic ? "static" : "dynamic");
        else
            render.Print("  %s::%s (%s)\n", target->GetCellGroup()->GetName(), target->GetName(),
                         isStatic ? "static" : "dynamic");
    }
    const uint32 numStatic = cell->GetNumStaticPortals();
    const uint32 numPortals = numStatic + cell->GetNumDynamicPortals();
    render.Print("%d Portals:\n", int(numPortals));
    for (uint32 i = 0; i < numPortals; ++i)
    {
        const bool isStatic = i < numStatic;
        const ScenePortalRecord* p = isStatic ? cell->GetStaticPortal(i) : &cell->GetDynamicPortal(i - numStatic)->m_portal;
        const char* name = isStatic ? (p->m_pLink ? p->m_pLink->name : nullptr)
                                    : cell->GetDynamicPortal(i - numStatic)->GetName();
        if (!name)
            name = "<name unknown>";
        const char* kind = isStatic ? "static" : "dynamic";
        const char* state = (isStatic || p->m_open) ? "enabled" : "disabled";
        if (!p->m_pTarget)
            render.Print("  %s: Unloaded Cell (%s,%s)\n", name, kind, state);
        else if (p->m_pTarget->GetCellGroup() == cell->GetCellGroup())
            render.Print("  %s: %s (%s, %s)\n", name, p->m_pTarget->GetName(), kind, state);
        else
            render.Print("  %s: %s::%s (%s, %s)\n", name, p->m_pTarget->GetCellGroup()->GetName(),
                         p->m_pTarget->GetName(), kind, state);
    }
}

void Scene::DrawTreeInCell(DebugDisplay& render, int32 selected)
{
    int32 number = 0;
    for (SceneCellGroup* group : m_cellGroups)
    {
        for (uint32 c = 0; c < group->GetNumCells(); ++c, ++number)
        {
            SceneCell* cell = group->GetCell(c);
            const OcclusionTree* tree = GetCellViewTree(cell);
            if (number >= selected - 5 && number <= selected + 5)
            {
                if (number == selected)
                    render.PrintColor(DebugColour{1, 0.4f, 0.4f, 1}, "> %s::%s <\n", group->GetName(), cell->GetName());
                else
                    render.PrintColor(kWhite, "  %s::%s\n", group->GetName(), cell->GetName());
            }
            if (number == selected && tree)
                tree->DrawDebug(render, m_view.m_camera.GetRow(3));
        }
    }
}

void Scene::DrawLightInfo(DebugDisplay& render)
{
    const int32 l = SceneOptions::DebugSpecificLight();
    if (l < 0 || m_pForcedCameraCellGroup || SceneOptions::NoDebugText() || uint32(l) >= m_lights.size())
        return;
    SceneLight* light = m_lights[uint32(l)];
    render.Print("Debugging light %d/%d: %s:%s\n", int(l), int(m_lights.size()),
                 light->GetCellGroup() ? light->GetCellGroup()->GetName() : "",
                 light->GetName() ? light->GetName() : "(no name)");
    const int32 type = light->GetType();
    KIV_ASSERT_MSG(type >= 0 && uint32(type) < sizeof(s_lightTypes) / sizeof(s_lightTypes[0]),
                   "pLight->m_lightType < ((sizeof(s_lightTypes))/(sizeof((s_lightTypes)[0])))");
    render.Print("-- Light type.....: %s\n",
                 type >= 0 && uint32(type) < sizeof(s_lightTypes) / sizeof(s_lightTypes[0]) ? s_lightTypes[type] : "?");
    render.Print("-- Casts shadows..: %s%s\n", light->CastsShadows() ? "yes" : "no",
                 (light->m_viewFlags & SceneLight::kViewShadowTest) ? "" : " (culled)");
    render.Print("-- Projection Map.: %s\n", "no");
    render.Print("-- Range..........: %f\n", double(light->GetRange()));
    const uint8 f = light->m_viewFlags;
    const char* state = !light->IsEnabled()                      ? "disabled"
                        : !(f & SceneLight::kViewActive)         ? "enabled but inactive"
                        : !(f & SceneLight::kViewListed)         ? "active but not visible"
                        : !(f & SceneLight::kViewReaches)        ? "visible but not approved"
                                                                 : "visible and approved";
    render.Print("-- State..........: %s\n", state);
    render.Print("-- Penumbra.......: %f\n", double(light->GetConeFactor(1)));
    render.Print("Cells:\n");
    if (light->GetUpdateMode() != SceneEntity::kDynamic)
    {
        for (SceneCell* cell : light->GetCells())
            render.Print("  %s::%s\n", cell->GetCellGroup()->GetName(), cell->GetName());
    }
}

void Scene::DrawEntityInfo(DebugDisplay& render)
{
    const int32 e = SceneOptions::DebugSpecificEntity();
    if (e < 0 || uint32(e) >= m_entities.size())
        return;
    SceneEntity* entity = m_entities[uint32(e)];
    render.Print("Debugging entity %d/%d: %s:%s\n", int(e), int(m_entities.size()),
                 entity->GetCellGroup() ? entity->GetCellGroup()->GetName() : "",
                 entity->GetName() ? entity->GetName() : "(no name)");
    const SceneCell* previous = nullptr;
    for (SceneSubCell* sub : entity->GetSubCells())
    {
        if (sub->m_pOwner && sub->m_pOwner != previous)
            render.Print("  %s::%s\n", sub->m_pOwner->GetCellGroup()->GetName(), sub->m_pOwner->GetName());
        previous = sub->m_pOwner;
    }
}

void Scene::DrawEntityDisplays(DebugDisplay& render)
{
    const bool volumes = SceneOptions::DrawEntityVolumes(), lightVolumes = SceneOptions::DrawLightEntityVolumes();
    const bool names = SceneOptions::DrawEntityNames(), caches = SceneOptions::DrawEntityCaches();
    if (!volumes && !lightVolumes && !names && !caches)
        return;
    const int32 only = SceneOptions::DebugSpecificEntity();
    const auto draw = [&](SceneEntity* e, const BasicCullingVolume& v, uint32 id) {
        const DebugColour colour = e->CastsShadows() ? DebugColour{1, 1, 0, 0.4f} : DebugColour{0, 0, 1, 0.2f};
        Vector3 reference;
        float radius = 0.0f;
        DrawVolumeShape(render, v, colour, &reference, &radius, volumes || lightVolumes);
        if (names)
            render.DrawText3D(reference, kWhite, "%s (%d)", e->GetName(), int(id));
        if (caches)
        {
            const Vector3 cache = e->GetCacheVector();
            KIV_ASSERT_MSG(cache.w >= 0.0f, "x >= 0.f");
            render.DrawSphere(Vector3(cache.x, cache.y, cache.z, 0), std::sqrt(cache.w > 0 ? cache.w : 0.0f) + radius,
                              cache.w > 0.0f ? DebugColour{0, 1, 1, 0.4f} : DebugColour{0, 0, 1, 0.4f});
        }
    };
    if (lightVolumes)
    {
        for (SceneLight* light : m_lights)
        {
            if (light->IsEnabled() && (only < 0 || int32(light->GetId()) == only))
                draw(light, light->GetVolume(), light->GetId());
        }
        return;
    }
    for (SceneEntity* e : m_entities)
    {
        if (e->IsEnabled() && e->GetDrawable() && (only < 0 || int32(e->GetId()) == only))
            draw(e, e->GetBoundingVolume(), e->GetId());
    }
}

void Scene::DrawTerrainDisplays(DebugDisplay& render)
{
    const bool volumes = SceneOptions::DrawTerrainVolumes(), branches = SceneOptions::DrawTerrainJobBranchVolumes();
    const bool imfNames = SceneOptions::DrawTerrainImfNames();
    if (!volumes && !branches && !imfNames)
        return;
    DebugDisplay* draw = &render;
    const auto boxes = [&](SceneTerrain* terrain, const DebugColour& colour) {
        Vector3 c, h;
        terrain->GetBounds(&c, &h);
        if (draw)
        {
            draw->DrawSolidBox(BoxMatrix(c, h), colour, Vector3(1, 1, 1, 0));
            draw->DrawBox(BoxMatrix(c, h), DebugColour{0, 0, 0, 1}, Vector3(1, 1, 1, 0));
        }
    };
    for (SceneCellGroup* group : m_cellGroups)
    {
        for (uint32 c = 0; c < group->GetNumCells(); ++c)
        {
            SceneCell* cell = group->GetCell(c);
            for (uint32 t = 0; t < cell->GetNumTerrainGroups(); ++t)
            {
                SceneTerrain* terrain = cell->GetTerrainGroup(t);
                const bool seen = terrain->GetViewStamp() == m_frame;
                if (volumes)
                    boxes(terrain, seen ? DebugColour{0, 1, 0, 0.2f} : DebugColour{1, 0, 0, 0.2f});
                for (uint32 d = 0; branches && draw && d < terrain->GetNumDivisions(); ++d)
                {
                    const TerrainNode* root = terrain->GetDivision(d).m_rootAddress;
                    const Vector3 rc(root->m_centre[0], root->m_centre[1], root->m_centre[2], 0);
                    const Vector3 rh(root->m_halfExtents[0], root->m_halfExtents[1], root->m_halfExtents[2], 0);
                    draw->DrawBox(BoxMatrix(rc + terrain->GetOffset(), rh), DebugColour{1, 0.5f, 0.5f, 1},
                                  Vector3(1, 1, 1, 0));
                }
            }
        }
        if (volumes && group->GetSharedTerrain())
        {
            for (uint32 r = 0; r < group->GetSharedTerrain()->GetNumRecords(); ++r)
            {
                SceneTerrain* terrain = group->GetSharedTerrain()->GetRecord(r);
                boxes(terrain, terrain->GetViewStamp() == m_frame ? DebugColour{0, 1, 0.5f, 0.2f}
                                                                  : DebugColour{1, 0, 0.5f, 0.2f});
            }
        }
        for (uint32 i = 0; i < group->GetNumImfTerrain(); ++i)
        {
            IMFRefSharedTerrainData* data = group->GetImfTerrain(i);
            for (uint32 r = 0; r < data->GetNumRecords(); ++r)
            {
                SceneTerrain* terrain = data->GetRecord(r);
                if (volumes)
                    boxes(terrain, terrain->GetViewStamp() == m_frame ? DebugColour{0, 1, 0.5f, 0.2f}
                                                                      : DebugColour{1, 0, 0.5f, 0.2f});
                if (imfNames)
                {
                    Vector3 c, h;
                    terrain->GetBounds(&c, &h);
                    const char* name = data->GetImfReference()->name;
                    render.DrawText3D(c, kWhite, "%s", name ? name : "");
                }
            }
        }
    }
}

void Scene::DrawCellList(DebugDisplay& render)
{
    render.DrawTextPixels(0, 42, "(V)isible, (S)treamed, (C)amera, (P)layer, (StreamGroup)");
    int32 y = 56;
    SceneCell* camera = m_cameraCells.empty() ? nullptr : m_cameraCells[0];
    for (uint32 g = 2; g < m_cellGroups.size(); ++g)
    {
        SceneCellGroup* group = m_cellGroups[g];
        const Vector3& o = group->GetOffset();
        render.DrawTextPixels(0, y, "%.15s (%.1f, %.1f, %.1f)", group->GetName(), double(o.x), double(o.y), double(o.z));
        y += 14;
        for (uint32 c = 0; c < group->GetNumCells(); ++c)
        {
            SceneCell* cell = group->GetCell(c);
            char name[31];
            ThirtyCharacterName(cell->GetName(), name);
            const CellStreamGroup* sg = cell->GetStreamGroup();
            render.DrawTextPixels(0, y, "+ %s.(%c%c%c%c) (%s)", name, cell->m_visibleStamp == m_frame ? 'V' : ' ',
                                  sg ? StreamState(sg) : '/', cell == camera ? 'C' : ' ',
                                  cell == m_debug.GetPlayerCell() ? 'P' : ' ', sg && sg->name ? sg->name : "default");
            y += 14;
        }
        y += 7;
    }
}

void Scene::DrawStreamGroupList(DebugDisplay& render)
{
    render.DrawTextPixels(0, 42, "(L)oading or (S)treamed, (C)amera, (P)layer");
    int32 y = 56;
    SceneCell* camera = m_cameraCells.empty() ? nullptr : m_cameraCells[0];
    SceneCell* player = m_debug.GetPlayerCell();
    for (uint32 g = 2; g < m_cellGroups.size(); ++g)
    {
        SceneCellGroup* group = m_cellGroups[g];
        render.DrawTextPixels(0, y, "%.20s", group->GetName());
        y += 14;
        const CellGroupData* data = group->GetCellGroupData();
        for (uint32 s = 0; data && s < data->header->numStreamGroups; ++s)
        {
            CellStreamGroup* sg = &data->streamGroups[s];
            char name[31];
            ThirtyCharacterName(sg->name, name);
            render.DrawTextPixels(0, y, "+ %s.(%c%c%c)", name, StreamState(sg),
                                  camera && camera->GetStreamGroup() == sg ? 'C' : ' ',
                                  player && player->GetStreamGroup() == sg ? 'P' : ' ');
            y += 14;
        }
        y += 7;
    }
}

void Scene::DrawLightOcclusionVolumes()
{
    const int32 only = SceneOptions::DebugSpecificLight();
    for (uint32 g = 2; g < m_cellGroups.size(); ++g)
    {
        SceneCellGroup* group = m_cellGroups[g];
        if (!group->HasBSP())
            continue;
        for (uint32 c = 0; c < group->GetNumCells(); ++c)
        {
            SceneCell* cell = group->GetCell(c);
            for (uint32 i = 0; i < cell->GetNumLightEntries(); ++i)
            {
                SceneLight* light = cell->GetLightEntry(i);
                if (!light || (only >= 0 && light->m_lightIndex != only))
                    continue;
                const Array<const OcclusionTree*>& trees = cell->GetLightEntryTrees(i);
                if (!trees.empty())
                {
                    for (const OcclusionTree* tree : trees)
                        DrawOcclusionVolume(cell, tree);
                    continue;
                }
                // Without trees of its own: what the light sees from its place.
                const TransientHeapAllocator::Mark mark = m_sceneHeap.GetMark();
                OcclusionTree* tree = new (HeapAlloc(sizeof(OcclusionTree))) OcclusionTree(&m_sceneHeap, false);
                const Vector3& p = light->GetTransform().GetRow(3);
                tree->InitOpen(Vector3(p.x, p.y, p.z, 0));
                DrawOcclusionVolume(cell, tree);
                tree->~OcclusionTree();
                m_sceneHeap.Restore(mark);
            }
        }
    }
}

void Scene::DrawDebugOverview()
{
#if KIV_DEVELOPMENT
    DebugTimeScope timer(SceneTimers::DebugStuff());
    DebugDisplay* render = m_debug.GetDebugRender();
    if (SceneOptions::TakeEntityAtCursorRequest())
        PickEntityAtCursor();
    if (render && SceneOptions::DrawActiveCellInfo())
        DrawActiveCellInfo(*render);
    if (render && SceneOptions::DrawFinalTreeInCell() != -1)
        DrawTreeInCell(*render, SceneOptions::DrawFinalTreeInCell());
    const auto everyLoadedTree = [&](auto&& use) {
        for (uint32 g = 2; g < m_cellGroups.size(); ++g)
        {
            SceneCellGroup* group = m_cellGroups[g];
            if (!group->HasBSP())
                continue;
            for (uint32 c = 0; c < group->GetNumCells(); ++c)
            {
                SceneCell* cell = group->GetCell(c);
                if (const OcclusionTree* tree = GetCellViewTree(cell))
                    use(cell, tree);
            }
        }
    };
    if (SceneOptions::DrawCameraOcclusionVolume())
        everyLoadedTree([&](SceneCell* cell, const OcclusionTree* tree) { DrawOcclusionVolume(cell, tree); });
    if (SceneOptions::GetCaptureRequestCount() != m_captureStamp)
    {
        m_captureStamp = SceneOptions::GetCaptureRequestCount();
        if (m_pCapturedGeometry)
            m_pCapturedGeometry->Clear();
        else
            m_pCapturedGeometry = KIV_NEW(SceneDebugGeometry, kMemTagDebug);
        if (m_pCapturedGeometry)
            everyLoadedTree(
                [&](SceneCell* cell, const OcclusionTree* tree) { BuildOcclusionVolume(*m_pCapturedGeometry, cell, tree); });
    }
    if (SceneOptions::DrawCapturedOcclusionVolume() && m_pCapturedGeometry)
        m_pCapturedGeometry->Draw(m_pRenderDevice, Matrix::Identity());
    if (SceneOptions::DrawLightOcclusionVolume() && !SceneOptions::MakeLightsDynamic())
        DrawLightOcclusionVolumes();

    // The two selectors stay within the lights and entities there are.
    const int32 l = SceneOptions::DebugSpecificLight();
    if (l >= int32(m_lights.size()))
        SceneOptions::SetDebugSpecificLight(-1);
    else if (l < -1)
        SceneOptions::SetDebugSpecificLight(int32(m_lights.size()) - 1);
    const int32 e = SceneOptions::DebugSpecificEntity();
    if (e >= int32(m_entities.size()))
        SceneOptions::SetDebugSpecificEntity(-1);
    else if (e < -1)
        SceneOptions::SetDebugSpecificEntity(int32(m_entities.size()) - 1);
    if (render)
    {
        DrawLightInfo(*render);
        DrawEntityInfo(*render);
        DrawEntityDisplays(*render);
        DrawTerrainDisplays(*render);
    }

    // Terrain words: the jobs have filled them by now.
    const auto eachTerrain = [&](auto&& use) {
        for (SceneCell* cell : m_visibleCells)
        {
            for (uint32 t = 0; t < cell->GetNumTerrainGroups(); ++t)
                use(cell->GetTerrainGroup(t));
        }
        for (SceneTerrain* terrain : m_visibleTerrainInstances)
            use(terrain);
        for (SceneTerrain* terrain : m_terrains)
            use(terrain);
    };
    if (render && SceneOptions::DrawTerrainNodeVolumes())
    {
        WaitForViewJobs();
        DebugDisplay& draw = *render;
        eachTerrain([&](SceneTerrain* terrain) {
            const uint32* words = terrain->GetViewStamp() == m_frame ? terrain->GetViewWords() : nullptr;
            for (uint32 n = 0; words && n < terrain->GetNumNodes(); ++n)
            {
                if (!(words[n] & SceneTerrain::kViewBit))
                    continue;
                const TerrainNode& node = terrain->GetNodes()[n];
                const Vector3 c = Vector3(node.m_centre[0], node.m_centre[1], node.m_centre[2], 0) + terrain->GetOffset();
                draw.DrawBox(BoxMatrix(c, Vector3(node.m_halfExtents[0], node.m_halfExtents[1], node.m_halfExtents[2], 0)),
                             DebugColour{0.75f, 0.75f, 0.75f, 1}, Vector3(1, 1, 1, 0));
            }
        });
    }
    if (SceneOptions::OnlyDrawLitObjects())
    {
        WaitForViewJobs();
        // A node no light reaches leaves the view's words: it is not drawn.
        eachTerrain([&](SceneTerrain* terrain) {
            if (terrain->GetViewStamp() != m_frame || !terrain->GetViewWords())
                return;
            uint32* words = const_cast<uint32*>(terrain->GetViewWords());
            for (uint32 n = 0; n < terrain->GetNumNodes(); ++n)
            {
                bool lit = (words[n] & 0x0FFFu) || ((words[n] >> 16) & 0x0FFFu);
                for (uint32 b = 1; b < terrain->GetNumBuffers() && !lit; ++b)
                    lit = terrain->GetBuffer(b)[n] != 0;
                if (!lit)
                    words[n] &= ~uint32(SceneTerrain::kViewBit);
            }
        });
    }
    if (render && SceneOptions::DrawListOfCells() && !m_pForcedCameraCellGroup)
        DrawCellList(*render);
    if (SceneOptions::DrawCellMesh())
    {
        for (uint32 g = 2; g < m_cellGroups.size(); ++g)
        {
            Matrix m;
            m.SetIdentity();
            const Vector3& o = m_cellGroups[g]->GetOffset();
            m.SetRow(3, Vector3(o.x, o.y, o.z, 1));
            if (const SceneDebugGeometry* mesh = m_cellGroups[g]->GetDebugMesh())
                mesh->Draw(m_pRenderDevice, m);
        }
    }
    if (render && SceneOptions::DrawSubCellBoxes())
    {
        DebugDisplay& draw = *render;
        for (uint32 g = 2; g < m_cellGroups.size(); ++g)
        {
            for (uint32 c = 0; c < m_cellGroups[g]->GetNumCells(); ++c)
            {
                SceneCell* cell = m_cellGroups[g]->GetCell(c);
                for (uint32 s = 0; s < cell->GetNumSubCells(); ++s)
                {
                    SceneSubCell* sub = cell->GetSubCell(s);
                    draw.DrawBox(BoxMatrix(sub->m_centre, Vector3(1, 1, 1, 0)), DebugColour{1, 0.5f, 0, 1},
                                 sub->m_halfExtents);
                }
            }
        }
    }
    if (render && SceneOptions::DrawListOfStreamGroups() && !m_pForcedCameraCellGroup)
        DrawStreamGroupList(*render);
    if (render && SceneOptions::DrawBSP() && !m_cameraCells.empty())
    {
        SceneCellGroup* group = m_cameraCells[0]->GetCellGroup();
        if (group->HasBSP())
        {
            KIV_ASSERT_MSG(group->GetVolume().GetType() == CullingVolumeType::Box, "m_type == T::type");
            Vector3 centre;
            float radius;
            group->GetVolume().GetBoundingSphere(centre, radius);
            const DebugColour colour{0.3f, 0.6f, 1.0f, 1};
            const CookedBSP& bsp = group->GetBSP();
            for (uint32 n = 0; n < bsp.GetCount(); ++n)
            {
                const CookedBSPNode& node = bsp.GetRoot()[n];
                Vector3 plane(node.plane.x, node.plane.y, node.plane.z, node.plane.w);
                plane.w += Dot3Scalar(plane, group->GetOffset());
                const Vector3 p = centre - plane * PlaneDistance(plane, centre);
                Vector3 u = Cross3(std::fabs(plane.z) < 0.9f ? Vector3(0, 0, 1, 0) : Vector3(1, 0, 0, 0), plane);
                u.w = 0.0f;
                u.SafeNormalize3();
                Vector3 v = Cross3(plane, u);
                v.w = 0.0f;
                const Vector3 c[4] = {p + (u + v) * radius, p + (u - v) * radius, p - (u + v) * radius,
                                      p + (v - u) * radius};
                for (int k = 0; k < 4; ++k)
                    render->DrawLine(c[k], c[(k + 1) % 4], colour);
            }
        }
    }
    if (render && strcmp(SceneOptions::ShowTimerGroup(), "kivScene TH Stats") == 0)
    {
        static const char* const kCategories[11] = {"Misc", "Trees", "Paths", "Jobs", "Outputs", "Lists",
                                                    "Hulls", "Nodes", "Terrain", "Debug", "Other"};
        render->DrawTextPixelsColor(0, 36, 1, 1, 0, "%-20s  %5s %7s  %5s %7s", "counter", "nallc", "ballc", "nfree",
                                    "bfree");
        uint32 sums[4] = {0, 0, 0, 0};
        for (uint32 i = 0; i <= 10; ++i)
        {
            const uint32 v[4] = {m_sceneHeap.GetTypeAllocs(i), m_sceneHeap.GetTypeBytes(i),
                                 m_pViewAllocator->GetCategoryFrees(i), m_pViewAllocator->GetCategoryBytes(i)};
            for (int k = 0; k < 4; ++k)
                sums[k] += v[k];
            render->DrawTextPixels(0, 48 + 12 * int32(i), "%-20s  %5d %7d  %5d %7d", kCategories[i], int(v[0]), int(v[1]),
                                   int(v[2]), int(v[3]));
        }
        render->DrawTextPixelsColor(0, 180, 0.5f, 1, 1, "%-20s  %5d %7d  %5d %7d", "Total", int(sums[0]), int(sums[1]),
                                    int(sums[2]), int(sums[3]));
    }
#endif
}
} // namespace kiv
