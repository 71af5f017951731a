#pragma once
// Packs resource files and plain files into one ".dadez" archive the way the
// shipping game reads it through the archive index: every resource file in
// its archive-path form (header, tables and one archive record per section),
// its sections' streams (relocation table, then data) stored apart in one
// section area, each stream on a 2048-byte boundary.
//
// With compression on (the default), each section stream is a CDRM stream of
// its own, zlib blocks of 64 KiB where that saves bytes, and every stream is
// followed by a "NEXT" marker that skips to the next stream's boundary, so one
// read may run across any run of neighbouring sections. A record's
// compressed size covers its CDRM stream up to the marker; its stream offset
// is where its bytes begin in the decompressed stream of the section area.
// Sections that two files share (same type, id, mask, table and data) are
// stored once under one unique id. A resource file's own entry (header,
// tables, records) is a CDRM file too when that makes it smaller.
//
//   kiv::content::DrmArchivePacker p(0, "PC-W");
//   p.SetPartSize(256 * 1024);
//   p.AddResource("PC-W\\crate.drm", crateDrmBytes, &error);
//   p.AddFile("PC-W\\objectlist.txt", listBytes);
//   kiv::content::OutputFiles files = p.Build("BIGFILE.000", &error);

#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/DrmImage.h"

#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
class DrmArchivePacker
{
public:
    enum : uint32_t
    {
        kBlockSize = 0x10000,
    };

    DrmArchivePacker(uint32_t archiveId, const char* configName);

    void SetPartSize(uint32_t bytes) { m_partSize = bytes; }
    void SetCompressSections(bool compress) { m_compress = compress; }
    // The name of the section area's entry (default "sections.cdrm" after the
    // configuration's folder).
    void SetSectionAreaName(const std::string& name) { m_areaName = name; }

    // A resource file in its plain form, stored under `name`; false (with
    // `error`) when the bytes are not a resource file.
    bool AddResource(const std::string& name, const Bytes& drm, std::string* error = nullptr);
    // A file stored as it is.
    void AddFile(const std::string& name, const Bytes& bytes);

    // The archive's files ("<archiveName>.dadez" and its parts); empty, with
    // `error` set, when the archive cannot be laid out.
    OutputFiles Build(const std::string& archiveName, std::string* error = nullptr);

    // Where section `uniqueId` went in the last Build (tests).
    struct Placement
    {
        uint32_t location = 0;
        uint32_t compressedSize = 0;
        uint32_t streamOffset = 0;
        uint32_t streamSize = 0; // relocation table + data
    };
    const std::map<uint32_t, Placement>& GetPlacements() const { return m_placements; }

private:
    struct Resource
    {
        std::string m_name;
        DrmImage m_image;
        std::vector<uint32_t> m_uniqueIds; // per section
    };
    struct File
    {
        std::string m_name;
        Bytes m_bytes;
    };

    Bytes BuildResource(const Resource& r) const;
    bool BuildSectionArea(Bytes& area, std::string* error);

    uint32_t m_archiveId;
    std::string m_configName;
    uint32_t m_partSize;
    bool m_compress;
    std::string m_areaName;
    std::vector<Resource> m_resources;
    std::vector<File> m_files;
    std::vector<Bytes> m_streams;               // unique section streams, by unique id - 1
    std::map<std::string, uint32_t> m_streamIds; // section key -> unique id
    std::map<uint32_t, Placement> m_placements;
};
} // namespace content
} // namespace kiv
