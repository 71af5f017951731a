#pragma once
// kiv::DebugString: the engine's shared byte string, for debug text, option
// names and values, usage and log text and anywhere a cheap copyable string is
// wanted.
//
// One pointer to an immutable, reference-counted body {length (int32), count
// (uint16), bytes, NUL} of exactly length + 7 bytes, allocated from the
// thread-safe heap under the "Debug" tag. Copies share the body; every change
// builds a new body of the exact new length (there is no spare capacity). All
// empty strings share one static body that is never counted or freed, so the
// empty string never allocates. When a body already has 65535 references, a
// new copy gets a private body instead of sharing.
//
// Positions and counts are bytes (int32); negative ones count as 0. When a new
// body cannot be allocated the string becomes empty. A string value may be
// used by one thread at a time (counts are not atomic).

#include "kivSys/Assert.h"

#include <stdarg.h>

namespace kiv
{
class DebugString
{
public:
    DebugString();
    // From a C string (null gives the empty string).
    DebugString(const char* text);
    // From the bytes [first, last) (asserts first <= last).
    DebugString(const char* first, const char* last);
    // From the first n bytes of a buffer.
    DebugString(const char* buffer, int32 n);
    // Substring of another string: `count` is clipped to the end; a start at
    // or past the end gives the empty string.
    DebugString(const DebugString& source, int32 start, int32 count);
    // n copies of c.
    DebugString(int32 n, char c);
    // The concatenation of two buffers.
    DebugString(const char* a, int32 na, const char* b, int32 nb);
    DebugString(const DebugString& other);
    DebugString(DebugString&& other);
    ~DebugString();

    // Shares the other's body (nothing changes when it is already ours).
    DebugString& operator=(const DebugString& other);
    DebugString& operator=(DebugString&& other);
    DebugString& operator=(const char* text)
    {
        AssignCStr(text);
        return *this;
    }

    // Gives this string a private body with the same bytes.
    void Detach();
    void AssignCStr(const char* text);
    // Becomes the substring (see the substring constructor).
    void AssignSubstr(const DebugString& source, int32 start, int32 count);

    void Append(const char* text, int32 n);
    void Append(const char* text);
    void Append(const DebugString& other) { Append(other.CStr(), other.Length()); }
    void AppendChars(int32 n, char c);
    // Appends the substring; nothing when start is at or past the end.
    void AppendSubstr(const DebugString& source, int32 start, int32 count);
    DebugString& operator+=(const char* text)
    {
        Append(text);
        return *this;
    }
    DebugString& operator+=(const DebugString& other)
    {
        Append(other);
        return *this;
    }

    // Inserts n copies of c at pos (positions past the end append).
    void InsertChars(int32 pos, int32 n, char c);
    // Inserts a C string at pos (a replacement of 0 bytes).
    void Insert(int32 pos, const char* text);
    // Replaces count bytes at pos (clipped to the end) by textLen bytes of text;
    // nothing happens when pos is at or past the end.
    void Replace(int32 pos, int32 count, const char* text, int32 textLen);
    // Truncates to n bytes, or pads with fill.
    void Resize(int32 n, char fill);

    // Formats into a scratch buffer of maxSize bytes (asserts maxSize > 0). The
    // string becomes the text, or empty when it did not fit (asserts count >= 0).
    void Format(int32 maxSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void FormatV(int32 maxSize, const char* format, va_list args);

    // Searches; each returns a byte index or -1.
    // First byte at or after start that is in set (0 for an empty set).
    int32 FindFirstOf(const char* set, int32 start, int32 setLen) const;
    // Highest index below start (clipped to the length) whose byte is in set;
    // -1 for start 0, start - 1 for an empty set.
    int32 FindLastOf(const char* set, int32 start, int32 setLen) const;
    // First index at or after start whose byte is not in set (start itself for an empty set).
    int32 FindFirstNotOf(const char* set, int32 start, int32 setLen) const;
    // As FindLastOf with the test reversed.
    int32 FindLastNotOf(const char* set, int32 start, int32 setLen) const;
    // First index at or after start where text occurs; -1 when the text is
    // longer than the string.
    int32 Find(const char* text, int32 start, int32 textLen) const;
    int32 Find(const char* text, int32 start = 0) const;
    // Highest index below count (clipped to the length) holding c.
    int32 FindLast(char c, int32 count) const;

    // Byte-wise unsigned comparison as strcmp: -1, 0 or 1 (null counts as "").
    int Compare(const char* text) const;
    // strncmp of n bytes at offset (clipped to the length): -1, 0 or 1.
    int CompareAt(int32 offset, int32 n, const char* text) const;
    // tolower of each byte over the shorter length, then the shorter first.
    static int CompareNoCase(const DebugString& a, const DebugString& b);

    // Copies up to size bytes from start into buffer (no terminator); returns
    // the count copied (0 when start is at or past the end).
    int32 CopyOut(char* buffer, int32 size, int32 start) const;

    const char* CStr() const { return Chars(m_body); }
    const char* End() const { return Chars(m_body) + m_body->m_length; }
    // Mutable access: the body is made private first when it is shared.
    char* Begin();
    char* EndMutable();
    int32 Length() const { return m_body->m_length; }
    bool IsEmpty() const { return m_body->m_length == 0; }
    char operator[](int32 index) const
    {
        KIV_ASSERT(index >= 0 && index <= m_body->m_length);
        return Chars(m_body)[index];
    }

    void ToLower();
    void ToUpper();
    void ReplaceChar(char from, char to);
    // Becomes source with tab, line feed, carriage return, double quote and
    // backslash written as \t \n \r \" \\ and other bytes below 0x20 as \xHH.
    void Escape(const DebugString& source);
    // The inverse of Escape (hex digits in either case).
    void Unescape();

    uint32 Hash() const;
    // The body's reference count (0 for the shared empty body).
    uint16 GetRefCount() const { return m_body->m_refCount; }
    bool SharesBodyWith(const DebugString& other) const { return m_body == other.m_body; }

    bool operator==(const DebugString& o) const;
    bool operator!=(const DebugString& o) const { return !(*this == o); }
    bool operator==(const char* text) const { return Compare(text) == 0; }
    bool operator!=(const char* text) const { return Compare(text) != 0; }
    bool operator<(const DebugString& o) const { return Compare(o.CStr()) < 0; }

    struct Body
    {
        int32 m_length;     // bytes, excluding the NUL
        uint16 m_refCount;  // 0 only for the shared empty body
        char m_firstChar;   // the bytes start here, followed by a NUL
    };

private:
    // The bytes run past the struct's end: address them from the body's start.
    static const char* Chars(const Body* body) { return reinterpret_cast<const char*>(body) + 6; }
    static char* Chars(Body* body) { return reinterpret_cast<char*>(body) + 6; }
    // A new body with count 1 holding a + b + c; the shared empty body for no bytes.
    static Body* NewBody(const char* a, int32 na, const char* b = nullptr, int32 nb = 0, const char* c = nullptr,
                         int32 nc = 0);
    static Body* AddRef(Body* body);
    static void Release(Body* body);
    // Replaces the body by a new one built from the pieces (which may point into it).
    void Rebuild(const char* a, int32 na, const char* b = nullptr, int32 nb = 0, const char* c = nullptr,
                 int32 nc = 0);
    void MakePrivate();

    Body* m_body;
};
} // namespace kiv
