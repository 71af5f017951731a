#include "kivObjects/GeometryDebugView.h"

#include "kivObjects/Instance.h"
#include "kivObjects/ObjectDebugDraw.h"

#include "kivCollide/CollideComponent.h"
#include "kivCollide/CollisionWorld.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <cstdlib>

namespace kiv
{
namespace
{
// The option flag value 2 marks the development build's debug options.
struct GeometryOptions
{
    GeometryOptions()
    {
        for (OptionBase* o : {static_cast<OptionBase*>(&m_geoms), static_cast<OptionBase*>(&m_aabb),
                              static_cast<OptionBase*>(&m_pairs), static_cast<OptionBase*>(&m_tree),
                              static_cast<OptionBase*>(&m_distance)})
            o->SetFlags(2);
        m_geoms.AddName("geoms");
        m_aabb.AddName("geomsAABB");
        m_pairs.AddName("geomsAABBPairs");
        m_tree.AddName("geomsAABBTree");
        m_distance.AddName("geoms_dist");
        m_geoms.SetHelp("Draw Geometries");
        m_aabb.SetHelp("Draw Geometries AABB");
        m_pairs.SetHelp("Draw Geometries AABB Pairs");
        m_tree.SetHelp("Draw Geometries AABB Tree");
        m_distance.SetHelp("Draw Geometries Distance");
    }
    Option<bool> m_geoms{"Debug Draw/Draw Geometries", false};
    Option<bool> m_aabb{"Debug Draw/Draw Geometries AABB", false};
    Option<bool> m_pairs{"Debug Draw/Draw Geometries AABB Pairs", false};
    Option<int> m_tree{"Debug Draw/Draw Geometries AABB Tree", -1};
    Option<float> m_distance{"Debug Draw/Draw Geometries Distance", 2048.0f};
};
GeometryOptions& Options()
{
    static GeometryOptions s_options;
    return s_options;
}
// Register the options with the program (the registry sees them at start-up).
GeometryOptions& s_registered = Options();


const uint32 kTreeInnerColour = 0xFF8080FFu;
const uint32 kTreeLeafColour = 0xFF80FF80u;
const uint32 kBoxColour[2] = {0xFF00C0C0u, 0xFFC0C000u};
const uint32 kDisabled = 0x20202020u;

Instance* LiveOwner(const CollisionGeometry* g)
{
    const InstanceHandle& h = g->m_owner.m_instance;
    return h.m_index < kMaxInstances ? h.GetInstance() : nullptr;
}

void DrawShape(const CollisionGeometry* g, uint32 colour, uint32 mode)
{
    KIV_UNUSED(mode);
    DebugDraw::GetInstance()->DrawAABB(g->m_shape.m_min, g->m_shape.m_max, colour);
}
} // namespace

void DEBUGDRAW_Geometry(const CollisionGeometry* g, uint32 colour, uint32 mode, bool direct)
{
    if (!g)
        return;
    GeometryOptions& o = Options();
    Instance* owner = LiveOwner(g);
    if (!direct)
    {
        if (owner && ObjectDebugDraw::IsInstanceFilteredOut(owner))
            return;
        const int32 filter = int32(ObjectDebugDraw::ReadOptionValue("Debug Draw/Draw Geometries Geom Filter", 0.0f));
        // Filter mode 1 keeps instance-owned geometries, 2 the others.
        if ((filter == 1 && !owner) || (filter == 2 && owner))
            return;
        if (o.m_aabb.Get())
            DebugDraw::GetInstance()->DrawAABB(g->m_shape.m_min, g->m_shape.m_max, kBoxColour[g->m_boundsFlags & 1]);
        if (!o.m_geoms.Get())
            return;
    }
    if (colour == 0)
    {
        colour = ObjectDebugDraw::ReadOptionValue("Debug Draw/Terrain Collision/Terrain Density", 0.0f) != 0.0f ? 0x80FFFFFFu : 0x80FF0000u;
        const bool primOff = g->m_owner.m_prim && !(g->m_owner.m_prim->m_flags & HitPrim::kEnabled);
        const bool proxyOff = g->m_owner.m_proxy && !(g->m_owner.m_proxy->m_flags & 0x2);
        if (primOff || proxyOff)
            colour = kDisabled;
        else if (g->m_kindColours)
        {
            if (g->m_owner.m_proxy && ObjectDebugDraw::ReadOptionValue("Proxy Component/Display Debug", 0.0f) != 0.0f)
                return;
            if (g->m_owner.m_body && g->m_owner.m_body == CollisionWorld::Get().GetHeldBody())
                colour = 0xFF00FF00u;
            else if (g->m_shape.m_kind == 15)
                colour = 0xFFFFFFFFu;
            else if (g->m_shape.m_kind == 31)
                colour = 0xFFFF40FFu;
            else if (g->m_shape.m_kind != 0)
                colour = 0xFFFFFF40u;
            else
                colour = 0xFF303030u;
            colour = ObjectDebugDraw::InstanceColour(owner, colour);
        }
    }
    DrawShape(g, colour, mode);
    if (owner)
    {
        const uint32 highlight = colour == kDisabled || colour == 0x55323232u
                                     ? kDisabled
                                     : ObjectDebugDraw::InstanceHighlightColour(owner);
        DrawShape(g, highlight, mode);
    }
}

void DEBUGDRAW_Geometries()
{
    GeometryOptions& o = Options();
    DebugDraw* dd = DebugDraw::GetInstance();
    CollisionWorld& world = CollisionWorld::Get();
    const int32 depth = o.m_tree.Get();
    if (depth >= 0 && world.GetTreeRoot())
    {
        struct Pending
        {
            const CollisionTreeNode* m_node;
            int32 m_depth;
        };
        Pending stack[256];
        uint32 top = 0;
        stack[top++] = {world.GetTreeRoot(), 0};
        while (top > 0)
        {
            const Pending p = stack[--top];
            const bool leaf = !p.m_node->m_child[0] && !p.m_node->m_child[1];
            if (p.m_depth == depth)
                dd->DrawAABB(p.m_node->m_min, p.m_node->m_max, leaf ? kTreeLeafColour : kTreeInnerColour);
            for (const CollisionTreeNode* child : p.m_node->m_child)
                if (child && top < 256)
                    stack[top++] = {child, p.m_depth + 1};
        }
    }
    if (o.m_pairs.Get() && dd->HasView())
    {
        const Matrix& view = dd->GetViewMatrix();
        for (const CollisionGeometry* g = world.GetFirstGeometry(); g; g = g->m_next)
        {
            for (uint32 k = 0; k < g->m_numOverlaps && k < CollisionGeometry::kMaxOverlaps; ++k)
            {
                if (const CollisionGeometry* other = g->m_overlaps[k])
                    dd->DrawLine(view.TransformPoint(g->m_position), view.TransformPoint(other->m_position),
                                 0xFFFF00FFu);
            }
        }
    }
    if (o.m_geoms.Get() || o.m_aabb.Get())
    {
        const float scale = ObjectDebugDraw::ReadOptionValue("Font/Debug Font Scale", 1.0f);
        const float oldX = dd->GetTextScale(0), oldY = dd->GetTextScale(1);
        dd->SetTextScale(scale, scale);
        const float distance = o.m_distance.Get();
        const float limit = 3.0f * distance * distance;
        const bool info = ObjectDebugDraw::ReadOptionValue("Debug Draw/Draw Geometries Info", 0.0f) != 0.0f;
        const Vector3 eye = dd->GetViewPosition();
        for (const CollisionGeometry* g = world.GetFirstGeometry(); g; g = g->m_next)
        {
            if (info)
                dd->DrawTextf(g->m_position, 0xFFFFFFFFu, "kind %d owner %d", int(g->m_shape.m_kind),
                              int(g->m_owner.m_instance.m_index));
            const Vector3 d = g->m_position - eye;
            if (d.x * d.x + d.y * d.y + d.z * d.z <= limit)
                DEBUGDRAW_Geometry(g, 0, 0, false);
        }
        dd->SetTextScale(oldX, oldY);
        dd->SetTextAlpha(127);
    }
}
} // namespace kiv
