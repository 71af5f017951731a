#pragma once
// kiv::UnitCellGroup: the least the streaming side needs of a unit's scene
// cell group until the scene graph joins: its translation (origin), its name,
// the bound flag set once the unit finished streaming in, one portal slot
// per stream portal (enabled when both sides are bound), and the unit's sun. The scene layer
// creates one per loaded unit (kivWorld/SceneLayer.h).

#include "kivMath/Vector3.h"
#include "kivSys/Array.h"
#include "kivWorld/light/LightInstance.h"

namespace kiv
{
struct StreamUnit;

class UnitCellGroup
{
public:
    struct PortalSlot
    {
        bool exists;        // a portal was made for the stream portal
        bool enabled;
        bool crossUnit;
        StreamUnit* other;  // the unit on the far side, once bound
    };

    explicit UnitCellGroup(StreamUnit* owner) : m_owner(owner), m_translation(), m_bound(false), m_complete(false)
    {
        m_name[0] = 0;
    }

    StreamUnit* GetOwner() const { return m_owner; }
    Vector3 GetTranslation() const { return m_translation; }
    void SetTranslation(const Vector3& t) { m_translation = t; }
    // Moves the group and answers its new origin.
    Vector3 Move(const Vector3& offset)
    {
        m_translation = m_translation + offset;
        return m_translation;
    }
    const char* GetName() const { return m_name; }
    void SetName(const char* name);
    bool IsBound() const { return m_bound; }
    void SetBound() { m_bound = true; }
    void SetComplete() { m_complete = true; }
    bool IsComplete() const { return m_complete; }
    // The cell at a point: none until the scene graph joins.
    void* FindCellAt(const Vector3& position) const
    {
        KIV_UNUSED(position);
        return nullptr;
    }

    Array<PortalSlot> m_portals;
    // The unit's sun (kept by the light manager) and its hidden flag.
    SunLightProps m_sunLightProps;
    SunLightProps m_sunLightPropsOutgoing;
    bool m_hidden = false;

private:
    StreamUnit* m_owner;
    Vector3 m_translation;
    char m_name[128];
    bool m_bound;
    bool m_complete;
};
} // namespace kiv
