#include "kivSys/String.h"

#include "kivSys/Alloc.h"
#include "kivSys/StringHash.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

namespace kiv
{
static_assert(offsetof(DebugString::Body, m_firstChar) == 6, "a body is {int32 length, uint16 count, bytes}");

namespace
{
// Shared by every empty string; never counted, never freed.
DebugString::Body s_emptyBody = {0, 0, 0};

int32 ClampCount(int32 n)
{
    return n < 0 ? 0 : n;
}
} // namespace

DebugString::Body* DebugString::NewBody(const char* a, int32 na, const char* b, int32 nb, const char* c, int32 nc)
{
    na = ClampCount(na);
    nb = ClampCount(nb);
    nc = ClampCount(nc);
    const int64 total = int64(na) + nb + nc;
    if (total == 0)
        return &s_emptyBody;
    if (!KIV_VERIFY(total <= 0x7FFFFFFF - 7))
        return &s_emptyBody;
    Allocator* heap = Alloc::GetThreadSafeHeapAllocator();
    if (!KIV_VERIFY(heap != nullptr))
        return &s_emptyBody;
    SetAllocationSite(__FILE__, __LINE__);
    Body* body = static_cast<Body*>(heap->Alloc(uint32(total) + 7, kMemTagDebug));
    if (!KIV_VERIFY(body != nullptr))
        return &s_emptyBody;
    body->m_length = int32(total);
    body->m_refCount = 1;
    char* out = Chars(body);
    // A null piece leaves its bytes for the caller to fill.
    if (na && a)
        memcpy(out, a, size_t(na));
    if (nb && b)
        memcpy(out + na, b, size_t(nb));
    if (nc && c)
        memcpy(out + na + nb, c, size_t(nc));
    out[total] = 0;
    return body;
}

DebugString::Body* DebugString::AddRef(Body* body)
{
    if (body == &s_emptyBody)
        return body;
    if (++body->m_refCount == 0)
    {
        // 65535 holders already: drop the wrapped reference, copy instead.
        --body->m_refCount;
        return NewBody(Chars(body), body->m_length);
    }
    return body;
}

void DebugString::Release(Body* body)
{
    if (body == &s_emptyBody)
        return;
    KIV_ASSERT(body->m_refCount != 0);
    if (--body->m_refCount == 0)
        Alloc::FreeThreadSafe(body);
}

void DebugString::Rebuild(const char* a, int32 na, const char* b, int32 nb, const char* c, int32 nc)
{
    Body* old = m_body;
    m_body = NewBody(a, na, b, nb, c, nc); // the pieces may lie in the old body
    Release(old);
}

void DebugString::MakePrivate()
{
    if (m_body->m_refCount > 1)
        Detach();
}

DebugString::DebugString() : m_body(&s_emptyBody) {}

DebugString::DebugString(const char* text) : m_body(text ? NewBody(text, int32(strlen(text))) : &s_emptyBody) {}

DebugString::DebugString(const char* first, const char* last) : m_body(&s_emptyBody)
{
    KIV_ASSERT(first <= last);
    if (first && first < last)
        m_body = NewBody(first, int32(last - first));
}

DebugString::DebugString(const char* buffer, int32 n) : m_body(buffer ? NewBody(buffer, n) : &s_emptyBody) {}

DebugString::DebugString(const DebugString& source, int32 start, int32 count) : m_body(&s_emptyBody)
{
    AssignSubstr(source, start, count);
}

DebugString::DebugString(int32 n, char c) : m_body(&s_emptyBody)
{
    AppendChars(n, c);
}

DebugString::DebugString(const char* a, int32 na, const char* b, int32 nb)
    : m_body(NewBody(a, a ? na : 0, b, b ? nb : 0))
{
}

DebugString::DebugString(const DebugString& other) : m_body(AddRef(other.m_body)) {}

DebugString::DebugString(DebugString&& other) : m_body(other.m_body)
{
    other.m_body = &s_emptyBody;
}

DebugString::~DebugString()
{
    Release(m_body);
}

DebugString& DebugString::operator=(const DebugString& other)
{
    if (m_body != other.m_body)
    {
        Body* old = m_body;
        m_body = AddRef(other.m_body);
        Release(old);
    }
    return *this;
}

DebugString& DebugString::operator=(DebugString&& other)
{
    if (this != &other)
    {
        Release(m_body);
        m_body = other.m_body;
        other.m_body = &s_emptyBody;
    }
    return *this;
}

void DebugString::Detach()
{
    if (m_body == &s_emptyBody)
        return;
    Rebuild(Chars(m_body), m_body->m_length);
}

void DebugString::AssignCStr(const char* text)
{
    Rebuild(text, text ? int32(strlen(text)) : 0);
}

void DebugString::AssignSubstr(const DebugString& source, int32 start, int32 count)
{
    start = ClampCount(start);
    if (start >= source.Length())
    {
        Rebuild(nullptr, 0);
        return;
    }
    count = ClampCount(count);
    if (count > source.Length() - start)
        count = source.Length() - start;
    Rebuild(source.CStr() + start, count);
}

void DebugString::Append(const char* text, int32 n)
{
    if (text && n > 0)
        Rebuild(CStr(), Length(), text, n);
}

void DebugString::Append(const char* text)
{
    if (text)
        Append(text, int32(strlen(text)));
}

void DebugString::AppendChars(int32 n, char c)
{
    InsertChars(Length(), n, c);
}

void DebugString::AppendSubstr(const DebugString& source, int32 start, int32 count)
{
    start = ClampCount(start);
    if (start >= source.Length())
        return;
    count = ClampCount(count);
    if (count > source.Length() - start)
        count = source.Length() - start;
    Append(source.CStr() + start, count);
}

void DebugString::InsertChars(int32 pos, int32 n, char c)
{
    if (n <= 0)
        return;
    pos = ClampCount(pos);
    if (pos > Length())
        pos = Length();
    Body* old = m_body;
    m_body = NewBody(Chars(old), pos, nullptr, n, Chars(old) + pos, old->m_length - pos);
    if (m_body != &s_emptyBody)
        memset(Chars(m_body) + pos, c, size_t(n));
    Release(old);
}

void DebugString::Insert(int32 pos, const char* text)
{
    if (!text || !*text)
        return;
    pos = ClampCount(pos);
    if (pos >= Length())
        Append(text);
    else
        Replace(pos, 0, text, int32(strlen(text)));
}

void DebugString::Replace(int32 pos, int32 count, const char* text, int32 textLen)
{
    pos = ClampCount(pos);
    if (pos >= Length())
        return;
    count = ClampCount(count);
    if (count > Length() - pos)
        count = Length() - pos;
    if (!text)
        textLen = 0;
    const int32 tail = pos + count;
    Rebuild(CStr(), pos, text, textLen, CStr() + tail, Length() - tail);
}

void DebugString::Resize(int32 n, char fill)
{
    n = ClampCount(n);
    if (n < Length())
        Rebuild(CStr(), n);
    else if (n > Length())
        AppendChars(n - Length(), fill);
}

void DebugString::Format(int32 maxSize, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(maxSize, format, args);
    va_end(args);
}

void DebugString::FormatV(int32 maxSize, const char* format, va_list args)
{
    KIV_ASSERT(maxSize > 0);
    if (maxSize <= 0 || !format)
    {
        Rebuild(nullptr, 0);
        return;
    }
    // One spare byte: an output of exactly maxSize bytes fits (it needs no
    // terminator inside the maxSize bytes), anything longer does not.
    Allocator* allocator = Alloc::GetDefaultAllocator();
    char* scratch = static_cast<char*>(KIV_ALLOC(allocator, uint32(maxSize) + 1, kMemTagDebug));
    if (!scratch)
    {
        Rebuild(nullptr, 0);
        return;
    }
    const int n = vsnprintf(scratch, size_t(maxSize) + 1, format, args);
    const int count = (n < 0 || n > maxSize) ? -1 : n;
    KIV_ASSERT(count >= 0);
    if (count >= 0)
        Rebuild(scratch, count);
    else
        Rebuild(nullptr, 0);
    KIV_FREE(allocator, scratch);
}

char* DebugString::Begin()
{
    MakePrivate();
    return Chars(m_body);
}

char* DebugString::EndMutable()
{
    MakePrivate();
    return Chars(m_body) + m_body->m_length;
}

uint32 DebugString::Hash() const
{
    return StringHash(CStr());
}

bool DebugString::operator==(const DebugString& o) const
{
    return m_body == o.m_body || (Length() == o.Length() && memcmp(CStr(), o.CStr(), size_t(Length())) == 0);
}
} // namespace kiv
