#include "kivCollide/CollideComponent.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 CollideTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivCollide/CollideComponent.h");
    return s_tag;
}
} // namespace

CollideComponent::CollideComponent()
    : m_flags(0), m_updates(0), m_motion{0.0f, 0.0f}, m_hasObstacle(false), m_hasBody(false), m_bodyMatrix(), m_bodyUpdates(0), m_modelTable(nullptr), m_hitPrims(nullptr),
      m_numHitPrims(0), m_numMarkers(0), m_nextMarkerId(kFirstAddedMarkerId)
{
}

CollideComponent::~CollideComponent()
{
    FreeHitPrims();
}

void CollideComponent::FreeHitPrims()
{
    if (m_hitPrims)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_hitPrims);
    m_hitPrims = nullptr;
    m_numHitPrims = 0;
}

bool CollideComponent::SetHitPrimList(const HitPrim* prims, uint32 count)
{
    FreeHitPrims();
    if (!prims || count == 0)
        return true;
    m_hitPrims = static_cast<HitPrim*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), count * uint32(sizeof(HitPrim)), CollideTag()));
    if (!m_hitPrims)
        return false;
    std::memcpy(m_hitPrims, prims, count * sizeof(HitPrim));
    m_numHitPrims = count;
    return true;
}

int32 CollideComponent::AddMarker(int32 segment, const Vector3& position, const Vector3& rotation)
{
    if (m_numMarkers >= kMaxMarkers)
        return 0;
    CollideMarker& m = m_markers[m_numMarkers++];
    m.m_segment = segment;
    m.m_id = m_nextMarkerId++;
    m.m_position = position;
    m.m_rotation = rotation;
    return m.m_id;
}

const CollideMarker* CollideComponent::FindMarker(int32 id) const
{
    for (uint32 i = 0; i < m_numMarkers; ++i)
    {
        if (m_markers[i].m_id == id)
            return &m_markers[i];
    }
    return nullptr;
}
} // namespace kiv
