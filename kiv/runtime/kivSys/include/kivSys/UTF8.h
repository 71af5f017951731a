#pragma once
// UTF-8 byte rules, encoding and decoding, validators and the UTF-16
// conversions used by kiv::UTF8String and the text readers.

#include "kivSys/Types.h"

namespace kiv
{
// b < 0xF5 and b is neither 0xC0 nor 0xC1.
inline bool ValidUTF8Byte(uint8 b)
{
    return b < 0xF5 && b != 0xC0 && b != 0xC1;
}

// Encoded length announced by a lead byte: 1 (0xxxxxxx), 2 (110xxxxx),
// 3 (1110xxxx), 4 (11110xxx); 0 for a continuation byte (10xxxxxx) or a byte
// no encoding starts with. Asserts ValidUTF8Byte.
int32 UTF8EncodedCharLen(uint8 firstByteOfEncodedChar);

// Bytes needed for code point c: 1 up to 0x7F, 2 up to 0x7FF, 3 up to 0xFFFF,
// 4 up to 0x10FFFF. False (and *nBytes 0) above that.
bool UTF8EncodingSize(int32* nBytes, uint32 c);

// Writes the UTF-8 form of c (<= 0x10FFFF) to out (room for 4 bytes) and
// returns its length; 0 (nothing written) for a code point above the range.
int32 EncodeUTF8(uint32 c, char* out);

// Decodes the character starting at p (the standard inverse of the encoding).
// A continuation byte decodes as itself; a sequence cut short by a byte that
// is not a continuation byte (the NUL included) decodes as U+FFFD and is not
// read past that byte.
uint32 DecodeUTF8(const char* p);

// True when text starts with the byte-order mark EF BB BF (size bytes available).
bool HasUTF8ByteOrderMark(const char* text, int32 size);

// C-string validator: counts the characters of a NUL-terminated text into
// *nChars (may be null) and returns false on a byte above 0xF4, on 0xC0 or
// 0xC1, on a continuation byte where a lead byte is due, or on a following byte
// without its top bit set. A null text is valid and empty.
bool ValidateUTF8CString(const char* text, int32* nChars);

// Byte-array validator: as the C-string one over exactly `size` bytes, and
// every following byte must be a continuation byte (0x80-0xBF).
bool ValidateUTF8Bytes(const char* bytes, int32 size, int32* nChars);

// UTF-8 to UTF-16 over `size` bytes (a NUL among them is converted like any
// character). Malformed sequences become U+FFFD, one per maximal ill-formed
// part. With outSize 0 returns the number of UTF-16 units needed; otherwise
// writes them and returns the count, or 0 when they do not fit (then out holds
// an empty string when it has room for one).
int32 UTF8ToUTF16(const char* utf8, int32 size, char16_t* out, int32 outSize);

// UTF-16 to UTF-8 over `size` units. Unpaired surrogates become U+FFFD (EF BF
// BD). Same return rules as UTF8ToUTF16, in bytes.
int32 UTF16ToUTF8(const char16_t* utf16, int32 size, char* out, int32 outSize);

// Length in units of a NUL-terminated UTF-16 text (0 for null).
int32 UTF16Length(const char16_t* text);
} // namespace kiv
