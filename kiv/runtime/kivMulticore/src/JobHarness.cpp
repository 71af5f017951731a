#include "kivMulticore/JobHarness.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
const Job::Buffer kNoBuffer = {nullptr, 0};
}

const Job::Buffer& JobHarness::GetInput(uint32 n) const
{
    KIV_ASSERT_MSG(n < m_data.m_inputCount, "n < m_data.m_inputCount");
    if (n >= m_data.m_inputCount || n >= uint32(Job::kMaxInputSourcesAndUserData))
        return kNoBuffer;
    return m_data.m_slots[n].m_input;
}

uint64 JobHarness::GetUserData(uint32 n) const
{
    KIV_ASSERT_MSG(n < m_data.m_userDataCount, "n < m_data.m_userDataCount");
    if (n >= m_data.m_userDataCount || n >= uint32(Job::kMaxInputSourcesAndUserData))
        return 0;
    return m_data.m_slots[Job::kMaxInputSourcesAndUserData - 1 - n].m_userData;
}
} // namespace kiv
