#include "kivFile/HostPath.h"

#include "platform/CriticalSection.h"
#include "platform/HostPath.h"

#include <cstring>

namespace kiv
{
namespace
{
enum
{
    kCacheSlots = 512,     // direct-mapped: a colliding name replaces the older one
    kMaxCachedPath = 256,  // longer names are resolved every time
};

struct CacheEntry
{
    char m_key[kMaxCachedPath];
    char m_host[kMaxCachedPath];
};

struct Cache
{
    platform::CriticalSection m_lock;
    CacheEntry m_entries[kCacheSlots]; // static storage: lives as long as the process
    uint32 m_hits;
};

Cache& GetCache()
{
    static Cache* s_cache = [] {
        static Cache cache;
        cache.m_lock.Initialize();
        cache.m_hits = 0;
        return &cache;
    }();
    return *s_cache;
}

// Folds to lower case with '/' separators; false when it does not fit.
bool MakeKey(const char* gamePath, char* key, uint32& hash)
{
    hash = 2166136261u;
    uint32 i = 0;
    for (; gamePath[i]; ++i)
    {
        if (i + 1 >= kMaxCachedPath)
            return false;
        char c = gamePath[i];
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        key[i] = c;
        hash = (hash ^ uint8(c)) * 16777619u;
    }
    key[i] = 0;
    return true;
}

} // namespace

bool ResolveHostPath(const char* gamePath, char* out, uint32 outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!gamePath)
        return false;

    char key[kMaxCachedPath];
    uint32 hash = 0;
    const bool cacheable = MakeKey(gamePath, key, hash);
    Cache& cache = GetCache();
    const uint32 slot = hash % kCacheSlots;
    if (cacheable)
    {
        platform::ScopedCriticalSection lock(cache.m_lock);
        CacheEntry* entries = cache.m_entries;
        if (std::strcmp(entries[slot].m_key, key) == 0 && std::strlen(entries[slot].m_host) < outSize &&
            platform::HostPathExists(entries[slot].m_host))
        {
            std::strcpy(out, entries[slot].m_host);
            ++cache.m_hits;
            return true;
        }
    }

    const bool found = platform::ResolveGamePath(gamePath, out, outSize);
    if (found && cacheable && std::strlen(out) < kMaxCachedPath)
    {
        platform::ScopedCriticalSection lock(cache.m_lock);
        std::strcpy(cache.m_entries[slot].m_key, key);
        std::strcpy(cache.m_entries[slot].m_host, out);
    }
    return found;
}

void ClearHostPathCache()
{
    Cache& cache = GetCache();
    platform::ScopedCriticalSection lock(cache.m_lock);
    std::memset(cache.m_entries, 0, sizeof(cache.m_entries));
    cache.m_hits = 0;
}

uint32 GetHostPathCacheHits()
{
    Cache& cache = GetCache();
    platform::ScopedCriticalSection lock(cache.m_lock);
    return cache.m_hits;
}
} // namespace kiv
