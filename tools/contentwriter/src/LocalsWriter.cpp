#include "contentwriter/LocalsWriter.h"

namespace kiv
{
namespace content
{
namespace
{
void PutLocalsWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

uint32_t LocalsWriter::AddString(const std::string& text)
{
    m_strings.push_back(text);
    return uint32_t(m_strings.size() - 1);
}

void LocalsWriter::SetFixed(uint32_t fixedId, int32_t index)
{
    if (m_fixed.size() <= fixedId)
        m_fixed.resize(fixedId + 1, -1);
    m_fixed[fixedId] = index;
}

std::vector<uint8_t> LocalsWriter::Build() const
{
    std::vector<uint8_t> out;
    PutLocalsWord(out, 0);
    PutLocalsWord(out, uint32_t(m_fixed.size()));
    PutLocalsWord(out, uint32_t(m_strings.size()));
    for (int32_t index : m_fixed)
        PutLocalsWord(out, uint32_t(index));
    uint32_t next = uint32_t(out.size() + 4 * m_strings.size());
    for (const std::string& s : m_strings)
    {
        PutLocalsWord(out, s.empty() ? 0 : next);
        if (!s.empty())
            next += uint32_t(s.size() + 1);
    }
    for (const std::string& s : m_strings)
    {
        if (s.empty())
            continue;
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    return out;
}

LocalsWriter LocalsWriter::MakeShellTexts()
{
    static const char* const kTexts[] = {
        "Velmora",
        "Details",
        "Velmora ran into a problem and has to close. We are sorry for the trouble.",
        "Show details",
        "Hide details",
        "Parental controls do not allow this game to run.",
        "",
        "No supported graphics device was found. The game cannot run over a remote session.",
        "No supported graphics device was found. Please check the graphics driver.",
        "This game needs a processor with SSE support.",
        "",
        "This game needs a newer operating system.",
        "The game window or the graphics device could not be created. Please check the graphics settings.",
        "",
        "The graphics debug run-time is switched on: the game may run slowly.",
        "The graphics device was lost. Please check the graphics settings.",
        "PLAY",
        "GRAPHICS SETTINGS",
        "EXTRA CONTENT",
        "SUPPORT",
        "WEB SITE",
        "EXIT",
    };
    LocalsWriter writer;
    for (uint32_t id = 0; id < sizeof(kTexts) / sizeof(kTexts[0]); ++id)
        writer.SetFixed(id, kTexts[id][0] ? int32_t(writer.AddString(kTexts[id])) : -1);
    return writer;
}
} // namespace content
} // namespace kiv
