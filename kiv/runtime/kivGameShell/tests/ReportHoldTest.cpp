#include "kivGameShell/ErrorReports.h"
#include "kivGameShell/PCGameShell.h"

#include "kivMulticore/JobSystem.h"
#include "kivSys/GameShell.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
uint32 s_holdWhileShown = 0;
int s_answer = kAssertDialogIgnore;

int AnswerDialog(int, const char*)
{
    s_holdWhileShown = JobSystem::GetHoldCount();
    return s_answer;
}

// The job workers are held while a report's dialog is up, and let go again
// unless the answer leaves the program in the debugger.
TEST(ReportError, HoldsTheJobWorkersAroundTheDialog)
{
    struct Case
    {
        int answer;
        int report;
        uint32 holdAfter;
    } kCases[] = {
        {kAssertDialogIgnore, kReportIgnore, 0},
        {kAssertDialogIgnoreAlways, kReportIgnoreForever, 0},
        {kAssertDialogBreak, kReportBreak, 1},
    };
    PCGameShell shell;
    SetReportDialogHook(&AnswerDialog);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ(0u, JobSystem::GetHoldCount());
        s_answer = c.answer;
        s_holdWhileShown = 0;
        EXPECT_EQ(c.report, shell.ReportError("held?", 0));
        EXPECT_EQ(1u, s_holdWhileShown);
        EXPECT_EQ(c.holdAfter, JobSystem::GetHoldCount());
        while (JobSystem::GetHoldCount() != 0)
            JobSystem::ReleaseWorkers();
    }
    SetReportDialogHook(nullptr);
}
} // namespace
} // namespace kiv
