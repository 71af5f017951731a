#pragma once
// kiv::ResolveLoadReports: how DRM files load, for the development build. A
// completed load traces its speed and how much was skipped and, while the
// option "kivResource/Resolve Stats" is on, is kept as a record (its size,
// its read and skipped spans, its speed); unloads are kept as "dumped"
// records. Draw prints the records each frame with the debug font. Reads the
// loader's and the file system's state and changes nothing. Main thread.

#include "kivSys/Array.h"
#include "kivSys/Types.h"

namespace kiv
{
class DRMStreamParser;
class FileSystem;

class ResolveLoadReports
{
public:
    struct Record
    {
        char* name;          // owned copy
        uint32 size;         // bytes of the file
        Array<uint32>* spans; // section data in alternating read / skipped runs (bytes), read first
        float speed;          // average processing speed, kB/s
        uint64 bytesRead;
        uint64 bytesSkipped;
        bool dumped;
    };

    // The one report object (made on first use).
    static ResolveLoadReports& Get();

    // The file system whose request information the reports read (the game's
    // start-up sets it; null: g_pFS).
    void SetFileSystem(FileSystem* fs) { m_pFileSystem = fs; }

    // A load completed (called by the loader while its request is still
    // active): traces the "Loaded ..." line and, with the statistics on,
    // keeps a record.
    void RecordLoad(const char* name, uint32 size, const DRMStreamParser& parser);
    // A file was unloaded (kept with the statistics on).
    void RecordUnload(const char* name);
    // Prints the records (with the statistics on).
    void Draw();
    // Forgets every record.
    void Clear();

    uint32 GetNumRecords() const { return m_records.size(); }
    const Record& GetRecord(uint32 index) const { return m_records[index]; }

    ~ResolveLoadReports();

private:
    ResolveLoadReports();
    bool Keep(const char* name, uint32 size, bool dumped, Record*& out);

    FileSystem* m_pFileSystem;
    Array<Record> m_records;
};
} // namespace kiv
