#pragma once
// The loader's name table: DRM path -> the ResolveObject loaded under it.
// Keys are the objects' own name copies, compared with ASCII A-Z folded.

#include "kivSys/HashMap.h"

namespace kiv
{
class ResolveObject;

struct ResolveNameTraits
{
    // h = h ^ ((h << 5) + (h >> 2) + c) over the folded characters, each taken
    // as a signed byte, from h = 0.
    static uint32 Hash(const char* key);
    static bool Equal(const char* a, const char* b);
};

typedef HashMap<const char*, ResolveObject*, ResolveNameTraits> ResolveNameTable;

// The table (created on first use, lives until the process ends).
ResolveNameTable& GetResolveNameTable();
} // namespace kiv
