#include "kivObjects/GameFlagComponent.h"

namespace kiv
{
GameFlagComponent::GameFlagComponent(Instance* instance) : m_stateBits(0)
{
    Reset();
    m_instance = instance;
}

void GameFlagComponent::Reset()
{
    m_flags = 0;
    m_value = -1;
    m_pointer = nullptr;
    m_word = 0;
    m_stateBits &= uint8(~3u);
    m_instance = nullptr;
    m_words[0] = m_words[1] = 0;
    m_list = nullptr;
    m_count = 0;
    m_last = 0;
}

bool GameFlagComponent::Save(SaveWriter& writer)
{
    return writer.Write<uint32>(m_flags);
}

bool GameFlagComponent::Restore(SaveReader& reader)
{
    if (reader.GetRemaining() < 4)
        return true;
    return reader.Read(m_flags);
}
} // namespace kiv
