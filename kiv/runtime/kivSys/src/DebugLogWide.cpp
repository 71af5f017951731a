// The wide-character form of DebugLog::Print. There is no C library formatter
// for char16_t text, so the format is walked here: literal characters are
// encoded to UTF-8 directly and each conversion is handed, with its own
// argument, to the narrow formatter.
#include "kivSys/DebugLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace DebugLog
{
namespace
{
// Bounded UTF-8 output; whole characters only, so a cut never splits one.
class Utf8Sink
{
public:
    Utf8Sink(char* buffer, uint32 capacity) : m_buffer(buffer), m_capacity(capacity), m_length(0), m_chars(0)
    {
        m_buffer[0] = 0;
    }

    bool IsFull() const { return m_chars >= kMaxWideChars; }

    void PutCodePoint(uint32 c)
    {
        char bytes[4];
        uint32 n;
        if (c < 0x80)
        {
            bytes[0] = char(c);
            n = 1;
        }
        else if (c < 0x800)
        {
            bytes[0] = char(0xC0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3F));
            n = 2;
        }
        else if (c < 0x10000)
        {
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            n = 3;
        }
        else
        {
            bytes[0] = char(0xF0 | (c >> 18));
            bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        if (IsFull() || m_length + n >= m_capacity)
        {
            m_chars = kMaxWideChars; // stop: later, shorter characters must not slip in
            return;
        }
        std::memcpy(m_buffer + m_length, bytes, n);
        m_length += n;
        m_buffer[m_length] = 0;
        ++m_chars;
    }

    // 8-bit text that is already UTF-8 (the narrow formatter's output): bytes
    // are copied, continuation bytes not counted as characters.
    void PutNarrow(const char* text)
    {
        for (; *text && !IsFull(); ++text)
        {
            if (m_length + 1 >= m_capacity)
            {
                m_chars = kMaxWideChars;
                return;
            }
            m_buffer[m_length++] = *text;
            if ((uint8(*text) & 0xC0) != 0x80)
                ++m_chars;
        }
        m_buffer[m_length] = 0;
    }

private:
    char* m_buffer;
    uint32 m_capacity;
    uint32 m_length;
    uint32 m_chars;
};

// One UTF-16 character from `p`, advancing it; unpaired surrogates give U+FFFD.
uint32 NextCodePoint(const char16_t*& p)
{
    uint32 c = *p++;
    if (c >= 0xD800 && c <= 0xDBFF)
    {
        uint32 low = *p;
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            ++p;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        return 0xFFFD;
    }
    if (c >= 0xDC00 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

// A wide string argument as UTF-8, cut to fit `size` bytes.
void WideToNarrow(const char16_t* text, char* out, uint32 size)
{
    Utf8Sink sink(out, size);
    if (!text)
        text = u"(null)";
    while (*text && !sink.IsFull())
        sink.PutCodePoint(NextCodePoint(text));
}

enum LengthModifier
{
    kLengthNone,
    kLengthShort, // h: narrow text for %s/%c
    kLengthChar,  // hh
    kLengthLong,  // l
    kLengthLongLong,
    kLengthLongDouble,
    kLengthSizeT,
};

void FormatWide(Utf8Sink& sink, const char16_t* format, va_list args)
{
    const char16_t* p = format;
    while (*p && !sink.IsFull())
    {
        if (*p != u'%')
        {
            sink.PutCodePoint(NextCodePoint(p));
            continue;
        }
        ++p;
        if (*p == u'%')
        {
            sink.PutCodePoint('%');
            ++p;
            continue;
        }

        // The narrow spec rebuilt from flags, width and precision.
        char spec[32];
        uint32 specLength = 0;
        spec[specLength++] = '%';
        while (*p && *p < 0x80 && std::strchr("-+ #0", char(*p)) && specLength < 8)
            spec[specLength++] = char(*p++);
        bool hasWidth = false;
        int width = 0;
        int precision = -1;
        if (*p == u'*')
        {
            width = va_arg(args, int); // negative: left-justified, as printf takes it
            hasWidth = true;
            ++p;
        }
        else
        {
            for (; *p >= u'0' && *p <= u'9'; ++p)
            {
                width = width < 100000 ? width * 10 + (*p - u'0') : width;
                hasWidth = true;
            }
        }
        if (*p == u'.')
        {
            ++p;
            if (*p == u'*')
            {
                precision = va_arg(args, int);
                ++p;
            }
            else
            {
                for (precision = 0; *p >= u'0' && *p <= u'9'; ++p)
                    precision = precision < 100000 ? precision * 10 + (*p - u'0') : precision;
            }
        }
        // No piece can outgrow the line anyway; huge widths would only make the
        // narrow formatter fail.
        width = width > kMaxLineBytes ? kMaxLineBytes : (width < -kMaxLineBytes ? -kMaxLineBytes : width);
        precision = precision > kMaxLineBytes ? kMaxLineBytes : precision;
        if (hasWidth)
            specLength += uint32(std::snprintf(spec + specLength, sizeof(spec) - specLength, "%d", width));
        if (precision >= 0)
            specLength += uint32(std::snprintf(spec + specLength, sizeof(spec) - specLength, ".%d", precision));

        LengthModifier length = kLengthNone;
        if (p[0] == u'h' && p[1] == u'h')
            length = kLengthChar, p += 2;
        else if (p[0] == u'h')
            length = kLengthShort, ++p;
        else if (p[0] == u'l' && p[1] == u'l')
            length = kLengthLongLong, p += 2;
        else if (p[0] == u'l' || p[0] == u'w')
            length = kLengthLong, ++p;
        else if (p[0] == u'L')
            length = kLengthLongDouble, ++p;
        else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4')
            length = kLengthLongLong, p += 3;
        else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2')
            p += 3;
        else if (p[0] == u'I' || p[0] == u'z' || p[0] == u't' || p[0] == u'j')
            length = p[0] == u'j' ? kLengthLongLong : kLengthSizeT, ++p;

        const char16_t conversion = *p;
        if (!conversion)
            break;
        ++p;

        char piece[kMaxLineBytes];
        piece[0] = 0;
        switch (conversion)
        {
        case u'd':
        case u'i':
        case u'u':
        case u'o':
        case u'x':
        case u'X':
        {
            const bool isSigned = conversion == u'd' || conversion == u'i';
            spec[specLength++] = 'l';
            spec[specLength++] = 'l';
            spec[specLength++] = char(conversion);
            spec[specLength] = 0;
            long long value;
            if (length == kLengthLongLong)
                value = va_arg(args, long long);
            else if (length == kLengthLong)
                value = isSigned ? (long long)va_arg(args, long) : (long long)va_arg(args, unsigned long);
            else if (length == kLengthSizeT)
                value = isSigned ? (long long)va_arg(args, ptrdiff_t) : (long long)va_arg(args, size_t);
            else
            {
                int raw = va_arg(args, int);
                if (length == kLengthShort)
                    value = isSigned ? (long long)short(raw) : (long long)(unsigned short)(raw);
                else if (length == kLengthChar)
                    value = isSigned ? (long long)(signed char)(raw) : (long long)(unsigned char)(raw);
                else
                    value = isSigned ? (long long)raw : (long long)(unsigned)raw;
            }
            std::snprintf(piece, sizeof(piece), spec, value);
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
        {
            if (length == kLengthLongDouble)
                spec[specLength++] = 'L';
            spec[specLength++] = char(conversion);
            spec[specLength] = 0;
            if (length == kLengthLongDouble)
                std::snprintf(piece, sizeof(piece), spec, va_arg(args, long double));
            else
                std::snprintf(piece, sizeof(piece), spec, va_arg(args, double));
            break;
        }
        case u'c':
        case u'C':
        {
            // %c is a wide character; %hc and %C a narrow one.
            char text[8];
            const int raw = va_arg(args, int);
            if ((conversion == u'c') != (length == kLengthShort))
            {
                char16_t wide[2] = {char16_t(raw), 0};
                WideToNarrow(wide, text, sizeof(text));
            }
            else
            {
                text[0] = char(raw);
                text[1] = 0;
            }
            spec[specLength++] = 's';
            spec[specLength] = 0;
            std::snprintf(piece, sizeof(piece), spec, text);
            break;
        }
        case u's':
        case u'S':
        {
            // %s is a wide string; %hs and %S a narrow one.
            char text[kMaxLineBytes];
            if ((conversion == u's') != (length == kLengthShort))
            {
                WideToNarrow(va_arg(args, const char16_t*), text, sizeof(text));
            }
            else
            {
                const char* narrow = va_arg(args, const char*);
                std::snprintf(text, sizeof(text), "%s", narrow ? narrow : "(null)");
            }
            spec[specLength++] = 's';
            spec[specLength] = 0;
            std::snprintf(piece, sizeof(piece), spec, text);
            break;
        }
        case u'p':
            spec[specLength++] = 'p';
            spec[specLength] = 0;
            std::snprintf(piece, sizeof(piece), spec, va_arg(args, void*));
            break;
        case u'n':
            // Writing through an argument pointer is never wanted in a log line.
            (void)va_arg(args, void*);
            break;
        default:
            // An unknown conversion is written as it stands; no argument is taken.
            sink.PutCodePoint('%');
            sink.PutCodePoint(conversion);
            break;
        }
        sink.PutNarrow(piece);
    }
}
} // namespace

void PrintWide(const char16_t* format, ...)
{
    if (!IsOpen() || !format)
        return;
    char text[kMaxLineBytes];
    Utf8Sink sink(text, sizeof(text));
    va_list args;
    va_start(args, format);
    FormatWide(sink, format, args);
    va_end(args);
    Print("%s", text);
}
} // namespace DebugLog
} // namespace kiv
