#include "kivGUIComm/GUIFrameReader.h"

#include <cstring>

namespace kiv
{
GUIFrameReader::GUIFrameReader()
{
    Reset();
}

void GUIFrameReader::Reset()
{
    m_state = kStateHeader;
    m_ready = false;
    m_have = 0;
    m_header = SkarnGuiMsg();
}

GUIFrameReader::Result GUIFrameReader::Take(const uint8* bytes, uint32 length, uint32& consumed)
{
    consumed = 0;
    if (m_state == kStateBroken)
        return kMalformed;
    if (m_ready)
    {
        m_ready = false;
        m_state = kStateHeader;
        m_have = 0;
    }
    if (m_state == kStateHeader)
    {
        const uint32 step = length < sizeof(SkarnGuiMsg) - m_have ? length : uint32(sizeof(SkarnGuiMsg)) - m_have;
        std::memcpy(m_headerBytes + m_have, bytes, step);
        m_have += step;
        consumed += step;
        if (m_have < sizeof(SkarnGuiMsg))
            return kNeedMore;
        // Little-endian on the wire, as on the machine.
        std::memcpy(&m_header.id, m_headerBytes, 2);
        std::memcpy(&m_header.length, m_headerBytes + 2, 2);
        std::memcpy(&m_header.type, m_headerBytes + 4, 4);
        if (m_header.length >= GUIComm::kMaxReceiveLength)
        {
            m_state = kStateBroken;
            return kMalformed;
        }
        m_have = 0;
        if (m_header.length == 0)
        {
            m_ready = true;
            return kMessage;
        }
        m_state = kStatePayload;
    }
    const uint32 want = m_header.length - m_have;
    const uint32 left = length - consumed;
    const uint32 step = left < want ? left : want;
    std::memcpy(m_payload + m_have, bytes + consumed, step);
    m_have += step;
    consumed += step;
    if (m_have < m_header.length)
        return kNeedMore;
    m_ready = true;
    return kMessage;
}
} // namespace kiv
