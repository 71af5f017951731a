#include "kivFile/FileRegistrations.h"

#include "kivFile/FileSystem.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimer.h"

namespace kiv
{
namespace
{
// Both tags at once, so that their indices follow the module's order whichever
// accessor comes first.
struct FileTagTable
{
    uint32 m_tempBuffer;
    uint32 m_cdLoader;

    FileTagTable()
        : m_tempBuffer(Alloc::AddMemTag("kivFile/TEMP_BUFFER")), m_cdLoader(Alloc::AddMemTag("kivFile/CD_LOADER"))
    {
    }
};

const FileTagTable& FileTags()
{
    static const FileTagTable s_tags;
    return s_tags;
}

struct FileTimerTable
{
    DebugTimeHistoryRecord m_fileOpen{"kivFile", "fileOpen", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_fileSize{"kivFile", "fileSize", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_fileExists{"kivFile", "fileExists", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_embeddedRelease{"Sound", "Embedded Release", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeRecord m_update{"Decompressor", "Update"};
    DebugTimeHistoryRecord m_updateCount{"Decompressor", "UpdateCount", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_receiver{"Decompressor", "Receiver", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_fileSystem{"Decompressor", "FileSystem", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_processBlocks{"Decompressor", "ProcessBlocks", 0.0f, 0.0f, 0.0f, 0.0f};
};

FileTimerTable& FileTimerRecords()
{
    static FileTimerTable s_timers;
    return s_timers;
}
} // namespace

namespace FileMemTags
{
uint32 TempBuffer() { return FileTags().m_tempBuffer; }
uint32 CDLoader() { return FileTags().m_cdLoader; }
} // namespace FileMemTags

uint32 GetFileMemTag()
{
    return FileMemTags::CDLoader();
}

namespace FileTraceLogs
{
TraceLog& Decomp()
{
    static TraceLog s_log("FSDecomp", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& Thread()
{
    static TraceLog s_log("FSThread", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& MultiFileSystem()
{
    static TraceLog s_log("MultiFileSystem", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
} // namespace FileTraceLogs

namespace FileTimers
{
DebugTimeRecord& FileOpen() { return FileTimerRecords().m_fileOpen; }
DebugTimeRecord& FileSize() { return FileTimerRecords().m_fileSize; }
DebugTimeRecord& FileExists() { return FileTimerRecords().m_fileExists; }
DebugTimeRecord& EmbeddedRelease() { return FileTimerRecords().m_embeddedRelease; }
DebugTimeRecord& DecompressorUpdate() { return FileTimerRecords().m_update; }
DebugTimeRecord& DecompressorUpdateCount() { return FileTimerRecords().m_updateCount; }
DebugTimeRecord& DecompressorReceiver() { return FileTimerRecords().m_receiver; }
DebugTimeRecord& DecompressorFileSystem() { return FileTimerRecords().m_fileSystem; }
DebugTimeRecord& DecompressorProcessBlocks() { return FileTimerRecords().m_processBlocks; }
} // namespace FileTimers

namespace
{
// Everything before main, in the module's order.
struct FileRegistrar
{
    FileRegistrar()
    {
        FileMemTags::TempBuffer();
        FileTraceLogs::Decomp();
        FileTraceLogs::Thread();
        FileTraceLogs::MultiFileSystem();
        FileTimerRecords();
    }
} s_fileRegistrar;
} // namespace
} // namespace kiv
