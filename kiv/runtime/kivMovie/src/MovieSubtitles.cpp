#include "kivMovie/MovieSubtitles.h"

#include "kivFile/FileSystemStack.h"
#include "kivLocale/Locale.h"
#include "kivMovie/Movie.h"
#include "kivMovie/MovieServices.h"
#include "kivSound/Subtitle.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/UTF8.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
const char* const kSubtitleLanguageKeys[Locale::kNumLanguages] = {
    "lang_english", "lang_french",  "lang_german", "lang_italian",   "lang_spanish", "lang_japanese",
    "lang_portuguese", "lang_polish", "lang_ukenglish", "lang_russian", "lang_czech", "lang_dutch",
    "lang_hungarian", "lang_arabic", "lang_korean", "lang_chinese",
};

bool IsTimeStamp(const char* p, const char* end)
{
    return p + 1 < end && p[0] == '\\' && p[1] == '(';
}

bool IsLineBreakEscape(const char* p, const char* end)
{
    // p at the backslash: "\uE020" in any case.
    return end - p >= 6 && strncasecmp(p + 1, "uE020", 5) == 0;
}

// Decodes one code point of [p, end); answers the bytes it takes (at least 1).
// Bytes that are no valid UTF-8 stand for themselves, one at a time.
uint32 DecodeSubtitleChar(const uint8* p, const uint8* end, uint32* c)
{
    const uint8 b = p[0];
    uint32 length = b < 0x80 ? 1 : (b >= 0xC2 && b < 0xE0) ? 2 : (b >= 0xE0 && b < 0xF0) ? 3 : (b >= 0xF0 && b < 0xF5) ? 4 : 0;
    if (length == 0 || uint32(end - p) < length)
    {
        *c = b;
        return 1;
    }
    uint32 value = length == 1 ? b : (b & (0xFFu >> (length + 1)));
    for (uint32 i = 1; i < length; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
        {
            *c = b;
            return 1;
        }
        value = value << 6 | (p[i] & 0x3Fu);
    }
    *c = value;
    return length;
}
} // namespace

MovieSubtitles::~MovieSubtitles()
{
    Release();
}

void MovieSubtitles::Release()
{
    if (m_subtitleData)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_subtitleData);
    m_subtitleData = nullptr;
    m_size = 0;
    m_cursor = nullptr;
    m_end = nullptr;
}

void MovieSubtitles::Load(const char* name)
{
    char path[Movie::kMaxPath];
    const int n = std::snprintf(path, sizeof(path), "local\\localization\\movies\\%s.sch", name ? name : "");
    if (!name || n < 0 || n >= int(sizeof(path)) || !g_pFS || !g_pFS->FileExists(path))
        return;
    KIV_ASSERT_MSG(m_subtitleData == nullptr, "mSubtitleData == 0");
    Release();
    uint32 size = 0;
    m_subtitleData = reinterpret_cast<char*>(LoadFile(path, nullptr, Movie::GetMemTag(), &size));
    KIV_ASSERT_MSG(m_subtitleData != nullptr, "mSubtitleData");
    if (!m_subtitleData)
        return;
    m_size = size;

    int32 language = Locale::GetTextLanguage();
    if (language == Locale::kLanguageNone)
    {
        for (int32 id = 0; id < Locale::kNumLanguages && language == Locale::kLanguageNone; ++id)
        {
            if (Locale::IsLanguageAvailable(id))
                language = id;
        }
    }
    if (language < 0 || language >= Locale::kNumLanguages || GetMovieServices()->GetSubtitleSetting() == -1)
    {
        Release();
        return;
    }

    const char* key = kSubtitleLanguageKeys[language];
    const size_t keyLength = std::strlen(key);
    const char* data = m_subtitleData;
    const char* dataEnd = data + m_size;
    const char* p = data;
    while (p < dataEnd)
    {
        const char* lineFeed = static_cast<const char*>(std::memchr(p, '\n', size_t(dataEnd - p)));
        const char* lineEnd = lineFeed ? lineFeed : dataEnd;
        if (size_t(dataEnd - p) < keyLength || strncasecmp(p, key, keyLength) != 0)
        {
            p = lineFeed ? lineFeed + 1 : dataEnd;
            continue;
        }
        const char* open = static_cast<const char*>(std::memchr(p, '"', size_t(lineEnd - p)));
        if (!open)
        {
            p = lineFeed ? lineFeed + 1 : dataEnd;
            continue;
        }
        const char* close = lineEnd - 1;
        while (close > open && *close != '"')
            --close;
        if (close > open)
        {
            m_cursor = open + 1;
            m_end = close;
            return;
        }
        p = open + 1;
    }
    Release();
}

void MovieSubtitles::HandOn(const char* text)
{
    if (GetMovieServices()->GetSubtitleSetting() == kArabicSetting)
    {
        char* reordered = ReorderRightToLeft(text);
        if (reordered)
        {
            Subtitle::Add(reordered);
            KIV_FREE(Alloc::GetDefaultAllocator(), reordered);
        }
        return;
    }
    Subtitle::Add(text);
}

void MovieSubtitles::Advance(float seconds)
{
    if (m_cursor && m_cursor < m_end)
    {
        if (IsTimeStamp(m_cursor, m_end))
        {
            // The data ends in a 0 byte, so the number cannot run past it.
            m_nextTime = float(std::atof(m_cursor + 2));
            const char* close = static_cast<const char*>(std::memchr(m_cursor, ')', size_t(m_end - m_cursor)));
            m_cursor = close ? close + 1 : m_end;
        }
        if (seconds >= m_nextTime)
        {
            char line[kMaxLine];
            uint32 length = 0;
            uint32 taken = 0;
            while (m_cursor < m_end && taken < kMaxLine - 1 && !IsTimeStamp(m_cursor, m_end))
            {
                if (m_cursor[0] != '\\')
                {
                    line[length++] = *m_cursor++;
                    ++taken;
                }
                else if (m_cursor + 1 >= m_end)
                {
                    m_cursor = m_end; // a lone backslash before the closing quote
                }
                else if (m_cursor[1] == 'n')
                {
                    if (length)
                    {
                        line[length] = '\0';
                        HandOn(line);
                    }
                    length = 0;
                    m_cursor += 2;
                }
                else if (IsLineBreakEscape(m_cursor, m_end))
                {
                    line[length++] = '\n';
                    ++taken;
                    m_cursor += 6;
                }
                else
                {
                    line[length++] = m_cursor[1];
                    ++taken;
                    m_cursor += 2;
                }
            }
            if (length)
            {
                line[length] = '\0';
                HandOn(line);
            }
        }
    }
    Subtitle::Process();
}

char* MovieSubtitles::ReorderRightToLeft(const char* line)
{
    if (!line)
        return nullptr;
    const uint8* text = reinterpret_cast<const uint8*>(line);
    const size_t size = std::strlen(line);
    const uint8* end = text + size;
    // The result is at most as long as the line plus the growth of forms
    // (a 2-byte letter becomes a 3-byte presentation form).
    const size_t capacity = size * 2 + 1;
    char* out = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(capacity), Movie::GetMemTag()));
    if (!out)
        return nullptr;

    // The prefix: the leading run below U+0600.
    const uint8* p = text;
    uint32 previous = 0;
    while (p < end)
    {
        uint32 c = 0;
        const uint32 n = DecodeSubtitleChar(p, end, &c);
        if (c >= 0x0600)
            break;
        previous = c;
        p += n;
    }
    const size_t prefixBytes = size_t(p - text);

    // The reversed part, built from the back of a scratch area forwards.
    const size_t reversedCapacity = capacity - prefixBytes - 1; // room for the terminator
    char* reversedEnd = out + capacity;
    char* reversed = reversedEnd;
    bool previousJoins = IsArabicLetter(previous);
    while (p < end)
    {
        uint32 c = 0;
        const uint32 n = DecodeSubtitleChar(p, end, &c);
        uint32 next = 0;
        const bool hasNext = p + n < end;
        if (hasNext)
            DecodeSubtitleChar(p + n, end, &next);
        const bool joins = IsArabicLetter(c);
        const bool nextJoins = hasNext && IsArabicLetter(next);
        const uint32 shown = joins ? GetArabicContextualForm(c, previousJoins, nextJoins, previous) : c;
        char encoded[4];
        int32 length = 1;
        if (n == 1 && c > 0x7F)
            encoded[0] = char(*p); // a byte that is no valid UTF-8 is kept as it was
        else
            length = EncodeUTF8(shown, encoded);
        if (length <= 0 || size_t(reversedEnd - reversed) + size_t(length) > reversedCapacity)
            break;
        reversed -= length;
        std::memcpy(reversed, encoded, size_t(length));
        previousJoins = joins;
        previous = c;
        p += n;
    }
    const size_t reversedBytes = size_t(reversedEnd - reversed);

    // Tag in front, then the reversed part, then the rest of the prefix.
    size_t tagBytes = 0;
    if (prefixBytes > 0 && line[0] == '[')
    {
        const char* close = static_cast<const char*>(std::memchr(line, ']', prefixBytes));
        tagBytes = close ? size_t(close - line) + 1 : prefixBytes;
    }
    std::memmove(out + tagBytes, reversed, reversedBytes);
    std::memcpy(out, line, tagBytes);
    std::memcpy(out + tagBytes + reversedBytes, line + tagBytes, prefixBytes - tagBytes);
    const size_t total = prefixBytes + reversedBytes;
    out[total] = '\0';
    for (size_t i = 0; i < total; ++i)
    {
        if (out[i] == '<')
            out[i] = '>';
        else if (out[i] == '>')
            out[i] = '<';
    }
    return out;
}
} // namespace kiv
