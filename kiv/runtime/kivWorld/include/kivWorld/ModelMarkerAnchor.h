#pragma once
// kiv::ModelMarkerAnchor: a marker on an instance's model (ids 100-199 are
// segment markers), the instance named by its intro unique id. The instance
// found at construction is cached with the unique id it carried then; when
// its record has since gone to another instance the anchor looks it up again
// (without rewriting the cache). A missing instance or marker answers the
// identity frame: position (0, 0, 0, 1), zero rotation. Instances are
// warp-attached at the marker, never link-attached. Main thread only.

#include "kivObjects/Anchor.h"

namespace kiv
{
class Matrix;

class ModelMarkerAnchor : public IAnchor
{
public:
    ModelMarkerAnchor(uint32 introUniqueId, int32 marker);
    ModelMarkerAnchor(const ModelMarkerAnchor& other);
    IAnchor* Clone() const override;
    void GetPosition(Vector3& out) const override;
    void GetRotation(Vector3& out) const override;
    uint16 GetUnitID() const override;
    bool LinkAttach(Instance* instance) const override;
    bool WarpAttach(Instance* instance) const override;
    // The cached instance while it still carries the cached id, else a look-up.
    Instance* Resolve() const;

    uint32 m_introUniqueId;
    Instance* m_instance;
    uint32 m_cachedUniqueId; // 0 when nothing was found
    int32 m_marker;

private:
    Matrix Frame() const;
};
} // namespace kiv
