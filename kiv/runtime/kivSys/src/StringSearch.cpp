// DebugString searches, comparisons, case changes and escaping.
#include "kivSys/String.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
bool InSet(char c, const char* set, int32 setLen)
{
    return memchr(set, c, size_t(setLen)) != nullptr;
}

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

int32 DebugString::FindFirstOf(const char* set, int32 start, int32 setLen) const
{
    if (!set || setLen <= 0)
        return 0;
    for (int32 i = start < 0 ? 0 : start; i < Length(); ++i)
    {
        if (InSet(CStr()[i], set, setLen))
            return i;
    }
    return -1;
}

int32 DebugString::FindLastOf(const char* set, int32 start, int32 setLen) const
{
    if (start > Length())
        start = Length();
    if (start <= 0)
        return -1;
    if (!set || setLen <= 0)
        return start - 1;
    for (int32 i = start - 1; i >= 0; --i)
    {
        if (InSet(CStr()[i], set, setLen))
            return i;
    }
    return -1;
}

int32 DebugString::FindFirstNotOf(const char* set, int32 start, int32 setLen) const
{
    if (start < 0)
        start = 0;
    if (start >= Length())
        return -1;
    if (!set || setLen <= 0)
        return start;
    for (int32 i = start; i < Length(); ++i)
    {
        if (!InSet(CStr()[i], set, setLen))
            return i;
    }
    return -1;
}

int32 DebugString::FindLastNotOf(const char* set, int32 start, int32 setLen) const
{
    if (start > Length())
        start = Length();
    if (start <= 0)
        return -1;
    if (!set || setLen <= 0)
        return start - 1;
    for (int32 i = start - 1; i >= 0; --i)
    {
        if (!InSet(CStr()[i], set, setLen))
            return i;
    }
    return -1;
}

int32 DebugString::Find(const char* text, int32 start, int32 textLen) const
{
    if (start < 0)
        start = 0;
    if (!text || textLen < 0)
        textLen = 0;
    if (textLen > Length())
        return -1;
    for (int32 i = start; i + textLen <= Length(); ++i)
    {
        if (memcmp(CStr() + i, text, size_t(textLen)) == 0)
            return i;
    }
    return -1;
}

int32 DebugString::Find(const char* text, int32 start) const
{
    return Find(text, start, text ? int32(strlen(text)) : 0);
}

int32 DebugString::FindLast(char c, int32 count) const
{
    if (count > Length())
        count = Length();
    for (int32 i = count - 1; i >= 0; --i)
    {
        if (CStr()[i] == c)
            return i;
    }
    return -1;
}

int DebugString::Compare(const char* text) const
{
    // strcmp compares as unsigned char already.
    return Sign(strcmp(CStr(), text ? text : ""));
}

int DebugString::CompareAt(int32 offset, int32 n, const char* text) const
{
    if (offset < 0)
        offset = 0;
    if (offset > Length())
        offset = Length();
    if (n <= 0)
        return 0;
    return Sign(strncmp(CStr() + offset, text ? text : "", size_t(n)));
}

int DebugString::CompareNoCase(const DebugString& a, const DebugString& b)
{
    const int32 n = a.Length() < b.Length() ? a.Length() : b.Length();
    for (int32 i = 0; i < n; ++i)
    {
        const int ca = tolower(static_cast<unsigned char>(a.CStr()[i]));
        const int cb = tolower(static_cast<unsigned char>(b.CStr()[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.Length() == b.Length() ? 0 : (a.Length() < b.Length() ? -1 : 1);
}

int32 DebugString::CopyOut(char* buffer, int32 size, int32 start) const
{
    if (start < 0)
        start = 0;
    if (!buffer || size <= 0 || start >= Length())
        return 0;
    int32 n = Length() - start;
    if (n > size)
        n = size;
    memcpy(buffer, CStr() + start, size_t(n));
    return n;
}

void DebugString::ToLower()
{
    char* p = Begin();
    for (int32 i = 0; i < Length(); ++i)
        p[i] = char(tolower(static_cast<unsigned char>(p[i])));
}

void DebugString::ToUpper()
{
    char* p = Begin();
    for (int32 i = 0; i < Length(); ++i)
        p[i] = char(toupper(static_cast<unsigned char>(p[i])));
}

void DebugString::ReplaceChar(char from, char to)
{
    char* p = Begin();
    for (int32 i = 0; i < Length(); ++i)
    {
        if (p[i] == from)
            p[i] = to;
    }
}

void DebugString::Escape(const DebugString& source)
{
    // Built from a copy, so escaping a string into itself reads stable bytes.
    const DebugString src(source);
    int32 size = 0;
    for (int32 i = 0; i < src.Length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(src.CStr()[i]);
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\\')
            size += 2;
        else if (c < 0x20)
            size += 4;
        else
            size += 1;
    }
    DebugString out(size, ' ');
    char* o = out.Begin();
    for (int32 i = 0; i < src.Length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(src.CStr()[i]);
        switch (c)
        {
        case '\t': *o++ = '\\'; *o++ = 't'; break;
        case '\n': *o++ = '\\'; *o++ = 'n'; break;
        case '\r': *o++ = '\\'; *o++ = 'r'; break;
        case '"': *o++ = '\\'; *o++ = '"'; break;
        case '\\': *o++ = '\\'; *o++ = '\\'; break;
        default:
            if (c < 0x20)
            {
                char hex[3];
                snprintf(hex, sizeof(hex), "%02X", c);
                *o++ = '\\';
                *o++ = 'x';
                *o++ = hex[0];
                *o++ = hex[1];
            }
            else
            {
                *o++ = char(c);
            }
            break;
        }
    }
    *this = out;
}

void DebugString::Unescape()
{
    if (Find("\\", 0, 1) < 0)
        return;
    DebugString out(*this);
    char* o = out.Begin();
    const char* s = CStr();
    int32 n = 0;
    for (int32 i = 0; i < Length(); ++i)
    {
        char c = s[i];
        if (c == '\\' && i + 1 < Length())
        {
            const char e = s[i + 1];
            int hi = -1;
            int lo = -1;
            if (e == 'x')
            {
                hi = i + 2 < Length() ? HexValue(s[i + 2]) : -1;
                lo = i + 3 < Length() ? HexValue(s[i + 3]) : -1;
            }
            if (e == '"' || e == '\\')
            {
                c = e;
                ++i;
            }
            else if (e == 'n' || e == 'r' || e == 't')
            {
                c = e == 'n' ? '\n' : (e == 'r' ? '\r' : '\t');
                ++i;
            }
            else if (e == 'x' && hi >= 0 && lo >= 0)
            {
                c = char(hi * 16 + lo);
                i += 3;
            }
        }
        o[n++] = c;
    }
    out.Resize(n, ' ');
    *this = out;
}
} // namespace kiv
