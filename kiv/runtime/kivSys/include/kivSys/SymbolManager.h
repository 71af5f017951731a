#pragma once
// kiv::SymbolManager: the process-wide table of interned texts behind
// kiv::Symbol. Ids run from 0 (the empty text, held for the manager's whole
// life) to 65,533. Most ids are fixed by the symbol table file "symbol.ids",
// whose ids compiled script packages and design data store: the text of a
// listed line always takes that line's id. Texts no file lists get further ids
// on demand, above a padding of 3,000 ids held back after the file's highest id
// for ids added by a later load (content packs).
//
// It sits in the system module because every layer names things with it: the
// named values here, animation-graph inputs and the script machine above.
//
// Element states: live (in its hash chain), free (on the free list, reused
// last-freed first), reserved (held back for the file) and spare (exists only
// because the table grew past it).
//
// Main thread only; reference counts are plain 16-bit integers.

#include "kivSys/RCObject.h"

namespace kiv
{
// What the manager needs of a loaded id file: its highest id, its entry count
// and the text of each id (empty when the id has no text).
class ISymbolIdSource
{
public:
    virtual ~ISymbolIdSource() {}
    virtual uint32 GetMaxId() const = 0;
    virtual uint32 GetCount() const = 0;
    // Text of `id` (1..GetMaxId()), "" for ids without text or out of range.
    virtual const char* GetName(uint32 id) const = 0;
};

// Reads whole files for LoadIdFile; the file system installs one.
class ISymbolFileReader
{
public:
    virtual ~ISymbolFileReader() {}
    // The file's bytes in a block of the default allocator (the caller frees
    // it) and their count; null when the file cannot be read.
    virtual void* ReadWholeFile(const char* path, uint32* size) = 0;
};

class SymbolManager : public RCObject
{
public:
    enum : uint32
    {
        kBucketCount = 8191,
        kInitialCapacity = 28672,
        kCapacityStep = 4096,
        kMaxElements = 65534, // ids 0..65533
        kDummyPadding = 3000, // ids held back after the file's highest id
        kNone = 0xFFFF,       // end of a chain or of the free list
    };

    // Builds an empty table holding only id 0 (the empty text, one reference).
    SymbolManager();
    // Logs the final capacity, releases id 0 and frees the table.
    ~SymbolManager() override;

    // The one instance used by kiv::Symbol (null when none exists).
    static SymbolManager* s_instance;
    // Returns s_instance, constructing it on first use, with one more reference.
    static SymbolManager* AcquireInstance();
    // Drops one reference; the last one destroys the manager only when no symbol
    // other than id 0 is live (they are listed and the manager kept otherwise).
    static void ReleaseInstance();

    // The memory tag of the table, the texts and the parsed id file. The tag
    // "kivScript/SymbolManager" belongs to the script module's fixed list of
    // tags, so that module registers it and installs it here before main;
    // until then (and in programs without it) blocks are tagged kMemTagMisc.
    // Blocks keep the tag they were allocated with.
    static void SetMemTag(uint32 tag);
    static uint32 GetMemTag();

    // Installs the reader LoadIdFile uses (null: files read as missing).
    static void SetFileReader(ISymbolFileReader* reader);
    // Loads the symbol table file into s_instance (constructed when missing),
    // adding one reference to the manager that ReleaseInstance drops. A missing
    // file reads as empty; malformed lines are logged and skipped.
    static void LoadIdFile(const char* path);
    // Parses the text of a symbol table file (see SymbolIdText.h) and loads it
    // into this manager; false when the text is unusable as a whole (logged;
    // it then loads as an empty file). `path` names the file in the log only.
    bool LoadIdText(const char* path, const char* text, uint32 size);
    // Gives every id 1..maxId of `ids` its text (the text of a listed id takes
    // exactly that id and keeps one reference forever; an id without text is
    // reserved), then, on the first load, reserves the padding. An id whose
    // text is already interned elsewhere is a data error: logged, and the id
    // is left unused.
    void LoadIdTable(const ISymbolIdSource& ids);

    // The id of `s`, interned when absent (a dynamic text is copied under the
    // manager's memory tag, see SetMemTag; a static one is stored by pointer and replaces
    // an earlier heap copy). Adds no reference. `s` must not be null and must be
    // shorter than 65,534 bytes (asserted; 0 is returned for either); a static
    // text must not lie in the engine heap. Exhausting the table is fatal
    // ("Symbol Overflow!"); 0 is then returned.
    uint16 GetSymbolID(const char* s, bool dynamic);
    void AddRefSymbol(uint16 id);
    // Frees the element when its count reaches 0.
    void ReleaseSymbol(uint16 id);
    // Releases one reference of each non-zero id in [begin, end).
    void ReleaseSymbolRange(const uint16* begin, const uint16* end);
    // The text of `id` (null for a free or spare element, the dummy marker for a
    // reserved one); asserts the id is in the table and answers "" otherwise.
    const char* GetString(uint16 id) const;

    typedef void (*Visitor)(uint16 id, const char* text, void* context);
    // Calls `visitor` for every live symbol except 0, bucket by bucket, holding
    // a reference to the symbol during the call.
    void ForEachSymbol(Visitor visitor, void* context);
    // Prints every live symbol except 0; returns their count.
    uint32 ListLiveSymbols() const;
    // Drops the reference every load of the symbol table file took on each
    // of its ids (the ids stay reserved or free). For the game's shut-down,
    // right before its last ReleaseInstance: without it the file's symbols
    // keep the manager, and every text it holds, alive past the exit.
    void ReleaseFileReferences();

    // Bucket of a text: 0..8190. Texts of 65,534 bytes or more assert
    // ("symbol too long") and hash over their first 65,533 bytes.
    static uint32 HashString(const char* s);

    // Inspection.
    uint32 GetElementCount() const { return m_count; }
    uint32 GetCapacity() const { return m_capacity; }
    uint16 GetSymbolRefCount(uint16 id) const;
    bool IsReserved(uint16 id) const;
    uint16 GetPaddingLimit() const { return m_paddingLimit; }

private:
    struct Element
    {
        const char* m_text;
        uint16 m_refCount;
        uint16 m_next;
        bool m_heapCopy; // m_text is this manager's copy
        uint8 m_fileRefs; // references held by symbol table file loads (at most 255)
    };

    SymbolManager(const SymbolManager&) = delete;
    SymbolManager& operator=(const SymbolManager&) = delete;

    // Grows the table to hold `id`; false (after the fatal report) when full.
    bool EnsureElement(uint32 id);
    void FreeSymbol(uint16 id);
    void FreeText(Element& e);
    // Holds back a free or spare id (a live one keeps its text).
    void Reserve(uint32 id);
    // Takes `id` off the free list when it is on it.
    void UnlinkFree(uint16 id);
    uint16 Find(const char* s, uint32 bucket) const;

    // Reserved elements point at this one text; it is compared by address.
    static const char s_dummyMarker[];

    uint16 m_buckets[kBucketCount];
    Element* m_elements;
    uint32 m_count;
    uint32 m_capacity;
    uint16 m_freeHead;
    uint16 m_paddingLimit;
    bool m_paddingDone;
};
} // namespace kiv
