#pragma once
// Writers of ".drm" resource files, their relocation tables and ".ids" id maps,
// for tests and the sample-content builder. Sections are described symbolically
// and pointers are declared by name; the builder lays the file out and writes
// the relocation tables itself.
//
//   kiv::content::DrmBuilder b;
//   b.SetAligned(true);
//   b.AddLoadFirst("common");                       // loads "common.drm" first
//   b.AddSection("root", {11, 500}, rootBytes);     // type 11 (object), id 500
//   b.AddSection("mesh", {12, 501, 3}, meshBytes);  // type 12, id 501, version 3
//   b.AddLabel("mesh", "verts", 64);
//   b.AddPointer("root", 8, "mesh:verts");          // external pointer
//   b.AddPointer("mesh", 0, "mesh:verts");          // internal pointer
//   b.AddResourcePointer("root", 12, 7, 42, true);  // optional pointer to VUV id 42
//   b.SetPrimary("root");
//   kiv::content::Bytes drm = b.Build();            // empty on a bad description

#include "contentwriter/ArchiveWriter.h"

#include <map>

namespace kiv
{
namespace content
{
// One relocation table, entries kept in the order added within each kind.
class RelocationTableWriter
{
public:
    // The 32-bit word at byte `offset` becomes the section's address + `target`.
    void AddInternal(uint32_t offset, uint32_t target);
    // Word `patchWord` (index of a 32-bit word) becomes section `targetSection`'s
    // address + `targetOffset` (below 2^25).
    void AddExternal(uint32_t targetSection, uint32_t patchWord, uint32_t targetOffset);
    // Word `patchWord` holds an id of `type`; it receives the run-time id.
    void AddResourceId(uint32_t patchWord, uint32_t type);
    // The 16-bit field at byte `offset` holds the id's low half; `idHigh` the high half.
    void AddShortResourceId(uint32_t type, uint32_t idHigh, uint32_t offset);
    // Word `patchWord` holds an id of `type` (bit 31: optional); it receives a pointer.
    void AddResourcePointer(uint32_t patchWord, uint32_t type);

    bool IsEmpty() const;
    // Header of five counts, then the five entry arrays.
    Bytes Build() const;

private:
    std::vector<uint32_t> m_internal;   // pairs
    std::vector<uint64_t> m_external;
    std::vector<uint32_t> m_resourceIds;
    std::vector<uint32_t> m_shortIds;   // pairs: {type | idHigh << 16, offset}
    std::vector<uint32_t> m_resourcePointers;
};

// The fields of one section record.
struct DrmSectionDesc
{
    uint32_t type = 0;          // section type (0-13; larger values for damaged files)
    uint32_t id = 0;            // resource id within the type
    uint32_t version = 0;       // 16-bit content version
    uint32_t specMask = 1;      // specialisation mask
    uint32_t resourceType = 0;  // 7-bit sub-type
    bool debugData = false;     // packed bit 0 (the data end with a binary-object trailer)
};

class DrmBuilder
{
public:
    enum
    {
        kVersion = 0x16,
        kAlignment = 16,
        kVUVTrailer = 0xCAFEBABE,
    };

    // Header fields. Defaults: version 0x16, not aligned, skip 0, projected 0.
    void SetVersion(uint32_t version) { m_version = version; }
    void SetAligned(bool aligned) { m_aligned = aligned; }
    void SetSkipSize(uint32_t skip) { m_skipSize = skip; }
    void SetProjectedSize(uint32_t size) { m_projectedSize = size; }
    // Header flag bits besides alignment (carried, not interpreted).
    void SetExtraFlags(uint32_t flags) { m_extraFlags = flags; }
    // The primary section by name ("" for none, the default).
    void SetPrimary(const std::string& section) { m_primary = section; }
    void AddLoadFirst(const std::string& name);
    void AddLoadAfter(const std::string& name);
    // Write archive records (one per section) and end the file after the skip
    // area, as a DRM built for the archive index is.
    // For such a file the patch word of every external pointer holds the unique
    // id of the section it points into (the section loader resolves it by that
    // id), written by Build.
    void SetArchivePath(bool archive) { m_archivePath = archive; }
    // A section's unique id (default: its index + 1).
    void SetUniqueId(const std::string& section, uint32_t uniqueId);
    // The rest of a section's archive record: where its stream (relocation table,
    // then data) lies in the archive. Default 0.
    void SetArchiveRecord(const std::string& section, uint32_t location, uint32_t compressedSize,
                          uint32_t streamOffset);

    // Adds a section (names are unique) and returns its index.
    uint32_t AddSection(const std::string& name, const DrmSectionDesc& desc, const Bytes& data);
    // A design-data (type 7) section. With a `description`, the data get the
    // live-edit trailer: the description (4-aligned), a pointer word to it (an
    // internal fix-up) and 0xCAFEBABE, and the debug-data bit is set.
    uint32_t AddVUVSection(const std::string& name, uint32_t id, uint32_t version, uint32_t resourceType,
                           const Bytes& data, const Bytes* description = nullptr);
    // Names byte `offset` of a section's data, for pointer targets "section:label".
    void AddLabel(const std::string& section, const std::string& label, uint32_t offset);

    // The 32-bit word at byte `at` of `section` points to `target` ("name" or
    // "name:label") plus `addend`: an internal pointer within the same section,
    // an external one (`at` a multiple of 4) into another.
    void AddPointer(const std::string& section, uint32_t at, const std::string& target, uint32_t addend = 0);
    // Word at byte `at` (a multiple of 4) holds resource `id` of `type` and is
    // to receive its run-time id. The builder writes the id into the data.
    void AddResourceId(const std::string& section, uint32_t at, uint32_t type, uint32_t id);
    // The 16-bit field at byte `at` (any alignment) receives the run-time id of
    // resource `id` of `type`; the builder writes the id's low half there.
    void AddShortResourceId(const std::string& section, uint32_t at, uint32_t type, uint32_t id);
    // Word at byte `at` (a multiple of 4) receives a pointer to resource `id` of
    // `type`; an optional reference may stay unresolved (null).
    void AddResourcePointer(const std::string& section, uint32_t at, uint32_t type, uint32_t id,
                            bool optional = false);
    // Replaces the section's generated relocation table with `table` as given
    // (for damaged files; an empty table means none).
    void SetRawRelocation(const std::string& section, const Bytes& table);

    // The file; empty, with GetError() set, when the description is bad (an
    // unknown name, a fix-up outside its section ...).
    Bytes Build();
    const std::string& GetError() const { return m_error; }

    // Where things ended up in the last Build().
    struct Layout
    {
        uint32_t tablesEnd;                       // end of header, tables, lists (and records)
        uint32_t payloadStart;                    // after the (aligned) skip area
        std::vector<uint32_t> relocationOffset;   // per section
        std::vector<uint32_t> relocationSize;
        std::vector<uint32_t> dataOffset;
        // Per section: its relocation table followed by its data, as the archive
        // stores it for the section loader.
        std::vector<Bytes> sectionStream;
    };
    const Layout& GetLayout() const { return m_layout; }
    // The data of a section as written (after the builder filled in ids).
    const Bytes& GetSectionData(const std::string& section) const;

private:
    struct Section
    {
        std::string m_name;
        DrmSectionDesc m_desc;
        Bytes m_data;
        std::map<std::string, uint32_t> m_labels;
        RelocationTableWriter m_relocations;
        bool m_hasRaw = false;
        Bytes m_raw;
        uint32_t m_uniqueId = 0;
        uint32_t m_location = 0;
        uint32_t m_compressedSize = 0;
        uint32_t m_streamOffset = 0;
    };
    // An external pointer: its patch word holds the target's unique id in a
    // file built for the archive.
    struct ExternalRef
    {
        uint32_t section;
        uint32_t at;
        uint32_t target;
    };
    Section* Find(const std::string& name);
    bool Resolve(const std::string& target, uint32_t& section, uint32_t& offset);
    bool CheckWord(const Section& s, uint32_t at, uint32_t width, const char* what);
    void Error(const std::string& text);
    void Put32(Bytes& b, uint32_t at, uint32_t v);

    uint32_t m_version = kVersion;
    bool m_aligned = false;
    bool m_archivePath = false;
    uint32_t m_skipSize = 0;
    uint32_t m_projectedSize = 0;
    uint32_t m_extraFlags = 0;
    std::string m_primary;
    std::vector<std::string> m_loadFirst;
    std::vector<std::string> m_loadAfter;
    std::vector<Section> m_sections;
    std::vector<ExternalRef> m_externalRefs;
    std::map<std::string, uint32_t> m_index; // name -> section
    std::string m_error;
    Layout m_layout;
};

// Writer of ".ids" id maps: the line "<max id>,<line count>" and one line
// "<id>,<name>[,<extra>]" per entry, every line ended by CR LF.
class IdMapWriter
{
public:
    void Add(uint32_t id, const std::string& name, const std::string& extra = std::string());
    // Overrides the header's numbers (defaults: the largest id, the entry count).
    void SetMaxId(uint32_t maxId) { m_maxId = int64_t(maxId); }
    void SetLineCount(uint32_t count) { m_lineCount = int64_t(count); }
    std::string Build() const;

private:
    struct Entry
    {
        uint32_t m_id;
        std::string m_name;
        std::string m_extra;
    };
    std::vector<Entry> m_entries;
    int64_t m_maxId = -1;
    int64_t m_lineCount = -1;
};
} // namespace content
} // namespace kiv
