#pragma once
// Subtitle scripts for movies.

#include "contentwriter/ArchiveWriter.h"

#include <string>

namespace kiv
{
namespace content
{
// Writes a subtitle script ("<name>.sch"): one line per language, its key,
// " = " and the quoted text, lines ending in a line feed.
//
//   SubtitleScriptWriter s;
//   s.AddLine("lang_english", "\\(0.5)Hello\\n\\(2)World");
class SubtitleScriptWriter
{
public:
    // `text` is written as it is between two double quotes (escapes included).
    void AddLine(const std::string& key, const std::string& text);
    // A line written exactly as given (malformed lines for tests).
    void AddRawLine(const std::string& line);
    Bytes Build() const;

private:
    std::string m_text;
};
} // namespace content
} // namespace kiv
