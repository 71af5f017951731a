#include "kivSys/UTF8.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
const uint32 kReplacementChar = 0xFFFD;

bool IsContinuation(uint8 b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed sequence at p (1..4), or 0 when malformed; in
// that case *skip is the length of its maximal ill-formed part (at least 1).
// Follows the well-formed byte table of the Unicode standard (no overlongs,
// no surrogates, nothing above U+10FFFF).
int32 WellFormedLength(const uint8* p, int32 avail, int32* skip)
{
    const uint8 b = p[0];
    *skip = 1;
    if (b < 0x80)
        return 1;
    int32 len = 0;
    uint8 lo = 0x80;
    uint8 hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2;
    else if (b >= 0xE0 && b <= 0xEF)
    {
        len = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        len = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    }
    else
        return 0;
    for (int32 i = 1; i < len; ++i)
    {
        if (i >= avail)
        {
            *skip = i;
            return 0;
        }
        const uint8 c = p[i];
        const bool ok = (i == 1) ? (c >= lo && c <= hi) : IsContinuation(c);
        if (!ok)
        {
            *skip = i;
            return 0;
        }
    }
    return len;
}

// Adds one unit to the output (or just counts it); false once it overflows.
template <class Unit>
struct Writer
{
    Unit* m_out;
    int32 m_outSize;
    int32 m_count;
    bool m_overflow;

    void Put(Unit u)
    {
        if (m_outSize != 0)
        {
            if (m_count >= m_outSize)
            {
                m_overflow = true;
                return;
            }
            m_out[m_count] = u;
        }
        ++m_count;
    }
    int32 Finish()
    {
        if (m_overflow)
        {
            if (m_out && m_outSize > 0)
                m_out[0] = 0;
            return 0;
        }
        return m_count;
    }
};
} // namespace

int32 UTF8EncodedCharLen(uint8 firstByteOfEncodedChar)
{
    KIV_ASSERT(ValidUTF8Byte(firstByteOfEncodedChar));
    const uint8 b = firstByteOfEncodedChar;
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 0;
}

bool UTF8EncodingSize(int32* nBytes, uint32 c)
{
    int32 n = 0;
    if (c <= 0x7F)
        n = 1;
    else if (c <= 0x7FF)
        n = 2;
    else if (c <= 0xFFFF)
        n = 3;
    else if (c <= 0x10FFFF)
        n = 4;
    if (nBytes)
        *nBytes = n;
    return n != 0;
}

int32 EncodeUTF8(uint32 c, char* out)
{
    int32 nBytesInEncoding = 0;
    if (!UTF8EncodingSize(&nBytesInEncoding, c))
        return 0;
    KIV_ASSERT(nBytesInEncoding >= 1 && nBytesInEncoding <= 4);
    switch (nBytesInEncoding)
    {
    case 1:
        out[0] = char(c);
        break;
    case 2:
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        break;
    case 3:
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        break;
    default:
        out[0] = char(0xF0 | (c >> 18));
        out[1] = char(0x80 | ((c >> 12) & 0x3F));
        out[2] = char(0x80 | ((c >> 6) & 0x3F));
        out[3] = char(0x80 | (c & 0x3F));
        break;
    }
    return nBytesInEncoding;
}

uint32 DecodeUTF8(const char* p)
{
    const uint8* s = reinterpret_cast<const uint8*>(p);
    const uint8 b = s[0];
    if (b < 0x80 || IsContinuation(b))
        return b;
    int32 len = 4;
    uint32 c = b & 0x07;
    if ((b & 0xE0) == 0xC0)
    {
        len = 2;
        c = b & 0x1F;
    }
    else if ((b & 0xF0) == 0xE0)
    {
        len = 3;
        c = b & 0x0F;
    }
    // A sequence cut short (by the NUL or a non-continuation byte) is not
    // read past its end.
    for (int32 i = 1; i < len; ++i)
    {
        if (!IsContinuation(s[i]))
            return kReplacementChar;
        c = (c << 6) | (s[i] & 0x3F);
    }
    return c;
}

bool HasUTF8ByteOrderMark(const char* text, int32 size)
{
    return text && size >= 3 && uint8(text[0]) == 0xEF && uint8(text[1]) == 0xBB && uint8(text[2]) == 0xBF;
}

bool ValidateUTF8CString(const char* text, int32* nChars)
{
    int32 count = 0;
    bool ok = true;
    const uint8* p = reinterpret_cast<const uint8*>(text ? text : "");
    while (*p)
    {
        const uint8 b = *p;
        if (!ValidUTF8Byte(b) || IsContinuation(b))
        {
            ok = false;
            break;
        }
        const int32 len = b < 0x80 ? 1 : ((b & 0xE0) == 0xC0 ? 2 : ((b & 0xF0) == 0xE0 ? 3 : 4));
        int32 i = 1;
        for (; i < len; ++i)
        {
            if (!(p[i] & 0x80)) // also stops at the NUL
                break;
        }
        if (i < len)
        {
            ok = false;
            break;
        }
        p += len;
        ++count;
    }
    if (nChars)
        *nChars = count;
    return ok;
}

bool ValidateUTF8Bytes(const char* bytes, int32 size, int32* nChars)
{
    int32 count = 0;
    bool ok = true;
    const uint8* p = reinterpret_cast<const uint8*>(bytes);
    int32 i = 0;
    while (i < size)
    {
        const uint8 b = p[i];
        if (!ValidUTF8Byte(b) || IsContinuation(b))
        {
            ok = false;
            break;
        }
        const int32 len = b < 0x80 ? 1 : ((b & 0xE0) == 0xC0 ? 2 : ((b & 0xF0) == 0xE0 ? 3 : 4));
        if (len > size - i)
        {
            ok = false;
            break;
        }
        for (int32 k = 1; k < len && ok; ++k)
            ok = IsContinuation(p[i + k]);
        if (!ok)
            break;
        i += len;
        ++count;
    }
    if (nChars)
        *nChars = count;
    return ok;
}

int32 UTF8ToUTF16(const char* utf8, int32 size, char16_t* out, int32 outSize)
{
    Writer<char16_t> w = {out, out ? outSize : 0, 0, false};
    const uint8* p = reinterpret_cast<const uint8*>(utf8);
    int32 i = 0;
    while (utf8 && i < size && !w.m_overflow)
    {
        int32 skip = 1;
        const int32 len = WellFormedLength(p + i, size - i, &skip);
        if (len == 0)
        {
            w.Put(char16_t(kReplacementChar));
            i += skip;
            continue;
        }
        const uint32 c = DecodeUTF8(reinterpret_cast<const char*>(p + i));
        if (c >= 0x10000)
        {
            w.Put(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            w.Put(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
        else
        {
            w.Put(char16_t(c));
        }
        i += len;
    }
    return w.Finish();
}

int32 UTF16ToUTF8(const char16_t* utf16, int32 size, char* out, int32 outSize)
{
    Writer<char> w = {out, out ? outSize : 0, 0, false};
    int32 i = 0;
    while (utf16 && i < size && !w.m_overflow)
    {
        uint32 c = utf16[i++];
        if (c >= 0xD800 && c <= 0xDBFF && i < size && utf16[i] >= 0xDC00 && utf16[i] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32(utf16[i++]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = kReplacementChar;
        char bytes[4];
        const int32 n = EncodeUTF8(c, bytes);
        for (int32 k = 0; k < n; ++k)
            w.Put(bytes[k]);
    }
    return w.Finish();
}

int32 UTF16Length(const char16_t* text)
{
    int32 n = 0;
    if (text)
    {
        while (text[n])
            ++n;
    }
    return n;
}
} // namespace kiv
