#pragma once
// Reads an allocation trace ("HEAP" version 3) back into memory so tests can
// check what the writer produced. Strict: a short record, an unknown record
// type or a bad header is an error with the byte offset where it happened.

#include "kivSys/Types.h"

#include <string>
#include <utility>
#include <vector>

namespace kiv
{
namespace test
{
struct TraceRecord
{
    uint8 m_type = 0;
    // Numeric fields in file order (tag, alignment, offset, size, overhead,
    // allocator id; name numbers; values ...).
    std::vector<uint32> m_fields;
    std::string m_text;
    // Site records: (file number, line) pairs.
    std::vector<std::pair<uint16, uint16>> m_sites;
};

class AllocTraceReader
{
public:
    bool Load(const std::string& path);
    bool Parse(const std::vector<uint8>& bytes);

    const std::string& GetError() const { return m_error; }
    uint32 GetVersion() const { return m_version; }
    uint32 GetPageSize() const { return m_pageSize; }
    uint32 GetAlignment() const { return m_alignment; }
    uint32 GetDebugHeadSize() const { return m_headSize; }
    uint32 GetDebugTailSize() const { return m_tailSize; }
    const std::vector<std::string>& GetTagNames() const { return m_tagNames; }
    const std::vector<TraceRecord>& GetRecords() const { return m_records; }
    // Names of records 5 and 14, by number.
    const std::vector<std::string>& GetFileNames() const { return m_fileNames; }
    const std::vector<std::string>& GetValueNames() const { return m_valueNames; }
    // Records of one type, in file order.
    std::vector<TraceRecord> OfType(uint8 type) const;

private:
    bool Fail(const char* what);
    bool Need(uint32 bytes);
    uint32 U8();
    uint32 U16();
    uint32 U32();
    std::string Str();

    const std::vector<uint8>* m_bytes = nullptr;
    uint32 m_pos = 0;
    std::string m_error;
    uint32 m_version = 0, m_pageSize = 0, m_alignment = 0, m_headSize = 0, m_tailSize = 0;
    std::vector<std::string> m_tagNames;
    std::vector<TraceRecord> m_records;
    std::vector<std::string> m_fileNames;
    std::vector<std::string> m_valueNames;
};
} // namespace test
} // namespace kiv
