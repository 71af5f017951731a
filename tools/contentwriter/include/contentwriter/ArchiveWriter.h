#pragma once
// Writers for the two archive formats the game reads, for tests and for the
// sample-content builder. Everything is built in memory first (so a test can damage
// the bytes before writing them) and then written with WriteFiles.
//
//   kiv::content::DadezWriter main(0);           // archive id 0
//   main.SetPartSize(16 * 1024);                 // small parts: cheap multi-part archives
//   main.Add("levels\\a.drm", bytes, size);      // mask 1
//   main.Add("levels\\a.drm", other, n, 2);      // variant for mask bit 2
//   kiv::content::WriteFiles(dir, main.Build("BIGFILE.000"));
//
// writes "BIGFILE.000.dadez" (index + first part), "BIGFILE.001.dadez", ...

#include <cstdint>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
typedef std::vector<uint8_t> Bytes;

// One file of a built archive: its name (relative to the output folder) and bytes.
struct OutputFile
{
    std::string m_name;
    Bytes m_bytes;
};
typedef std::vector<OutputFile> OutputFiles;

// The archive name hash: A-Z lowered, nothing else changed, then CRC-32 with
// polynomial 0x04C11DB7, MSB first, initial 0xFFFFFFFF, result complemented.
// Written independently of the engine's own so the two check each other.
uint32_t ArchiveNameHash(const char* name);

// "<base>_<LANGUAGE>.000": the per-language archive name the game derives from a
// base archive name ("BIGFILE") and a language name ("english").
std::string LanguageArchiveName(const std::string& base, const std::string& language);

// Writes every file under `dir` (which must exist). False, with `error` set, when a
// file cannot be written.
bool WriteFiles(const std::string& dir, const OutputFiles& files, std::string* error = nullptr);

// The ".dadez" archive: a 52-byte header ("TAFS", version 3, part count, record
// count, archive id, 32-byte configuration name), 16-byte records sorted by hash,
// then the data. Every file starts on a 2048-byte boundary of its part.
class DadezWriter
{
public:
    enum
    {
        kMaxParts = 16,
        kHeaderSize = 52,
        kRecordSize = 16,
        kSectorSize = 2048,
    };

    explicit DadezWriter(uint32_t archiveId, const char* configName = "pc-w");

    // A part is closed once the next file would take it past `bytes` (a file larger
    // than that gets a part of its own). Default 1 GiB.
    void SetPartSize(uint32_t bytes) { m_partSize = bytes; }
    // Adds one file (a variant when the name was added before with another mask).
    void Add(const std::string& name, const void* data, uint32_t size, uint32_t specMask = 1);
    void Add(const std::string& name, const Bytes& data, uint32_t specMask = 1)
    {
        Add(name, data.data(), uint32_t(data.size()), specMask);
    }

    // Builds the part files for the archive `archiveName` ("BIGFILE.000"): part 0 is
    // "<archiveName>.dadez", part i is the name with its last three characters
    // replaced by i in three digits, ".dadez" appended. Empty on too many parts.
    OutputFiles Build(const std::string& archiveName) const;

private:
    struct Entry
    {
        std::string m_name;
        uint32_t m_hash;
        uint32_t m_specMask;
        Bytes m_data;
    };
    uint32_t m_archiveId;
    std::string m_configName;
    uint32_t m_partSize;
    std::vector<Entry> m_entries;
};

// The older bigfile: index at the start of "<base>.000" (long header: a zero word,
// 64-byte platform name, file count; then the hashes, then 16-byte records
// {size, offset / 2048, mask, size hint}), the data behind it, split over parts of
// 0x7FF00000 bytes. Only the first part is ever produced at test sizes.
class BigfileWriter
{
public:
    // `platformName` empty: the short header (just the file count).
    explicit BigfileWriter(const char* platformName = "pc-w");

    void Add(const std::string& name, const void* data, uint32_t size, uint32_t specMask = 1,
             uint32_t sizeHint = 0);
    void Add(const std::string& name, const Bytes& data, uint32_t specMask = 1)
    {
        Add(name, data.data(), uint32_t(data.size()), specMask);
    }

    // Builds "<base>.000" for the base name ("BIGFILE").
    OutputFiles Build(const std::string& base) const;

private:
    struct Entry
    {
        uint32_t m_hash;
        uint32_t m_specMask;
        uint32_t m_sizeHint;
        Bytes m_data;
    };
    std::string m_platformName;
    std::vector<Entry> m_entries;
};
} // namespace content
} // namespace kiv
