#include "kivSys/UTF8String.h"

#include "kivSys/StringHash.h"
#include "kivSys/UTF8.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
// The length a lead byte announces, without asserting: 0 for a continuation
// byte or a byte no encoding starts with.
int32 LeadLength(uint8 b)
{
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

bool IsContinuationByte(uint8 b)
{
    return (b & 0xC0) == 0x80;
}
} // namespace

// ---------------------------------------------------------------------------
// UTF8CharIterator

uint32 UTF8CharIterator::operator*() const
{
    return DecodeUTF8(m_firstByteOfChar);
}

UTF8CharIterator& UTF8CharIterator::operator++()
{
    const uint8* p = reinterpret_cast<const uint8*>(m_firstByteOfChar);
    if (*p == 0)
        return *this;
    int32 cLen = LeadLength(*p);
    KIV_ASSERT(cLen);
    if (cLen == 0)
        cLen = 1; // step over the stray byte rather than loop on it forever
    // A sequence cut short by the NUL ends there.
    int32 n = 1;
    while (n < cLen && p[n] != 0)
        ++n;
    m_firstByteOfChar += n;
    return *this;
}

UTF8CharIterator& UTF8CharIterator::operator--()
{
    if (m_firstByteOfChar <= m_begin)
        return *this;
    --m_firstByteOfChar;
    while (m_firstByteOfChar > m_begin && IsContinuationByte(uint8(*m_firstByteOfChar)))
        --m_firstByteOfChar;
    KIV_ASSERT_MSG(LeadLength(uint8(*m_firstByteOfChar)) != 0, "UTF8EncodedCharLen(*m_firstByteOfChar)");
    return *this;
}

UTF8CharIterator& UTF8CharIterator::Advance(int32 offset)
{
    KIV_ASSERT(offset > 0);
    for (int32 i = 0; i < offset; ++i)
        ++*this;
    return *this;
}

UTF8CharIterator& UTF8CharIterator::StepBack(int32 offset)
{
    KIV_ASSERT(offset >= 0);
    for (int32 i = 0; i < offset; ++i)
        --*this;
    return *this;
}

UTF8CharIterator& UTF8CharIterator::Find(uint32 c)
{
    while (*m_firstByteOfChar != 0 && **this != c)
        ++*this;
    return *this;
}

int32 UTF8CharIterator::Distance(UTF8CharIterator from, UTF8CharIterator to)
{
    int32 n = 0;
    while (from.m_firstByteOfChar < to.m_firstByteOfChar && *from.m_firstByteOfChar != 0)
    {
        ++from;
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// UTF8String

uint32 UTF8String::GetMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSys/UTF8String");
    return s_tag;
}

const UTF8String& UTF8String::GetEmpty()
{
    static const UTF8String s_empty;
    return s_empty;
}

UTF8String::UTF8String() : m_len(0), m_bytes(GetMemTag())
{
    m_bytes.push_back(char(0));
}

UTF8String::UTF8String(const char* utf8) : m_len(0), m_bytes(GetMemTag())
{
    SetBytes(utf8, utf8 ? int32(strlen(utf8)) : 0);
    KIV_ASSERT(Valid());
}

UTF8String::UTF8String(const char16_t* utf16) : m_len(0), m_bytes(GetMemTag())
{
    const int32 units = UTF16Length(utf16);
    const int32 size = UTF16ToUTF8(utf16, units, nullptr, 0);
    if (size > 0 && m_bytes.resize(uint32(size) + 1))
        UTF16ToUTF8(utf16, units, m_bytes.begin(), size);
    else
        m_bytes.resize(1);
    m_bytes[m_bytes.size() - 1] = 0;
    ComputeNChars();
    KIV_ASSERT(Valid());
}

UTF8String::UTF8String(const UTF8String& other) : m_len(other.m_len), m_bytes(other.m_bytes)
{
    if (m_bytes.empty()) // the copy could not allocate
    {
        m_bytes.push_back(char(0));
        m_len = 0;
    }
}

void UTF8String::SetBytes(const char* bytes, int32 n)
{
    m_bytes.clear();
    if (!m_bytes.reserve(uint32(n) + 1) || (n > 0 && !m_bytes.insert(m_bytes.end(), bytes, bytes + n)))
        m_bytes.clear();
    m_bytes.push_back(char(0));
    ComputeNChars();
}

void UTF8String::Assign(const UTF8String& other)
{
    if (this == &other)
        return;
    SetBytes(other.CStr(), other.ByteSize());
    m_len = other.m_len;
    KIV_ASSERT(Valid());
}

void UTF8String::AssignWithLineFeed(const UTF8String& other)
{
    m_bytes.reserve(other.m_bytes.size() + 1);
    Assign(other);
    AppendChar('\n');
}

UTF8String operator+(const UTF8String& a, const UTF8String& b)
{
    UTF8String result(a);
    result.Append(b);
    return result;
}

void UTF8String::AppendChar(uint32 c)
{
    int32 nBytes = 0;
    const bool encodable = UTF8EncodingSize(&nBytes, c);
    KIV_ASSERT_MSG(encodable, "UTF8EncodingSize(&nBytes, c)");
    if (!encodable)
        return;
    char bytes[4];
    EncodeUTF8(c, bytes);
    if (!m_bytes.insert(m_bytes.end() - 1, bytes, bytes + nBytes))
        return;
    ++m_len;
    KIV_ASSERT(Valid());
}

void UTF8String::Append(const UTF8String& toAppend, int32 nUnicodeChars)
{
    KIV_ASSERT(nUnicodeChars <= toAppend.m_len);
    if (nUnicodeChars > toAppend.m_len)
        nUnicodeChars = toAppend.m_len;
    if (nUnicodeChars <= 0)
        return;
    const int32 nBytes = toAppend.ByteOffsetOfChar(nUnicodeChars);
    // The source may be this string: Array::insert copies it out first.
    if (!m_bytes.insert(m_bytes.end() - 1, toAppend.CStr(), toAppend.CStr() + nBytes))
        return;
    m_len += nUnicodeChars;
    KIV_ASSERT(Valid());
}

void UTF8String::Append(const char* utf8)
{
    if (utf8 && *utf8)
        Append(UTF8String(utf8));
}

void UTF8String::AppendFormat(int32 maxSize, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(maxSize, format, args);
    va_end(args);
}

void UTF8String::AppendFormatV(int32 maxSize, const char* format, va_list args)
{
    KIV_ASSERT(maxSize > 0);
    if (maxSize <= 0 || !format)
        return;
    const uint32 oldSize = uint32(ByteSize());
    if (!m_bytes.resize(oldSize + uint32(maxSize)))
        return;
    const int nBytesWritten = vsnprintf(&m_bytes[oldSize], size_t(maxSize), format, args);
    KIV_ASSERT(nBytesWritten > -1);
    KIV_ASSERT(nBytesWritten < maxSize);
    int32 written = 0;
    if (nBytesWritten < 0)
    {
        written = 0; // an output error leaves nothing usable behind
    }
    else if (nBytesWritten >= maxSize)
    {
        // Truncated to maxSize - 1 bytes: drop a character the cut split.
        written = maxSize - 1;
        const char* text = &m_bytes[oldSize];
        int32 lead = written - 1;
        while (lead > 0 && IsContinuationByte(uint8(text[lead])))
            --lead;
        if (lead >= 0 && written > 0 && lead + LeadLength(uint8(text[lead])) > written)
            written = lead;
    }
    else
    {
        written = nBytesWritten;
    }
    m_bytes.resize(oldSize + uint32(written) + 1);
    m_bytes[oldSize + uint32(written)] = 0;
    const bool counted = ComputeNChars();
    KIV_ASSERT_MSG(counted, "ComputeNChars()");
    KIV_ASSERT(Valid());
}

void UTF8String::Delete(int32 indexFirstCharToDelete, int32 nChars)
{
    KIV_ASSERT(indexFirstCharToDelete >= 0 && nChars >= 0);
    KIV_ASSERT(indexFirstCharToDelete < m_len);
    KIV_ASSERT(nChars <= m_len - indexFirstCharToDelete);
    if (indexFirstCharToDelete < 0 || nChars <= 0 || indexFirstCharToDelete >= m_len)
        return;
    if (nChars > m_len - indexFirstCharToDelete)
        nChars = m_len - indexFirstCharToDelete;
    UTF8CharIterator first;
    ByteOffsetOfChar(indexFirstCharToDelete, &first);
    UTF8CharIterator last = first;
    last.Advance(nChars);
    char* base = m_bytes.begin();
    m_bytes.erase(base + (first.GetBytes() - CStr()), base + (last.GetBytes() - CStr()));
    m_len -= nChars;
    KIV_ASSERT(Valid());
}

int32 UTF8String::ByteOffsetOfChar(int32 indexOfCharN, UTF8CharIterator* at) const
{
    KIV_ASSERT(indexOfCharN <= m_len);
    UTF8CharIterator it = begin();
    for (int32 i = 0; i < indexOfCharN && *it.GetBytes() != 0; ++i)
        ++it;
    if (at)
        *at = it;
    return int32(it.GetBytes() - CStr());
}

void UTF8String::Trim(uint32 c)
{
    char enc[4];
    const int32 n = EncodeUTF8(c, enc);
    if (n == 0 || m_len == 0)
        return;
    int32 first = 0;
    int32 last = ByteSize();
    int32 removed = 0;
    while (last - first >= n && memcmp(CStr() + first, enc, size_t(n)) == 0)
    {
        first += n;
        ++removed;
    }
    while (last - first >= n && memcmp(CStr() + last - n, enc, size_t(n)) == 0)
    {
        last -= n;
        ++removed;
    }
    if (removed == 0)
        return;
    char* base = m_bytes.begin();
    m_bytes.erase(base + last, base + ByteSize());
    m_bytes.erase(base, base + first);
    m_len -= removed;
    KIV_ASSERT(Valid());
}

bool UTF8String::IsASCII() const
{
    for (int32 i = 0; i < ByteSize(); ++i)
    {
        if (uint8(CStr()[i]) >= 0x80)
            return false;
    }
    KIV_ASSERT(static_cast<int>(m_bytes.size() - 1) == m_len);
    return true;
}

int32 UTF8String::ToWideChar(char16_t* buffer, int32 size) const
{
    return UTF8ToUTF16(CStr(), ByteSize() + 1, buffer, size);
}

uint32 UTF8String::Hash() const
{
    return StringHash(CStr());
}

bool UTF8String::operator==(const UTF8String& o) const
{
    return m_len == o.m_len && ByteSize() == o.ByteSize() && memcmp(CStr(), o.CStr(), size_t(ByteSize())) == 0;
}

bool UTF8String::Valid() const
{
    if (m_bytes.empty() || m_bytes[m_bytes.size() - 1] != 0)
        return false;
    int32 n = 0;
    return ValidateUTF8Bytes(CStr(), ByteSize(), &n) && n == m_len;
}

bool UTF8String::ComputeNChars()
{
    // Every lead byte starts one character; a stray byte counts as one too, so
    // the count stays meaningful for text that fails validation.
    bool ok = true;
    int32 count = 0;
    const uint8* p = reinterpret_cast<const uint8*>(CStr());
    const int32 size = ByteSize();
    for (int32 i = 0; i < size;)
    {
        int32 len = LeadLength(p[i]);
        if (len == 0 || !ValidUTF8Byte(p[i]))
            ok = false;
        if (len == 0)
            len = 1;
        i += len;
        ++count;
    }
    m_len = count;
    return ok;
}
} // namespace kiv
