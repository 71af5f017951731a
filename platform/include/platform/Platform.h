#pragma once
// Build-wide facts every translation unit may rely on.

#include <cstddef>
#include <cstdint>

// The resource files, save blocks and network packets are laid out for a 32-bit
// process: pointers and size_t are 4 bytes.
static_assert(sizeof(void*) == 4, "MIPO is built as a 32-bit (i386) process: configure with -m32");
static_assert(sizeof(size_t) == 4, "size_t must be 32 bits");

// KIV_FINAL is set by the build: 0 for the development deliverable, 1 for shipping.
#ifndef KIV_FINAL
#define KIV_FINAL 0
#endif
#if KIV_FINAL
#define KIV_DEVELOPMENT 0
#else
#define KIV_DEVELOPMENT 1
#endif

#ifndef KIV_SANITIZE
#define KIV_SANITIZE 0
#endif

#define KIV_ALIGN(n) alignas(n)
#define KIV_UNUSED(x) ((void)(x))
#define KIV_ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

namespace kiv
{
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
} // namespace kiv
