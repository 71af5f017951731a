#pragma once
// Portals: convex polygons through which one cell (the owner) sees another (the
// target). Static portals come from the cell data and live in their cell;
// dynamic portals are made at run time on a cell and can be retargeted.

#include "kivMath/Vector3.h"
#include "kivSys/Array.h"

namespace kiv
{
class SceneCell;
struct PortalLink;

// The record the traversal reads; a dynamic portal embeds one.
struct ScenePortalRecord
{
    const Vector3* m_vertices = nullptr;
    uint32 m_numVertices = 0;
    SceneCell* m_pOwner = nullptr;
    SceneCell* m_pTarget = nullptr;
    Vector3 m_plane = Vector3(0, 0, -1, 0);  // a point p is in front when dot(n, p) - w > 0
    Vector3 m_boxCentre;
    Vector3 m_boxHalfExtents = Vector3(1, 1, 1, 0);
    PortalLink* m_pLink = nullptr;
    // The irradiance that reaches the owner through the portal (null: none).
    const struct SceneIrradiancePath* m_pIrradiancePath = nullptr;
    bool m_open = false;
    bool m_targetIsChild = false;
    uint8 m_inUse = 0;
};

// Opens or closes a portal; re-places the lights a change of passability affects.
void SetPortalOpen(ScenePortalRecord& record, bool open);

class SceneDynamicPortal
{
public:
    // How SetTarget joins the two cells' groups: 0 share a parent cell, 1 the
    // target's group goes inside the owner, other: the owner's group goes inside
    // the target.
    SceneDynamicPortal(SceneCell* owner, SceneCell* target, const Vector3* vertices, uint32 numVertices, int32 mode);
    ~SceneDynamicPortal();

    // Destroys the portal (the owner forgets it).
    void Release();
    bool IsOpen() const { return m_portal.m_open; }
    void SetOpen(bool open) { SetPortalOpen(m_portal, open); }
    SceneCell* GetOwner() const { return m_portal.m_pOwner; }
    SceneCell* GetTarget() const { return m_portal.m_pTarget; }
    void SetTarget(SceneCell* target);
    void SetUserValue(int32 value) { m_userValue = value; }
    int32 GetUserValue() const { return m_userValue; }
    // The name the debug displays show (not copied; null: unknown).
    void SetName(const char* name) { m_name = name; }
    const char* GetName() const { return m_name; }

    ScenePortalRecord m_portal;

private:
    int32 m_mode;
    Array<Vector3> m_vertices;
    int32 m_userValue;
    const char* m_name = nullptr;
};
} // namespace kiv
