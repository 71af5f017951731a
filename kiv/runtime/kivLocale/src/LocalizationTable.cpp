#include "kivLocale/LocalizationTable.h"

#include "kivFile/FileSystemStack.h"
#include "kivLocale/DataPaths.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/UTF8.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const char kLocalsName[] = "local\\locals.bin";
const char kInvalidId[] = "INVALID STRING ID";
const char kOutOfRange[] = "ERROR OUT OF TABLE RANGE";
const char kInvalidUTF8[] = "Invalid UTF8 encoding";
const char kEmpty[] = "";
const char kKeyOpen[] = "<font color=\"#65202D\">[";
const char kKeyClose[] = "]</font>";

// The shell's texts for the fixed ids it shows before any table is loaded
// (and when the table is damaged). Null where the shell shows nothing.
const char* const kBuiltInFixedStrings[] = {
    "Velmora",                                                                            // 0 caption
    "Details",                                                                            // 1
    "Velmora ran into a problem and has to close. We are sorry for the trouble.",          // 2
    "Show details",                                                                       // 3
    "Hide details",                                                                       // 4
    "Parental controls do not allow this game to run.",                                  // 5
    nullptr,                                                                              // 6
    "No supported graphics device was found. The game cannot run over a remote session.", // 7
    "No supported graphics device was found. Please check the graphics driver.",          // 8
    "This game needs a processor with SSE support.",                                     // 9
    nullptr,                                                                              // 10
    "This game needs a newer operating system.",                                         // 11
    "The game window or the graphics device could not be created. Please check the graphics settings.", // 12
    nullptr,                                                                              // 13
    "The graphics debug run-time is switched on: the game may run slowly.",               // 14
    "The graphics device was lost. Please check the graphics settings.",                  // 15
    "Play",                                                                               // 16
    "Graphics Settings",                                                                  // 17
    "Extra Content",                                                                      // 18
    "Support",                                                                            // 19
    "Web Site",                                                                           // 20
    "Exit",                                                                               // 21
};

// Button characters and the pad buttons they stand for, searched in this order.
struct ButtonChar
{
    uint32 m_codePoint;
    int m_button;
};
const ButtonChar kButtonChars[] = {
    {0xE001, 3}, {0xE002, 1}, {0xE003, 0},  {0xE004, 2},  {0xE005, 6},  {0xE006, 4},  {0xE007, 8},  {0xE008, 7},
    {0xE009, 5}, {0xE00A, 9}, {0xE00D, 11}, {0xE00E, 10}, {0xE010, 12}, {0xE011, 13}, {0xE012, 14}, {0xE013, 15},
};

struct TableState
{
    uint8* m_data = nullptr;
    uint32 m_size = 0;
    uint32 m_numFixed = 0;
    uint32 m_numStrings = 0;
    const int32* m_fixedMap = nullptr; // inside m_data (4-aligned)
    const char** m_strings = nullptr;  // LocalStrings: resolved addresses
    const char** m_cache = nullptr;    // converted texts, null until asked
    ILocaleInput* m_input = nullptr;
    char m_buffers[2][LocalizationTable::kConvertBufferChars];
};
TableState s_table;

uint32 ReadLE32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

void FreeTableState()
{
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (s_table.m_cache)
    {
        for (uint32 i = 0; i < s_table.m_numStrings; ++i)
        {
            if (s_table.m_cache[i] && s_table.m_cache[i] != s_table.m_strings[i])
                KIV_FREE(heap, const_cast<char*>(s_table.m_cache[i]));
        }
        KIV_FREE(heap, s_table.m_cache);
    }
    if (s_table.m_strings)
        KIV_FREE(heap, s_table.m_strings);
    if (s_table.m_data)
        KIV_FREE(heap, s_table.m_data);
    s_table.m_data = nullptr;
    s_table.m_size = 0;
    s_table.m_numFixed = 0;
    s_table.m_numStrings = 0;
    s_table.m_fixedMap = nullptr;
    s_table.m_strings = nullptr;
    s_table.m_cache = nullptr;
}

bool MakeLocalsPath(char* out, uint32 capacity)
{
    const int n = std::snprintf(out, capacity, "%s%s", GetDataRoot(), kLocalsName);
    return n > 0 && uint32(n) < capacity;
}

// Replaces button characters by key names, pass after pass (see the header).
const char* ConvertString(uint32 index)
{
    const char* raw = s_table.m_strings[index];
    ILocaleInput* input = s_table.m_input;
    if (!input || !input->IsKeyboardMouseActive() || !input->HasInputSystem())
        return raw;
    if (s_table.m_cache[index])
        return s_table.m_cache[index];

    const char* text = raw;
    int next = 0;
    bool replaced = false;
    for (;;)
    {
        const char* hit = nullptr;
        int hitLength = 0;
        int button = 0;
        for (const ButtonChar& b : kButtonChars)
        {
            char encoded[8] = {};
            const int32 length = EncodeUTF8(b.m_codePoint, encoded);
            hit = std::strstr(text, encoded);
            if (hit)
            {
                hitLength = int(length);
                button = b.m_button;
                break;
            }
        }
        if (!hit)
            break;
        const char* name = input->GetBoundControlName(button);
        char* out = s_table.m_buffers[next];
        next ^= 1;
        const int written = std::snprintf(out, LocalizationTable::kConvertBufferChars, "%.*s%s%s%s%s",
                                          int(hit - text), text, kKeyOpen, name ? name : "?", kKeyClose,
                                          hit + hitLength);
        if (written < 0)
            break;
        if (written >= LocalizationTable::kConvertBufferChars && std::strstr(out, kKeyClose) == nullptr)
            break; // cut before the replacement closed: stop rather than loop on a half text
        text = out;
        replaced = true;
    }
    if (!replaced)
    {
        s_table.m_cache[index] = raw;
        return raw;
    }
    const uint32 length = uint32(std::strlen(text)) + 1;
    char* copy = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), length, LocalizationTable::GetMemTag()));
    if (!copy)
        return raw;
    std::memcpy(copy, text, length);
    s_table.m_cache[index] = copy;
    return copy;
}
} // namespace

uint32 LocalizationTable::GetMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivLocale/Localization");
    return s_tag;
}

bool LocalizationTable::Exists()
{
    char path[128];
    return g_pFS && MakeLocalsPath(path, sizeof(path)) && g_pFS->FileExists(path);
}

bool LocalizationTable::Load()
{
    char path[128];
    if (!MakeLocalsPath(path, sizeof(path)))
        path[0] = '\0';
    DebugPrintf("loading %s\n", path);
    Unload();
    uint32 size = 0;
    uint8* data = g_pFS && path[0] ? LoadFile(path, nullptr, GetMemTag(), &size) : nullptr;
    if (!data)
    {
        FatalError("ERROR: Could Not Load Localization Table: %s\n", path);
        return false;
    }
    return LoadFromBuffer(data, size, path);
}

bool LocalizationTable::LoadFromBuffer(uint8* data, uint32 size, const char* path)
{
    Unload();
    Allocator* heap = Alloc::GetDefaultAllocator();
    if (!data)
        return false;
    const char* bad = nullptr;
    uint32 badEntry = 0;
    uint32 badValue = 0;
    uint32 numFixed = 0;
    uint32 numStrings = 0;
    if (size < 12)
        bad = "header";
    else
    {
        numFixed = ReadLE32(data + 4);
        numStrings = ReadLE32(data + 8);
        const uint64 tables = 12ull + 4ull * numFixed + 4ull * numStrings;
        if (tables > size)
        {
            bad = "counts";
            badValue = numFixed;
            badEntry = numStrings;
        }
    }
    const uint32 offsetsStart = 12 + 4 * numFixed;
    for (uint32 i = 0; !bad && i < numStrings; ++i)
    {
        const uint32 offset = ReadLE32(data + offsetsStart + 4 * i);
        if (offset == 0)
            continue;
        // The string must start after the tables and end inside the file.
        if (offset < offsetsStart + 4 * numStrings || offset >= size ||
            !std::memchr(data + offset, '\0', size - offset))
        {
            bad = "string";
            badEntry = i;
            badValue = offset;
        }
    }
    if (bad)
    {
        if (std::strcmp(bad, "string") == 0)
            DebugPrintf("%s: damaged table, string %u at offset %u lies outside the file or is not terminated; "
                        "keeping the built-in texts\n", path, badEntry, badValue);
        else if (std::strcmp(bad, "counts") == 0)
            DebugPrintf("%s: damaged table, %u fixed ids and %u strings do not fit the file's %u bytes; keeping "
                        "the built-in texts\n", path, badValue, badEntry, size);
        else
            DebugPrintf("%s: damaged table, %u bytes are too few for the header; keeping the built-in texts\n",
                        path, size);
        KIV_FREE(heap, data);
        return false;
    }

    const char** strings =
        numStrings ? static_cast<const char**>(KIV_ALLOC(heap, numStrings * sizeof(char*), GetMemTag())) : nullptr;
    const char** cache =
        numStrings ? static_cast<const char**>(KIV_ALLOC(heap, numStrings * sizeof(char*), GetMemTag())) : nullptr;
    if (numStrings && (!strings || !cache))
    {
        if (strings)
            KIV_FREE(heap, strings);
        if (cache)
            KIV_FREE(heap, cache);
        KIV_FREE(heap, data);
        return false;
    }
    for (uint32 i = 0; i < numStrings; ++i)
    {
        const uint32 offset = ReadLE32(data + offsetsStart + 4 * i);
        const char* text = offset ? reinterpret_cast<const char*>(data + offset) : kEmpty;
        int32 chars = 0;
        strings[i] = ValidateUTF8CString(text, &chars) ? text : kInvalidUTF8;
        cache[i] = nullptr;
    }
    s_table.m_data = data;
    s_table.m_size = size;
    s_table.m_numFixed = numFixed;
    s_table.m_numStrings = numStrings;
    s_table.m_fixedMap = reinterpret_cast<const int32*>(data + 12);
    s_table.m_strings = strings;
    s_table.m_cache = cache;
    return true;
}

void LocalizationTable::Unload()
{
    FreeTableState();
}

bool LocalizationTable::IsLoaded()
{
    return s_table.m_data != nullptr;
}

uint32 LocalizationTable::GetNumStrings()
{
    return s_table.m_numStrings;
}

uint32 LocalizationTable::GetNumFixedIds()
{
    return s_table.m_numFixed;
}

const char* LocalizationTable::GetString(int32 id, bool* found)
{
    if (found)
        *found = true;
    if (id == -1)
    {
        if (found)
            *found = false;
        return kInvalidId;
    }
    if (IsLoaded() && id >= 0 && uint32(id) < s_table.m_numStrings)
        return ConvertString(uint32(id));
    if (found)
        *found = false;
    KIV_ASSERTF(false, "String id not found: %d.", int(id));
    return kOutOfRange;
}

const char* LocalizationTable::GetFixedString(int32 fixedId)
{
    if (IsLoaded() && fixedId >= 0 && uint32(fixedId) < s_table.m_numFixed)
    {
        const int32 index = int32(ReadLE32(reinterpret_cast<const uint8*>(s_table.m_fixedMap + fixedId)));
        if (index == -1)
            return kInvalidId;
        if (index >= 0 && uint32(index) < s_table.m_numStrings)
            return ConvertString(uint32(index));
        KIV_ASSERTF(false, "String id not found: %d.", int(index));
        return kOutOfRange;
    }
    if (!IsLoaded() && fixedId >= 0 && uint32(fixedId) < KIV_ARRAY_COUNT(kBuiltInFixedStrings) &&
        kBuiltInFixedStrings[fixedId])
        return kBuiltInFixedStrings[fixedId];
    KIV_ASSERTF(false, "String fixedid id not found: %d.", int(fixedId));
    return kOutOfRange;
}

void LocalizationTable::SetInput(ILocaleInput* input)
{
    s_table.m_input = input;
}
} // namespace kiv
