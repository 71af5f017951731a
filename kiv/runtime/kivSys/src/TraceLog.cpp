#include "kivSys/TraceLog.h"

#include "TraceLogInternal.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace kiv
{
// Zero-initialised before any static constructor runs, so channels may
// register from static initialisers in any order.
TraceLog* TraceLog::s_logs[TraceLog::kMaxCount];
int32 TraceLog::s_logCount;

namespace
{
// Effective state per slot: the channel's own enable value when it is not
// kInherit, else its parent's effective state.
uint8 s_effective[TraceLog::kMaxCount];
} // namespace

TraceLog g_defaultLog("", nullptr, TraceLog::kOn);

namespace detail
{
uint32 GetTraceLogMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSys/TraceLog");
    return s_tag;
}
} // namespace detail

TraceLog::TraceLog(const char* name, TraceLog* parent, int enable)
{
    KIV_ASSERT(s_logCount < kMaxCount);
    KIV_ASSERT(name != 0);
    m_index = 0;
    m_parent = parent;
    m_name = name ? name : "";
    m_enable = enable;
    if (s_logCount >= kMaxCount)
        return; // no free slot to find: the channel stays unregistered

    for (int i = 0; i < kMaxCount; ++i)
    {
        if (s_logs[i] && std::strcmp(s_logs[i]->m_name, m_name) == 0)
        {
            KIV_ASSERT_MSG(false, "Log name is not unique");
            break;
        }
    }

    ++s_logCount;
    int index = s_logCount % kMaxCount;
    while (s_logs[index])
        index = (index + 1) % kMaxCount;
    m_index = index;
    s_logs[index] = this;

    Propagate(m_parent ? s_effective[m_parent->m_index] : 0);
}

TraceLog::~TraceLog()
{
    if (m_index == 0 && s_logs[0] != this)
        return; // refused at registration
    KIV_ASSERT(s_logCount != 0);
    if (s_logCount == 0)
        return;
    --s_logCount;
    if (s_logCount == 0)
        detail::DeleteTraceBackend();
    if (s_logs[m_index] == this)
    {
        s_logs[m_index] = nullptr;
        s_effective[m_index] = 0;
    }
}

void TraceLog::Propagate(uint8 parentState)
{
    uint8 state = m_enable != kInherit ? uint8(m_enable) : parentState;
    s_effective[m_index] = state;
    // Depth first, in slot order. Channels whose parent registers later are
    // reached when it does.
    for (int i = 0; i < kMaxCount; ++i)
    {
        TraceLog* log = s_logs[i];
        if (log && log != this && log->m_parent == this)
            log->Propagate(state);
    }
}

void TraceLog::SetEnabled(int enable)
{
    m_enable = enable;
    if (s_logs[m_index] != this)
        return; // not registered: nothing to recompute
    Propagate(m_parent ? s_effective[m_parent->m_index] : 0);
}

TraceLog* TraceLog::Get(int index)
{
    if (index < 0 || index >= kMaxCount)
        return nullptr;
    return s_logs[index];
}

int TraceLog::GetEffectiveState(int index)
{
    if (index < 0 || index >= kMaxCount)
        return 0;
    return s_effective[index];
}

bool TraceLog::IsEnabled(uint32 logId)
{
    bool on = false;
    for (uint32 rest = logId & 0x3FFFFFFFu; rest != 0; rest >>= 10)
    {
        uint8 state = s_effective[rest & (kMaxCount - 1)];
        if (state == kOff)
            return false;
        if (state == kOn)
            on = true;
    }
    return on;
}
} // namespace kiv
