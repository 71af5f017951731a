#include "contentwriter/SubtitleScriptWriter.h"

namespace kiv
{
namespace content
{
void SubtitleScriptWriter::AddLine(const std::string& key, const std::string& text)
{
    m_text += key + " = \"" + text + "\"\n";
}

void SubtitleScriptWriter::AddRawLine(const std::string& line)
{
    m_text += line + "\n";
}

Bytes SubtitleScriptWriter::Build() const
{
    return Bytes(m_text.begin(), m_text.end());
}
} // namespace content
} // namespace kiv
