#include "kivFile/FileRegistrations.h"

#include "kivFile/FileSystem.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
bool GroupHas(const char* group, const char* name, bool history)
{
    DebugTimeGroup* g = DebugTimeGroup::Find(group);
    if (!g)
        return false;
    for (DebugTimeRecord* r = g->GetFirstRecord(); r; r = r->GetNext())
    {
        if (std::strcmp(r->GetName(), name) == 0)
            return (r->GetHistory() != nullptr) == history;
    }
    return false;
}

TEST(FileRegistrations, TagsChannelsAndTimersExistBeforeUse)
{
    EXPECT_STREQ("kivFile/TEMP_BUFFER", Alloc::GetMemTagName(FileMemTags::TempBuffer()));
    EXPECT_STREQ("kivFile/CD_LOADER", Alloc::GetMemTagName(GetFileMemTag()));
    EXPECT_EQ(FileMemTags::TempBuffer() + 1, FileMemTags::CDLoader());

    struct Channel
    {
        TraceLog& log;
        const char* name;
    } kChannels[] = {
        {FileTraceLogs::Decomp(), "FSDecomp"},
        {FileTraceLogs::Thread(), "FSThread"},
        {FileTraceLogs::MultiFileSystem(), "MultiFileSystem"},
    };
    for (const Channel& c : kChannels)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, c.log.GetName());
        EXPECT_EQ(int(TraceLog::kOff), c.log.GetEnabled());
        EXPECT_EQ(&g_defaultLog, c.log.GetParent());
    }

    struct Timer
    {
        const char* group;
        const char* name;
        bool history;
    } kTimers[] = {
        {"kivFile", "fileOpen", true},        {"kivFile", "fileSize", true},
        {"kivFile", "fileExists", true},      {"Sound", "Embedded Release", true},
        {"Decompressor", "Update", false},    {"Decompressor", "UpdateCount", true},
        {"Decompressor", "Receiver", true},   {"Decompressor", "FileSystem", true},
        {"Decompressor", "ProcessBlocks", true},
    };
    for (const Timer& t : kTimers)
        EXPECT_TRUE(GroupHas(t.group, t.name, t.history)) << t.group << " " << t.name;
}
} // namespace
} // namespace kiv
