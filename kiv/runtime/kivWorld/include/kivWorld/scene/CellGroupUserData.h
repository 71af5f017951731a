#pragma once
// kiv::CellGroupUserData: what the scene layer keeps with each unit's scene
// cell group: the owning unit, one portal slot per stream portal (null where
// no portal was made), the bound flag (set once the unit streamed in; two
// groups are joined only when both are bound), the unit's sun as the light
// manager keeps it, and whether the unit is hidden. Reference counted: the
// scene layer holds one reference while the group lives, a live refresh one
// more while it replaces the group.

#include "kivSys/Array.h"
#include "kivSys/RCObject.h"
#include "kivWorld/light/LightInstance.h"

namespace kiv
{
class SceneDynamicPortal;
struct StreamUnit;

class CellGroupUserData : public RCObject
{
public:
    explicit CellGroupUserData(StreamUnit* owner) : m_hidden(false), m_owner(owner), m_bound(false) {}

    StreamUnit* GetOwner() const { return m_owner; }
    bool IsBound() const { return m_bound; }
    void SetBound() { m_bound = true; }

    Array<SceneDynamicPortal*> m_portals;
    SunLightProps m_sunLightProps;
    SunLightProps m_sunLightPropsOutgoing;
    bool m_hidden;

private:
    StreamUnit* m_owner;
    bool m_bound;
};
} // namespace kiv
