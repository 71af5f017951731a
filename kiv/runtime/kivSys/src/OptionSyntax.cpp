// Option text: the tokenizer shared by the command line, the argument file and
// the PC tool link, the form of one option token, and reading whole files.

#include "kivSys/OptionManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "OptionInternal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
bool IsSeparator(char c)
{
    return isspace(static_cast<unsigned char>(c)) || c == '?';
}

// isalpha in the C locale.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

void OptionManager::ParseCommandLine(const char* str, OptionSource source)
{
    KIV_ASSERT(!m_hadSingleDash);
    KIV_ASSERT(str != 0);
    if (!str)
    {
        m_hadSingleDash = false;
        return;
    }

    // Every token is built in one scratch buffer: no token is longer than the
    // text, and building in place keeps the parse linear however the text is
    // quoted.
    Allocator* allocator = OptionInternal::GetAllocator();
    char* token = static_cast<char*>(KIV_ALLOC(allocator, static_cast<uint32>(strlen(str)) + 1, GetOptionsMemTag()));
    if (!KIV_VERIFY(token != 0))
    {
        m_hadSingleDash = false;
        return;
    }

    const char* p = str;
    for (;;)
    {
        // Separators and comments between tokens.
        for (;;)
        {
            while (*p != '\0' && IsSeparator(*p))
                ++p;
            if (*p != '#')
                break;
            while (*p != '\0' && *p != '\r' && *p != '\n')
                ++p;
        }
        if (*p == '\0')
            break;

        // One token; quotes group separators and comment signs into it, and a
        // doubled quote is one literal quote, inside or outside quotes.
        const char* start = p;
        char* out = token;
        bool inQuotes = false;
        while (*p != '\0')
        {
            const char c = *p;
            if (!inQuotes && (IsSeparator(c) || c == '#'))
                break;
            if (c == '"')
            {
                if (p[1] == '"')
                {
                    *out++ = '"';
                    p += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++p;
                continue;
            }
            *out++ = c;
            ++p;
        }
        *out = '\0';
        if (inQuotes)
        {
            OptionInternal::Log("Expected a matching closing quote '\"' in option '%.*s'", static_cast<int>(p - start),
                                start);
        }

        if (!ParseOption(token, source))
            break;
    }
    KIV_FREE(allocator, token);
    m_hadSingleDash = false;
}

bool OptionManager::ParseOption(const char* opt, OptionSource source)
{
    KIV_ASSERT(opt != 0);
    if (!opt)
        return true;

    if (m_hadSingleDash || opt[0] != '-')
    {
        if (m_onUserSyntax)
        {
            if (m_onUserSyntax(opt))
                return true;
            OptionInternal::Log("Skipping remaining options");
            return false;
        }
        OptionInternal::Log("Unknown format '%s'", opt);
        return true;
    }
    if (opt[1] == '\0')
    {
        // A lone dash: everything after it in this parse is user syntax.
        m_hadSingleDash = true;
        return true;
    }
    if (!IsAsciiLetter(opt[1]))
    {
        OptionInternal::Log("Invalid format '%s'", opt);
        return true;
    }

    // The name ends at the first '=' after its first letter; no '=' means no value
    // (unlike a trailing '=', which gives an empty value).
    const char* equals = strchr(opt + 2, '=');
    const char* value = equals ? equals + 1 : nullptr;
    const DebugString name(opt + 1, equals ? static_cast<int>(equals - (opt + 1)) : static_cast<int>(strlen(opt + 1)));

    if (OptionBase* option = FindOptionByName(name.CStr()))
    {
        option->SetFromString(value, opt, source);
        return true;
    }
    if (source == kOptionSourceArgFile)
    {
        // Remembered so that WriteOptions can write the argument file back whole.
        UnknownOption unknown;
        unknown.name = name;
        unknown.value = DebugString(value ? value : "");
        m_unknownOptions.push_front(unknown);
    }
    OptionInternal::Log("Unknown option '%s'", opt);
    return true;
}

void OptionManager::ParseArgs(int argc, const char* const* argv)
{
    KIV_ASSERT(!m_hadSingleDash);
    for (int i = 1; argv && i < argc; ++i)
    {
        KIV_ASSERT(argv[i] != 0);
        if (!argv[i])
            continue;
        if (!ParseOption(argv[i], kOptionSourceCommandLine))
            break;
    }
    m_hadSingleDash = false;
}

void OptionManager::ParseFile(const char* path, bool live)
{
    KIV_ASSERT(path != 0);
    if (!path)
        return;
    m_fileName = DebugString(path);
    // From here on `path` may be the registry's own copy.
    path = m_fileName.CStr();

    FILE* file = fopen(path, "r");
    if (!file)
    {
        OptionInternal::Log("Could not open file '%s' for reading (%s)", path, strerror(errno));
        return;
    }
    if (fseek(file, 0, SEEK_END) != 0)
    {
        OptionInternal::Log("Could not seek to end of file '%s' (%s)", path, strerror(errno));
        fclose(file);
        return;
    }
    const long end = ftell(file);
    if (end < 0 || fseek(file, 0, SEEK_SET) != 0)
    {
        OptionInternal::Log("Could not seek to beginning of file '%s' (%s)", path, strerror(errno));
        fclose(file);
        return;
    }

    const uint32 size = static_cast<uint32>(end);
    Allocator* allocator = OptionInternal::GetAllocator();
    char* buffer = static_cast<char*>(KIV_ALLOC(allocator, size + 1, GetOptionsMemTag()));
    if (!KIV_VERIFY(buffer != 0))
    {
        fclose(file);
        return;
    }
    const size_t n = fread(buffer, 1, size, file);
    KIV_ASSERT(n <= size);
    if (ferror(file))
    {
        OptionInternal::Log("Could not read from file '%s' (%s)", path, strerror(errno));
        KIV_FREE(allocator, buffer);
        fclose(file);
        return;
    }
    fclose(file);
    buffer[n] = '\0';
    ParseCommandLine(buffer, live ? kOptionSourceLive : kOptionSourceArgFile);
    KIV_FREE(allocator, buffer);
}
} // namespace kiv
