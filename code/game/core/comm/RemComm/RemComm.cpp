#include "core/comm/RemComm/RemComm.h"

#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstring>

namespace
{
kiv::TraceLog& CommTraceLog()
{
    static kiv::TraceLog s_log("MIPO Comm", &kiv::g_defaultLog, kiv::TraceLog::kOn);
    return s_log;
}

kiv::TraceLog& RemCommTraceLog()
{
    static kiv::TraceLog s_log("RemComm", &CommTraceLog(), kiv::TraceLog::kInherit);
    return s_log;
}

kiv::uint32 RemCommRecordSize(kiv::uint32 length)
{
    return kiv::uint32(sizeof(AppMsgHeader)) + ((length + 3u) & ~3u);
}
} // namespace

kiv::uint32 RemComm::GetLogId()
{
    return kiv::uint32(RemCommTraceLog().GetIndex());
}

void RemCommLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    kiv::TraceLogVPrintf(RemComm::GetLogId(), format, args);
    va_end(args);
}

RemComm::RemComm(kiv::uint16 port) : m_port(port), m_numCallbacks(0), m_storeEnd(0)
{
    std::memset(m_callbacks, 0, sizeof(m_callbacks));
}

RemComm::~RemComm()
{
}

void RemComm::AddCallback(Callback fn)
{
    KIV_ASSERT_MSG(m_numCallbacks < s_maxCallbacks, "m_numCallbacks < s_maxCallbacks");
    if (!fn || m_numCallbacks >= s_maxCallbacks)
        return;
    m_callbacks[m_numCallbacks++] = fn;
}

void RemComm::RemoveCallback(Callback fn)
{
    for (kiv::uint32 i = 0; i < m_numCallbacks; ++i)
    {
        if (m_callbacks[i] == fn)
        {
            m_callbacks[i] = m_callbacks[--m_numCallbacks];
            m_callbacks[m_numCallbacks] = nullptr;
            return;
        }
    }
}

void RemComm::OnMessage(const AppMsgHeader& header, const void* payload)
{
    for (kiv::uint32 i = 0; i < m_numCallbacks; ++i)
    {
        const int result = m_callbacks[i](header, payload);
        if (result == kConsumed)
            return;
        if (result != kKeepForDispatch)
            continue;
        const kiv::uint32 length = payload ? header.m_length : 0u;
        if (length >= s_maxMsgSize || RemCommRecordSize(length) > kStoreSize - m_storeEnd)
        {
            RemCommLog("Message of type %u (%u bytes) does not fit into the message store; dropped\n",
                       header.m_type, header.m_length);
            continue;
        }
        AppMsgHeader stored = header;
        stored.m_length = length;
        std::memcpy(m_store + m_storeEnd, &stored, sizeof(stored));
        if (length)
            std::memcpy(m_store + m_storeEnd + sizeof(stored), payload, length);
        m_storeEnd += RemCommRecordSize(length);
    }
}

const AppMsgHeader* RemComm::FirstMessage(const void** payload) const
{
    if (m_storeEnd == 0)
        return nullptr;
    const AppMsgHeader* header = reinterpret_cast<const AppMsgHeader*>(m_store);
    *payload = header->m_length ? m_store + sizeof(AppMsgHeader) : nullptr;
    return header;
}

const AppMsgHeader* RemComm::NextMessage(const AppMsgHeader* header, const void** payload) const
{
    if (!header)
        return nullptr;
    const kiv::uint8* next = reinterpret_cast<const kiv::uint8*>(header) + RemCommRecordSize(header->m_length);
    if (next >= m_store + m_storeEnd)
        return nullptr;
    const AppMsgHeader* h = reinterpret_cast<const AppMsgHeader*>(next);
    *payload = h->m_length ? next + sizeof(AppMsgHeader) : nullptr;
    return h;
}

void RemComm::ClearMessages()
{
    m_storeEnd = 0;
}
