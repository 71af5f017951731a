#include "kivSound/Subtitle.h"

#include <cstring>

namespace kiv
{
namespace
{
struct SubtitleQueue
{
    char m_queued[Subtitle::kMaxQueued][Subtitle::kMaxText];
    uint32 m_numQueued = 0;
    char m_shown[Subtitle::kMaxText] = {};
    uint32 m_numAdded = 0;
};

SubtitleQueue s_subtitles;

void CopySubtitleText(char* out, const char* text)
{
    std::strncpy(out, text, Subtitle::kMaxText - 1);
    out[Subtitle::kMaxText - 1] = '\0';
}
} // namespace

void Subtitle::Add(const char* text)
{
    if (!text)
        return;
    SubtitleQueue& q = s_subtitles;
    if (q.m_numQueued == kMaxQueued)
    {
        std::memmove(q.m_queued[0], q.m_queued[1], sizeof(q.m_queued[0]) * (kMaxQueued - 1));
        --q.m_numQueued;
    }
    CopySubtitleText(q.m_queued[q.m_numQueued++], text);
    ++q.m_numAdded;
}

void Subtitle::Process()
{
    SubtitleQueue& q = s_subtitles;
    if (q.m_numQueued == 0)
        return;
    CopySubtitleText(q.m_shown, q.m_queued[q.m_numQueued - 1]);
    q.m_numQueued = 0;
}

void Subtitle::Clear()
{
    s_subtitles.m_numQueued = 0;
    s_subtitles.m_shown[0] = '\0';
    s_subtitles.m_numAdded = 0;
}

const char* Subtitle::GetShown()
{
    return s_subtitles.m_shown;
}

uint32 Subtitle::GetNumAdded()
{
    return s_subtitles.m_numAdded;
}

uint32 Subtitle::GetNumQueued()
{
    return s_subtitles.m_numQueued;
}

const char* Subtitle::GetQueued(uint32 index)
{
    return index < s_subtitles.m_numQueued ? s_subtitles.m_queued[index] : "";
}
} // namespace kiv
