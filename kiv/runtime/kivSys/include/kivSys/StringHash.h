#pragma once
// The engine's string hash and CRC-32.

#include "kivSys/Types.h"

namespace kiv
{
// h = 0; for each byte c up to the NUL, taken as a signed 8-bit value:
// h ^= (h << 5) + (h >> 2) + c, in unsigned 32-bit arithmetic. "" hashes to 0,
// "a" to 97. Null hashes to 0.
uint32 StringHash(const char* text);

// The same mixing step started from `seed`, with 'A'..'Z' folded to lower case
// before each byte is taken as signed, so texts differing only in the case of
// ASCII letters hash alike. "abc" with seed 0 hashes to 0x0001AFFA. Null
// hashes to `seed`.
uint32 HashStringNoCase(const char* text, uint32 seed);

// CRC-32 (polynomial 0x04C11DB7 most significant bit first, initial value
// 0xFFFFFFFF, result inverted, no reflection). Empty input gives 0.
uint32 CRC32(const void* buffer, uint32 length);
} // namespace kiv
