#include "kivResource/ResolveLoadReports.h"

#include "loader/ResourceLog.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/DRMStreamParser.h"
#include "kivResource/ResourceModule.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugFont.h"
#include "kivSys/TraceLog.h"
#include "platform/Clock.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
uint32 ReportsTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivResource/RESOLVE_DBG");
    return s_tag;
}

double ReportsPercent(uint64 part, uint64 whole)
{
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}
} // namespace

ResolveLoadReports& ResolveLoadReports::Get()
{
    static ResolveLoadReports s_reports;
    return s_reports;
}

ResolveLoadReports::ResolveLoadReports() : m_pFileSystem(nullptr), m_records(ReportsTag()) {}

ResolveLoadReports::~ResolveLoadReports()
{
    Clear();
}

void ResolveLoadReports::Clear()
{
    for (Record& r : m_records)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), r.name);
        KIV_DELETE(r.spans);
    }
    m_records.clear();
}

bool ResolveLoadReports::Keep(const char* name, uint32 size, bool dumped, Record*& out)
{
    const size_t n = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(n), ReportsTag()));
    Array<uint32>* spans = KIV_NEW(Array<uint32>, ReportsTag(), ReportsTag());
    const Record record = {copy, size, spans, 0.0f, 0, 0, dumped};
    if (!copy || !spans || !m_records.push_back(record))
    {
        if (copy)
            KIV_FREE(Alloc::GetDefaultAllocator(), copy);
        if (spans)
            KIV_DELETE(spans);
        return false;
    }
    std::memcpy(copy, name, n);
    out = &m_records[m_records.size() - 1];
    return true;
}

void ResolveLoadReports::RecordLoad(const char* name, uint32 size, const DRMStreamParser& parser)
{
    if (!name)
        return;
    // The file system's counters of this load's request.
    FileSystem* fs = m_pFileSystem ? m_pFileSystem : g_pFS;
    FileStats stats;
    stats.Clear();
    bool found = false;
    const uint32 active = fs ? fs->GetNumActiveRequests() : 0;
    for (uint32 i = 0; i < active && !found; ++i)
    {
        FileRequestInfo info;
        fs->GetRequestInfo(i, info);
        if (strcasecmp(info.m_name, name) == 0)
        {
            stats = info.m_stats;
            found = true;
        }
    }
    const DRMSectionHeader* sections = parser.GetSections();
    if (!found)
    {
        // The request has left the file system's active list already: the
        // file's own section table tells what was read and what skipped.
        uint64 skippedData = 0;
        for (uint32 i = 0; sections && i < parser.GetNumSections(); ++i)
            if (sections[i].IsSkipped())
                skippedData += sections[i].dataSize;
        stats.m_counters[FileStats::kBytesSkipped] = skippedData;
        stats.m_counters[FileStats::kBytesConsumed] = size > skippedData ? size - skippedData : 0;
    }
    const uint64 frequency = platform::GetPerformanceFrequency();
    const double seconds =
        frequency ? double(stats.m_counters[FileStats::kQueueHeadTime]) / double(frequency) : 0.0;
    const uint64 consumed = stats.m_counters[FileStats::kBytesConsumed];
    const uint64 skipped = stats.m_counters[FileStats::kBytesSkipped] + stats.m_counters[FileStats::kBytesSeeked] +
                           stats.m_counters[FileStats::kBytesSkippedAtEnd];
    const uint64 processed = consumed + skipped;
    const double processSpeed = seconds > 0.0 ? double(processed) / seconds / 1024.0 : 0.0;
    const double readSpeed = seconds > 0.0 ? double(consumed) / seconds / 1024.0 : 0.0;
    TraceLogPrintf(GetResolveLogId(),
                   "Loaded %s (%.2f Mb)\n + took %.2fs, avg process speed %.2f kB/s, read speed %.2f kB/s\n + "
                   "skipped: %.2f%% of which %.2f%% endskip and %.2f%% superskipped.\n\n",
                   name, double(size) / 1048576.0, seconds, processSpeed, readSpeed, ReportsPercent(skipped, size),
                   ReportsPercent(stats.m_counters[FileStats::kBytesSkippedAtEnd], skipped),
                   ReportsPercent(stats.m_counters[FileStats::kBytesSeeked], skipped));
    if (!ResourceOptions::ResolveStats().Get())
        return;
    Record* record = nullptr;
    if (!Keep(name, size, false, record))
        return;
    record->speed = float(processSpeed);
    record->bytesRead = consumed;
    record->bytesSkipped = skipped;
    // Runs of read and skipped section data, starting with a read run.
    bool reading = true;
    uint32 run = 0;
    for (uint32 i = 0; sections && i < parser.GetNumSections(); ++i)
    {
        const bool read = !sections[i].IsSkipped();
        if (read != reading)
        {
            record->spans->push_back(run);
            run = 0;
            reading = read;
        }
        run += sections[i].dataSize;
    }
    record->spans->push_back(run);
}

void ResolveLoadReports::RecordUnload(const char* name)
{
    if (!name || !ResourceOptions::ResolveStats().Get())
        return;
    Record* record = nullptr;
    Keep(name, 0, true, record);
}

void ResolveLoadReports::Draw()
{
    if (!ResourceOptions::ResolveStats().Get())
        return;
    for (const Record& r : m_records)
        if (!r.dumped)
            FONT_Print("%s %.2f Mb - %.2f Kb/s\n", r.name, double(r.size) / 1048576.0, double(r.speed));
    bool heading = false;
    for (const Record& r : m_records)
    {
        if (!r.dumped)
            continue;
        if (!heading)
            FONT_Print("Dumped\n");
        heading = true;
        FONT_Print("%s\n", r.name);
    }
    if (!ResourceOptions::DisplayTotals().Get())
        return;
    FileSystem* fs = m_pFileSystem ? m_pFileSystem : g_pFS;
    FileStats totals;
    totals.Clear();
    if (!fs || !fs->GetStats(totals))
        return;
    const uint64 frequency = platform::GetPerformanceFrequency();
    const double seconds =
        frequency ? double(totals.m_counters[FileStats::kQueueHeadTime]) / double(frequency) : 0.0;
    const uint64 consumed = totals.m_counters[FileStats::kBytesConsumed];
    const uint64 atEnd = totals.m_counters[FileStats::kBytesSkippedAtEnd];
    const uint64 seeked = totals.m_counters[FileStats::kBytesSeeked];
    const uint64 skipped = totals.m_counters[FileStats::kBytesSkipped] + seeked + atEnd;
    const uint64 processed = consumed + skipped;
    FONT_Print("Avg process speed: %.2f Kb/s read speed: %.2f Kb/s\n",
               seconds > 0.0 ? double(processed) / seconds / 1024.0 : 0.0,
               seconds > 0.0 ? double(consumed) / seconds / 1024.0 : 0.0);
    FONT_Print("Total processed: %.2f Mb\n", double(processed) / 1048576.0);
    FONT_Print("Skipped: %.2f%% of which %.2f%% endskip and %.2f%% superskipped.\n", ReportsPercent(skipped, processed),
               ReportsPercent(atEnd, skipped), ReportsPercent(seeked, skipped));
}
} // namespace kiv
