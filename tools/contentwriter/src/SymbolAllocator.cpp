#include "contentwriter/SymbolAllocator.h"

#include "contentwriter/DrmBuilder.h"

#include <cstdio>
#include <cstdlib>

namespace kiv
{
namespace content
{
SymbolAllocator::SymbolAllocator(uint32_t firstId) : m_next(firstId ? firstId : 1) {}

void SymbolAllocator::Error(const std::string& text)
{
    if (m_error.empty())
        m_error = text;
}

std::string SymbolAllocator::Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

std::string SymbolAllocator::CheckText(const std::string& text)
{
    if (text.size() > kMaxLength)
        return "too long";
    if (text.find_first_of(std::string(",\r\n\0", 4)) != std::string::npos)
        return "holds a comma, line break or zero byte";
    // The loader drops these names and keeps only the part after the last
    // colon of a name without backslash: such texts would come back different.
    if (text.compare(0, 10, "zplacement") == 0 || text.compare(0, 4, "zimf") == 0)
        return "starts with a prefix the loader drops";
    if (text.find(':') != std::string::npos && text.find('\\') == std::string::npos)
        return "holds a colon the loader cuts at";
    return std::string();
}

bool SymbolAllocator::Assign(uint32_t id, const std::string& text)
{
    if (id == 0 || id > kMaxId)
    {
        Error("symbol id " + std::to_string(id) + " out of range");
        return false;
    }
    const std::string why = text.empty() ? std::string("is empty") : CheckText(text);
    if (!why.empty())
    {
        Error("symbol '" + text + "' " + why);
        return false;
    }
    auto byId = m_byId.find(id);
    auto byText = m_byText.find(text);
    if (byId != m_byId.end() || byText != m_byText.end())
    {
        if (byId != m_byId.end() && byText != m_byText.end() && byText->second == id)
            return true; // the same line again
        Error("symbol '" + text + "' at id " + std::to_string(id) + " clashes with an earlier one");
        return false;
    }
    m_byId[id] = text;
    m_byText[text] = id;
    return true;
}

uint16_t SymbolAllocator::Get(const std::string& text)
{
    if (text.empty())
        return 0;
    auto it = m_byText.find(text);
    if (it != m_byText.end())
        return uint16_t(it->second);
    const std::string why = CheckText(text);
    if (!why.empty())
    {
        Error("symbol '" + text + "' " + why);
        return 0;
    }
    while (m_next <= kMaxId && m_byId.count(m_next))
        ++m_next;
    if (m_next > kMaxId)
    {
        Error("no symbol id left for '" + text + "'");
        return 0;
    }
    const uint32_t id = m_next++;
    m_byId[id] = text;
    m_byText[text] = id;
    return uint16_t(id);
}

SymbolPair SymbolAllocator::GetName(const std::string& text)
{
    SymbolPair pair;
    pair.nocaseStr = Get(Lower(text));
    pair.str = Get(text);
    return pair;
}

uint16_t SymbolAllocator::Find(const std::string& text) const
{
    auto it = m_byText.find(text);
    return it == m_byText.end() ? 0 : uint16_t(it->second);
}

const std::string& SymbolAllocator::GetText(uint32_t id) const
{
    static const std::string s_empty;
    auto it = m_byId.find(id);
    return it == m_byId.end() ? s_empty : it->second;
}

uint32_t SymbolAllocator::GetMaxId() const
{
    return m_byId.empty() ? 0 : m_byId.rbegin()->first;
}

bool SymbolAllocator::ReadIdFile(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = eol + 1;
    }
    unsigned maxId = 0;
    unsigned count = 0;
    if (lines.empty() || std::sscanf(lines[0].c_str(), "%u,%u", &maxId, &count) != 2 || count + 1 > lines.size())
    {
        Error("not a symbol table: bad header or too few lines");
        return false;
    }
    for (unsigned i = 1; i <= count; ++i)
    {
        const std::string& line = lines[i];
        const size_t comma = line.find(',');
        const size_t end = comma == std::string::npos ? comma : line.find(',', comma + 1);
        char* stop = nullptr;
        const unsigned long id = comma == std::string::npos ? 0 : std::strtoul(line.c_str(), &stop, 10);
        if (comma == std::string::npos || stop != line.c_str() + comma || id > maxId ||
            !Assign(uint32_t(id), line.substr(comma + 1, end == std::string::npos ? end : end - comma - 1)))
        {
            Error("symbol table line " + std::to_string(i + 1) + " is bad: '" + line + "'");
            return false;
        }
    }
    return true;
}

std::string SymbolAllocator::BuildIdFile() const
{
    IdMapWriter writer;
    for (const auto& entry : m_byId)
        writer.Add(entry.first, entry.second);
    writer.SetMaxId(GetMaxId());
    writer.SetLineCount(GetCount());
    return writer.Build();
}

bool SymbolAllocator::WriteIdFile(const std::string& path)
{
    const std::string text = BuildIdFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f)
    {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok)
        Error("cannot write '" + path + "'");
    return ok;
}
} // namespace content
} // namespace kiv
