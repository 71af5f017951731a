#pragma once
// kiv::UTF8String: user-visible and localised text. UTF-8 bytes followed by one
// NUL in a kiv::Array under the tag "kivSys/UTF8String", plus the length in
// characters (code points). Every change checks the invariant Valid(): the
// bytes before the NUL decode into exactly m_len characters. Converts from and
// to UTF-16 (char16_t), walks characters with UTF8CharIterator. Not shared and
// not synchronised.

#include "kivSys/Array.h"
#include "kivSys/Assert.h"

#include <stdarg.h>

namespace kiv
{
// A position in UTF-8 text: the first byte of the current character.
class UTF8CharIterator
{
public:
    UTF8CharIterator() : m_firstByteOfChar(nullptr), m_begin(nullptr) {}
    // `begin` bounds stepping back.
    UTF8CharIterator(const char* at, const char* begin) : m_firstByteOfChar(at), m_begin(begin) {}

    // Decodes the character here.
    uint32 operator*() const;
    // Moves over the current character. On a byte no character starts with it
    // asserts "cLen" and does not move; at the NUL it does not move.
    UTF8CharIterator& operator++();
    // Moves back over continuation bytes to the previous lead byte (never
    // before the text's first byte).
    UTF8CharIterator& operator--();
    // Advance by n characters (asserts offset > 0), step back by n (asserts offset >= 0).
    UTF8CharIterator& Advance(int32 offset);
    UTF8CharIterator& StepBack(int32 offset);
    // Advances until the character c or the NUL is reached.
    UTF8CharIterator& Find(uint32 c);
    // Characters from `from` up to `to` (to must not be before from).
    static int32 Distance(UTF8CharIterator from, UTF8CharIterator to);

    const char* GetBytes() const { return m_firstByteOfChar; }
    bool operator==(const UTF8CharIterator& o) const { return m_firstByteOfChar == o.m_firstByteOfChar; }
    bool operator!=(const UTF8CharIterator& o) const { return m_firstByteOfChar != o.m_firstByteOfChar; }

private:
    const char* m_firstByteOfChar;
    const char* m_begin;
};

class UTF8String
{
public:
    // The tag of every string's bytes ("kivSys/UTF8String"), registered on first use.
    static uint32 GetMemTag();
    // The shared empty string.
    static const UTF8String& GetEmpty();

    UTF8String();
    // Copies UTF-8 text (null gives the empty string); asserts Valid().
    UTF8String(const char* utf8);
    // Converts NUL-terminated UTF-16 text; unpaired surrogates become U+FFFD.
    UTF8String(const char16_t* utf16);
    UTF8String(const UTF8String& other);
    UTF8String& operator=(const UTF8String& other)
    {
        Assign(other);
        return *this;
    }

    void Assign(const UTF8String& other);
    // Assign(other) followed by a line feed.
    void AssignWithLineFeed(const UTF8String& other);
    friend UTF8String operator+(const UTF8String& a, const UTF8String& b);

    // Appends code point c. Above U+10FFFF asserts "UTF8EncodingSize(&nBytes, c)"
    // and appends nothing.
    void AppendChar(uint32 c);
    // Appends the first nUnicodeChars characters of toAppend (clipped to its length).
    void Append(const UTF8String& toAppend, int32 nUnicodeChars);
    void Append(const UTF8String& toAppend) { Append(toAppend, toAppend.m_len); }
    void Append(const char* utf8);
    // Formats at most maxSize - 1 new bytes (asserts maxSize > 0). Longer output
    // asserts "nBytesWritten < maxSize" and keeps the first maxSize - 1 bytes,
    // minus a character the cut would split.
    void AppendFormat(int32 maxSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void AppendFormatV(int32 maxSize, const char* format, va_list args);

    // Erases nChars characters from indexFirstCharToDelete (both asserted in range).
    void Delete(int32 indexFirstCharToDelete, int32 nChars);
    // Byte offset of character n (asserts n <= Length()); the iterator there when asked.
    int32 ByteOffsetOfChar(int32 indexOfCharN, UTF8CharIterator* at = nullptr) const;
    // Removes every leading and trailing c.
    void Trim(uint32 c);
    bool IsASCII() const;
    // Writes the text and its NUL as UTF-16 into buffer; returns the units
    // written (NUL included), 0 when they do not fit. Size 0 asks for the count.
    int32 ToWideChar(char16_t* buffer, int32 size) const;

    UTF8CharIterator begin() const { return UTF8CharIterator(CStr(), CStr()); }
    UTF8CharIterator end() const { return UTF8CharIterator(CStr() + ByteSize(), CStr()); }

    // Characters (code points).
    int32 Length() const { return m_len; }
    // Bytes before the NUL.
    int32 ByteSize() const { return int32(m_bytes.size()) - 1; }
    bool IsEmpty() const { return m_len == 0; }
    const char* CStr() const { return m_bytes.begin(); }
    uint32 Hash() const;
    bool operator==(const UTF8String& o) const;
    bool operator!=(const UTF8String& o) const { return !(*this == o); }

    // The invariant: NUL-terminated, bytes valid, m_len characters.
    bool Valid() const;
    // Recounts m_len from the bytes; false on a bad lead byte.
    bool ComputeNChars();

private:
    // Replaces the bytes by [first, last) plus NUL and recounts.
    void SetBytes(const char* bytes, int32 n);

    int32 m_len;
    Array<char> m_bytes;
};
} // namespace kiv
