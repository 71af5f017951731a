#include "contentbuild/SourceFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kiv
{
namespace contentbuild
{
namespace
{
std::string TrimBlanks(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

// Splits one line into tokens; false with `error` set on a bad quote.
bool SplitSourceLine(const std::string& text, std::vector<std::string>& tokens, std::string& error)
{
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        std::string token;
        if (c == '"')
        {
            ++i;
            bool closed = false;
            while (i < text.size())
            {
                char d = text[i++];
                if (d == '"')
                {
                    closed = true;
                    break;
                }
                if (d == '\\')
                {
                    if (i >= text.size())
                        break;
                    const char e = text[i++];
                    d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    if (e != 'n' && e != 't' && e != '"' && e != '\\')
                    {
                        error = std::string("unknown escape \\") + e;
                        return false;
                    }
                }
                token += d;
            }
            if (!closed)
            {
                error = "unterminated quote";
                return false;
            }
            if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '#')
            {
                error = "text directly after a closing quote";
                return false;
            }
        }
        else
        {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '#')
            {
                if (text[i] == '"')
                {
                    error = "quote inside a word";
                    return false;
                }
                token += text[i++];
            }
        }
        tokens.push_back(token);
    }
    return true;
}
} // namespace

const SourceLine* SourceBlock::Find(const std::string& key) const
{
    for (const SourceLine& l : m_lines)
        if (l.m_key == key)
            return &l;
    return nullptr;
}

std::vector<const SourceLine*> SourceBlock::FindAll(const std::string& key) const
{
    std::vector<const SourceLine*> out;
    for (const SourceLine& l : m_lines)
        if (l.m_key == key)
            out.push_back(&l);
    return out;
}

bool SourceFile::Fail(uint32_t line, const std::string& message)
{
    m_error = m_path + ":" + std::to_string(line) + ": " + message;
    return false;
}

bool SourceFile::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        m_path = path;
        m_error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(path, text.str());
}

bool SourceFile::Load(const std::string& path, std::string& error)
{
    if (Load(path))
        return true;
    error = m_error;
    return false;
}

bool SourceFile::Parse(const std::string& path, const std::string& text)
{
    m_path = path;
    m_blocks.clear();
    m_error.clear();
    std::vector<std::string> lines;
    {
        size_t start = 0;
        while (start <= text.size())
        {
            const size_t end = text.find('\n', start);
            if (end == std::string::npos)
            {
                if (start < text.size())
                    lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const uint32_t lineNo = uint32_t(n + 1);
        const std::string trimmed = TrimBlanks(lines[n]);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        if (trimmed[0] == '[')
        {
            const size_t close = trimmed.find(']');
            const std::string rest = close == std::string::npos ? std::string() : TrimBlanks(trimmed.substr(close + 1));
            if (close == std::string::npos || (!rest.empty() && rest[0] != '#'))
                return Fail(lineNo, "a block header is \"[kind name]\"");
            std::vector<std::string> words;
            std::string error;
            if (!SplitSourceLine(trimmed.substr(1, close - 1), words, error))
                return Fail(lineNo, error);
            if (words.empty() || words.size() > 2)
                return Fail(lineNo, "a block header is \"[kind name]\"");
            SourceBlock block;
            block.m_line = lineNo;
            block.m_kind = words[0];
            block.m_name = words.size() > 1 ? words[1] : std::string();
            m_blocks.push_back(block);
            continue;
        }
        if (m_blocks.empty())
            return Fail(lineNo, "a line outside any block");
        SourceLine line;
        line.m_line = lineNo;
        std::string error;
        std::vector<std::string> tokens;
        if (!SplitSourceLine(trimmed, tokens, error))
            return Fail(lineNo, error);
        if (tokens.empty())
            continue;
        line.m_key = tokens[0];
        line.m_values.assign(tokens.begin() + 1, tokens.end());
        // A last value "<<" (not quoted) takes the following lines as text.
        const bool heredoc = !line.m_values.empty() && line.m_values.back() == "<<" &&
                             trimmed.size() >= 2 && trimmed.compare(trimmed.size() - 2, 2, "<<") == 0;
        if (heredoc)
        {
            line.m_values.pop_back();
            std::string body;
            bool closed = false;
            for (++n; n < lines.size(); ++n)
            {
                if (TrimBlanks(lines[n]) == ">>")
                {
                    closed = true;
                    break;
                }
                std::string raw = lines[n];
                if (!raw.empty() && raw.back() == '\r')
                    raw.pop_back();
                body += raw;
                body += '\n';
            }
            if (!closed)
                return Fail(lineNo, "\"<<\" without a closing \">>\" line");
            line.m_values.push_back(body);
        }
        m_blocks.back().m_lines.push_back(line);
    }
    return true;
}

std::vector<const SourceBlock*> SourceFile::FindBlocks(const std::string& kind) const
{
    std::vector<const SourceBlock*> out;
    for (const SourceBlock& b : m_blocks)
        if (b.m_kind == kind)
            out.push_back(&b);
    return out;
}

bool ParseInt(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || !end || *end != '\0')
        return false;
    out = v;
    return true;
}

bool ParseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

void SourceReader::CheckKeys(std::initializer_list<const char*> keys)
{
    for (const SourceLine& line : m_block.m_lines)
    {
        bool known = false;
        for (const char* k : keys)
            known = known || line.m_key == k;
        if (known)
            continue;
        std::string list;
        for (const char* k : keys)
            list += std::string(list.empty() ? "" : ", ") + k;
        Error(line.m_line, "unknown key \"" + line.m_key + "\" (" + list + ")");
    }
}

void SourceReader::Error(uint32_t line, const std::string& message)
{
    if (!m_error.empty())
        return;
    m_error = m_file.GetPath() + ":" + std::to_string(line ? line : m_block.m_line) + ": [" + m_block.m_kind +
              (m_block.m_name.empty() ? "" : " " + m_block.m_name) + "] " + message;
}

bool SourceReader::Expect(const SourceLine& line, size_t count, bool atLeast)
{
    if (atLeast ? line.m_values.size() >= count : line.m_values.size() == count)
        return true;
    Error(line.m_line, "\"" + line.m_key + "\" takes " + (atLeast ? "at least " : "") + std::to_string(count) +
                           " value" + (count == 1 ? "" : "s"));
    return false;
}

bool SourceReader::ToInt(const SourceLine& line, size_t index, int64_t& out, int64_t low, int64_t high)
{
    int64_t v = 0;
    if (index >= line.m_values.size() || !ParseInt(line.m_values[index], v) || v < low || v > high)
    {
        Error(line.m_line, "\"" + line.m_key + "\" needs a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high));
        return false;
    }
    out = v;
    return true;
}

bool SourceReader::ToFloat(const SourceLine& line, size_t index, float& out)
{
    float v = 0.0f;
    if (index >= line.m_values.size() || !ParseFloat(line.m_values[index], v))
    {
        Error(line.m_line, "\"" + line.m_key + "\" needs a number");
        return false;
    }
    out = v;
    return true;
}

std::string SourceReader::Text(const std::string& key, const std::string& fallback, bool required)
{
    const SourceLine* line = m_block.Find(key);
    if (!line)
    {
        if (required)
            Error(0, "\"" + key + "\" is missing");
        return fallback;
    }
    return Expect(*line, 1) ? line->m_values[0] : fallback;
}

int64_t SourceReader::Int(const std::string& key, int64_t fallback, bool required, int64_t low, int64_t high)
{
    const SourceLine* line = m_block.Find(key);
    if (!line)
    {
        if (required)
            Error(0, "\"" + key + "\" is missing");
        return fallback;
    }
    int64_t v = fallback;
    if (Expect(*line, 1))
        ToInt(*line, 0, v, low, high);
    return v;
}

float SourceReader::Float(const std::string& key, float fallback, bool required)
{
    const SourceLine* line = m_block.Find(key);
    if (!line)
    {
        if (required)
            Error(0, "\"" + key + "\" is missing");
        return fallback;
    }
    float v = fallback;
    if (Expect(*line, 1))
        ToFloat(*line, 0, v);
    return v;
}

std::vector<float> SourceReader::Floats(const std::string& key, size_t count, bool required)
{
    std::vector<float> out(count, 0.0f);
    const SourceLine* line = m_block.Find(key);
    if (!line)
    {
        if (required)
            Error(0, "\"" + key + "\" is missing");
        return out;
    }
    if (Expect(*line, count))
        for (size_t i = 0; i < count; ++i)
            ToFloat(*line, i, out[i]);
    return out;
}

bool SourceReader::Bool(const std::string& key, bool fallback)
{
    const SourceLine* line = m_block.Find(key);
    if (!line)
        return fallback;
    if (line->m_values.empty())
        return true; // a bare key switches on
    if (line->m_values.size() == 1 && (line->m_values[0] == "yes" || line->m_values[0] == "no"))
        return line->m_values[0] == "yes";
    Error(line->m_line, "\"" + key + "\" takes \"yes\", \"no\" or nothing");
    return fallback;
}
} // namespace contentbuild
} // namespace kiv
