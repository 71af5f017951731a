#include "kivAnim/TransformComponent.h"

#include "kivSys/Alloc.h"

#include <cstring>

namespace kiv
{
namespace
{
uint32 TransformPoolTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivAnim/TransformComponent.h");
    return s_tag;
}
} // namespace

TransformComponent::TransformComponent()
    : m_scale(1.0f, 1.0f, 1.0f, 0.0f), m_flags(0), m_rootSegment(0), m_counter(0), m_radius(0.0f), m_param{0, 0},
      m_paramFloat{0.0f, 0.0f}, m_radialRemoval(0.0f), m_pools{nullptr, nullptr}, m_current(0),
      m_count(0)
{
}

TransformComponent::~TransformComponent()
{
    PreparePools(0);
}

bool TransformComponent::PreparePools(uint32 count)
{
    if (count == m_count && (count == 0 || m_pools[0]))
        return true;
    // Both pools in one block, so they go and come together.
    if (m_pools[0])
        KIV_FREE(Alloc::GetDefaultAllocator(), (m_pools[0] < m_pools[1] ? m_pools[0] : m_pools[1]) - 1);
    m_pools[0] = m_pools[1] = nullptr;
    m_count = 0;
    m_current = 0;
    if (count == 0)
        return true;
    if (count > 0x10000)
        return false;
    // Each pool is preceded by its root slot.
    const uint32 total = 2 * (count + 1);
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(total * sizeof(Matrix)), TransformPoolTag());
    if (!block)
        return false;
    Matrix* m = static_cast<Matrix*>(block);
    for (uint32 i = 0; i < total; ++i)
        new (&m[i]) Matrix();
    m_pools[0] = m + 1;
    m_pools[1] = m + count + 2;
    m_count = count;
    return true;
}

void TransformComponent::CopyCurrentToPrevious(uint32 count)
{
    if (!m_count)
        return;
    if (count > m_count)
        count = m_count;
    std::memcpy(static_cast<void*>(GetPreviousRootSlot()), GetRootSlot(), (count + 1) * sizeof(Matrix));
}
} // namespace kiv
