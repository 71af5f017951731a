// Loading, checking and searching padshock libraries.
#include "PadShockInternal.h"

#include "InputMemTags.h"
#include "kivFile/FileSystemStack.h"
#include "kivLocale/DataPaths.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"

#include <cmath>
#include <strings.h>

namespace kiv
{
namespace
{
const uint32 kPadShockMaxChannels = 64;
const uint32 kPadShockEntrySize = 8;

// The library's entries, or null with `why` set.
bool CheckPadShockLibrary(const uint8* data, uint32 size, const char** why)
{
    if (size < 8)
    {
        *why = "shorter than its header";
        return false;
    }
    const int32 count = PadShockEffect::ReadInt(data + 4);
    if (count < 0 || uint32(count) > (size - 8) / kPadShockEntrySize)
    {
        *why = "entry count past the end of the file";
        return false;
    }
    for (int32 i = 0; i < count; ++i)
    {
        const int32 offset = PadShockEffect::ReadInt(data + 8 + kPadShockEntrySize * uint32(i) + 4);
        if (offset < 0 || uint32(offset) % 4 != 0 || uint32(offset) >= size)
        {
            *why = "an entry points outside the file";
            return false;
        }
        if (!PadShockValidateRecord(data + offset, size - uint32(offset), why))
            return false;
    }
    return true;
}

PadShockLibrary* MakePadShockLibrary(uint8* data, uint32 size, const char* name)
{
    const char* why = "";
    if (!CheckPadShockLibrary(data, size, &why))
    {
        DebugPrintf("[PadShock] library %s is damaged (%s): it is not loaded\n", name, why);
        KIV_FREE(Alloc::GetDefaultAllocator(), data);
        return nullptr;
    }
    PadShockState& s = PadShockGlobals();
    int slot = -1;
    for (int i = 0; i < kPadShockMaxLibraries && slot < 0; ++i)
    {
        if (!s.libraries[i])
            slot = i;
    }
    KIV_ASSERT_MSG(slot != -1, "libIndex != -1");
    if (slot < 0)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), data);
        return nullptr;
    }
    Allocator* heap = Alloc::GetDefaultAllocator();
    const int32 count = PadShockEffect::ReadInt(data + 4);
    const uint8** records = count > 0 ? static_cast<const uint8**>(KIV_ALLOC(
                                            heap, uint32(count) * sizeof(const uint8*), PadShockMemTag()))
                                      : nullptr;
    PadShockLibrary* library = KIV_NEW(PadShockLibrary, PadShockMemTag());
    if ((count > 0 && !records) || !library)
    {
        if (records)
            KIV_FREE(heap, records);
        KIV_DELETE(library);
        KIV_FREE(heap, data);
        return nullptr;
    }
    // Entries become addresses inside the loaded file.
    for (int32 i = 0; i < count; ++i)
        records[i] = data + PadShockEffect::ReadInt(data + 8 + kPadShockEntrySize * uint32(i) + 4);
    library->data = data;
    library->size = size;
    library->numEntries = count;
    library->records = records;
    s.libraries[slot] = library;
    return library;
}

const uint8* FindPadShockRecord(const PadShockLibrary* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    int32 lo = 0, hi = library->numEntries - 1;
    while (lo <= hi)
    {
        const int32 mid = lo + (hi - lo) / 2;
        const uint8* record = library->records[mid];
        KIV_ASSERT_MSG(record, "lib->entries[curEntry].ptr");
        if (!record)
            return nullptr;
        const int c = strcasecmp(name, PadShockEffect{record}.GetName());
        if (c == 0)
            return record;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}
} // namespace

bool PadShockValidateRecord(const uint8* record, uint32 available, const char** why)
{
    if (available < kPadShockRecordHeader)
    {
        *why = "an effect record is cut short";
        return false;
    }
    if (std::memcmp(record, "PHI!", 4) != 0)
    {
        *why = "an effect record lacks its magic";
        return false;
    }
    if (PadShockEffect::ReadInt(record + 4) != kPadShockVersion)
    {
        *why = "an effect record has another version";
        return false;
    }
    if (!std::memchr(record + 8, 0, kPadShockNameChars))
    {
        *why = "an effect name is not terminated";
        return false;
    }
    const PadShockEffect effect{record};
    const int32 channels = effect.GetChannelCount();
    if (channels < 0 || uint32(channels) > kPadShockMaxChannels)
    {
        *why = "an effect has a bad channel count";
        return false;
    }
    const int32 loopMode = effect.GetLoopMode();
    if (loopMode != 0 && loopMode != 1)
    {
        *why = "an effect has an unknown loop mode";
        return false;
    }
    if (loopMode == 1)
    {
        // A loop that ends at or before its start would never leave the
        // update's loop.
        const float start = effect.GetLoopStart(), end = effect.GetLoopEnd();
        if (!std::isfinite(start) || !std::isfinite(end) || !(end > start))
        {
            *why = "a looping effect ends its loop at or before its start";
            return false;
        }
    }
    uint32 offset = kPadShockRecordHeader;
    for (int32 c = 0; c < channels; ++c)
    {
        if (available - offset < 20)
        {
            *why = "a channel is cut short";
            return false;
        }
        const int32 points = PadShockEffect::ReadInt(record + offset);
        if (points < 0 || uint32(points) > (available - offset - 20) / 8)
        {
            *why = "a channel's points run past the end";
            return false;
        }
        for (int32 p = 0; p < points; ++p)
        {
            if (!std::isfinite(PadShockEffect::ReadFloat(record + offset + 20 + 8 * uint32(p))))
            {
                *why = "a point time is not a number";
                return false;
            }
        }
        offset += 20 + 8 * uint32(points);
    }
    return true;
}

float PadShockEffect::GetDuration() const
{
    float duration = 0.0f;
    const int32 channels = GetChannelCount();
    for (int32 c = 0; c < channels; ++c)
    {
        const uint8* ch = GetChannel(c);
        const int32 points = ReadInt(ch);
        if (points > 0)
            duration = std::fmax(duration, ReadFloat(ch + 20 + 8 * uint32(points - 1)));
    }
    return duration;
}

PadShockLibrary* PADSHOCK_LoadLibraryFromMemory(const char* name, const void* data, uint32 size, bool makeDefault)
{
    Allocator* heap = Alloc::GetDefaultAllocator();
    uint8* copy = static_cast<uint8*>(KIV_ALLOC(heap, size ? size : 1u, PadShockMemTag()));
    if (!copy)
        return nullptr;
    if (size)
        std::memcpy(copy, data, size);
    PadShockLibrary* library = MakePadShockLibrary(copy, size, name ? name : "?");
    if (library && makeDefault)
        PadShockGlobals().defaultLibrary = library;
    return library;
}

PadShockLibrary* PADSHOCK_LoadLibrary(const char* fileName, bool makeDefault)
{
    char path[260];
    if (MakePadshockPath(path, sizeof(path), fileName) <= 0)
        return nullptr;
    uint32 size = 0;
    uint8* data = g_pFS ? LoadFile(path, Alloc::GetDefaultAllocator(), PadShockMemTag(), &size) : nullptr;
    if (!data)
    {
        // A missing data file is logged, not asserted: the game runs without
        // force-feedback effects.
        DebugPrintf("[PadShock] library %s not found: no effects loaded\n", path);
        return nullptr;
    }
    PadShockLibrary* library = MakePadShockLibrary(data, size, path);
    if (library && makeDefault)
        PadShockGlobals().defaultLibrary = library;
    return library;
}

void PADSHOCK_UnloadLibrary(PadShockLibrary* library)
{
    if (!library)
        return;
    PADSHOCK_StopLibrary(library);
    PadShockState& s = PadShockGlobals();
    for (int i = 0; i < kPadShockMaxLibraries; ++i)
    {
        if (s.libraries[i] == library)
            s.libraries[i] = nullptr;
    }
    if (s.defaultLibrary == library)
        s.defaultLibrary = nullptr;
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (library->records)
        KIV_FREE(heap, const_cast<const uint8**>(library->records));
    KIV_FREE(heap, library->data);
    KIV_DELETE(library);
}

void PADSHOCK_UnloadAll()
{
    PadShockState& s = PadShockGlobals();
    for (int i = 0; i < kPadShockMaxLibraries; ++i)
        PADSHOCK_UnloadLibrary(s.libraries[i]);
}

PadShockLibrary* PADSHOCK_GetDefaultLibrary()
{
    return PadShockGlobals().defaultLibrary;
}

int32 PADSHOCK_Play(int controller, const char* effectName, PadShockLibrary* library)
{
    (void)controller;
    const uint8* record = FindPadShockRecord(library ? library : PadShockGlobals().defaultLibrary, effectName);
    if (!record)
    {
        DebugPrintf("Could not find '%s' in the padshock library!\nPerhaps you need to build your padshock data?\n\n",
                    effectName ? effectName : "");
        return 0;
    }
    return PadShockStart(record, library ? library : PadShockGlobals().defaultLibrary);
}

bool PADSHOCK_IsLoopingEffect(const char* effectName, PadShockLibrary* library)
{
    const uint8* record = FindPadShockRecord(library ? library : PadShockGlobals().defaultLibrary, effectName);
    if (!record)
    {
        DebugPrintf("Could not find '%s' in the padshock library!\nPerhaps you need to build your padshock data?\n\n",
                    effectName ? effectName : "");
        return false;
    }
    return PadShockEffect{record}.GetLoopMode() == 1;
}
} // namespace kiv
