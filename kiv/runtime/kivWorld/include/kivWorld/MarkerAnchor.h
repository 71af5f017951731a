#pragma once
// kiv::MarkerAnchor: the place of a placed intro (a marker of a unit), named
// by the intro's unique id. It answers the intro's position and rotation while
// a loaded unit holds the intro, zero vectors otherwise; instances cannot be
// attached to it. Main thread only.

#include "kivObjects/Anchor.h"

namespace kiv
{
class MarkerAnchor : public IAnchor
{
public:
    explicit MarkerAnchor(uint32 introUniqueId) : m_introUniqueId(introUniqueId) {}
    MarkerAnchor(const MarkerAnchor& other) : IAnchor(), m_introUniqueId(other.m_introUniqueId) {}
    IAnchor* Clone() const override;
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    uint16 GetUnitID() const override;
    // Nothing is attached to a marker.
    bool LinkAttach(Instance* instance) const override;
    bool WarpAttach(Instance* instance) const override;

    uint32 m_introUniqueId;
};
} // namespace kiv
