#pragma once
// kiv::IdMap: the names of an id list read from a ".ids" text file
// ("dtpdata.ids" for design data, "animlist.ids", "waves.ids" ... for other
// subsystems). Names are packed (one byte per character or per frequent
// character pair) to keep the map small.
//
// File format: a first line "<max id>,<line count>", then up to <line count>
// lines "<id>,<name>[,<further text>]" ended by CR LF (a bare LF is accepted).
// The name ends at the next comma or the line end. Lines whose name begins with
// "zplacement" or "zimf" are skipped; a name with a colon and no backslash is
// kept from after its last colon.
//
// The file comes from outside and is checked in every build; nothing here
// asserts on its contents. A header that is not two non-negative numbers, or a
// max id above kMaxIdLimit, makes the whole file unusable (logged; empty map).
// An entry line whose id is not a number, is 0 or is above the declared max id,
// that has no comma, whose id is already named, or whose name holds a
// character outside printable ASCII (32-126) is logged and skipped. A file with
// fewer lines than it declares keeps the lines it has.
//
// Maps are used on the main thread. Every loaded map is on a global list; at
// program exit FreeAll frees them.

#include "kivSys/Types.h"

namespace kiv
{
class IdMap
{
public:
    enum : uint32
    {
        kNumPairs = 160,
        kMaxIdLimit = 0xFFFFFF,
        kMaxLinkText = 320,     // characters of a link-form text (GetText)
        kMaxLinkShortText = 512, // characters of a link-form short text
    };

    IdMap();
    // Frees the map (see Free).
    ~IdMap();

    // A map object from the default allocator; the global list deletes it in
    // FreeAll (or the caller with Destroy). Null when out of memory.
    static IdMap* Create();
    static void Destroy(IdMap* map);

    // Reads `fileName` through g_pFS and builds the map, replacing what it
    // held. A file that cannot be read logs "couldn't open %s for IDMap" and
    // leaves the map empty (max id 0). Returns whether names were loaded
    // (false also for an unusable file).
    bool Load(const char* fileName);
    // Frees the names and takes the map off the global list (nothing when empty).
    void Free();

    // The whole name of `id` into `out` (capacity `capacity` > 0, always
    // terminated, cut to fit). Empty for id 0, an id above the max id or an id
    // without a name. With `link` set and the tool link connected (see
    // SetToolLinkQuery) a non-empty name becomes
    // "$<Link Caption=\"name\" Category=\"vuv\" DATID=\"name\"/>$" (at most
    // kMaxLinkText characters). Returns `out`.
    const char* GetText(char* out, uint32 capacity, uint32 id, bool link) const;
    // The part of the name after its last backslash (the whole name without
    // one); the link form has the short name as caption and the whole name as
    // id (at most kMaxLinkShortText characters). Returns `out`.
    const char* GetShortText(char* out, uint32 capacity, uint32 id, bool link) const;
    // The lowest id from 1 to the max id whose name equals `name` without
    // regard to case; 0 for null, empty text or no match.
    uint32 FindId(const char* name) const;
    // The stored packed bytes of `id` (ended by 0), or null for 0, an id above
    // the max id or an id without a name.
    const uint8* GetPackedName(uint32 id) const;
    // 0 < id <= max id and the id has a name.
    bool HasName(uint32 id) const { return GetPackedName(id) != nullptr; }

    uint32 GetMaxId() const { return m_maxId; }
    uint32 GetLineCount() const { return m_lineCount; }
    uint32 GetNumNames() const { return m_numNames; }
    // Lines skipped as malformed by the last Load.
    uint32 GetNumRejected() const { return m_numRejected; }
    // Bytes held: packed names, name table and the fixed state.
    uint32 GetTotalSize() const;
    bool IsLoaded() const { return m_pNames != nullptr; }

    // Frees every map on the global list; maps made by Create are deleted.
    static void FreeAll();
    static uint32 GetNumLoaded();

    // Whether the PC tool link is connected, asked for the link forms. The
    // development tools install it; without one, texts are plain.
    typedef bool (*ToolLinkQuery)();
    static void SetToolLinkQuery(ToolLinkQuery query);
    static bool IsToolLinkConnected();

    IdMap(const IdMap&) = delete;
    IdMap& operator=(const IdMap&) = delete;

private:
    // Unpacks `packed` into `out` (capacity > 0); returns the length.
    uint32 Unpack(const uint8* packed, char* out, uint32 capacity) const;
    bool Parse(const char* fileName, uint32 fileSize);
    void Link();
    void Unlink();

    char* m_pText;            // packed names after loading
    uint32 m_textSize;
    const uint8** m_pNames;   // m_numSlots entries: up to the highest id named
    uint32 m_numSlots;
    uint32 m_maxId;
    uint32 m_lineCount;
    uint32 m_numNames;
    uint32 m_numRejected;
    uint8 m_pairs[kNumPairs][2];
    bool m_created;           // made by Create: FreeAll deletes it
    bool m_linked;
    IdMap* m_pPrev;
    IdMap* m_pNext;
};
} // namespace kiv
