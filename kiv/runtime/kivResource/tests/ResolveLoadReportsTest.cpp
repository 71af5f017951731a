// Load reports: the trace of a completed load, the records kept while the
// statistics are on, and what the display prints.

#include "contentwriter/DrmBuilder.h"
#include "kivResource/Resolve.h"
#include "kivResource/ResolveLoadReports.h"
#include "kivResource/ResolveObject.h"
#include "kivResource/ResourceModule.h"
#include "kivSys/DebugFont.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv
{
namespace
{
std::string g_reportsPrinted;

void ReportsCapturePrint(const char* text)
{
    g_reportsPrinted += text;
}

class ResolveLoadReportsTest : public test::ResolveFixture
{
protected:
    void SetUp() override
    {
        test::ResolveFixture::SetUp();
        ResolveLoadReports::Get().Clear();
        m_previousHandler = Font::GetPrintHandler();
        Font::SetPrintHandler(&ReportsCapturePrint);
        g_reportsPrinted.clear();
    }
    void TearDown() override
    {
        ResourceOptions::ResolveStats().Set(false);
        Font::SetPrintHandler(m_previousHandler);
        ResolveLoadReports::Get().Clear();
        test::ResolveFixture::TearDown();
    }
    Font::PrintHandler m_previousHandler = nullptr;
};

TEST_F(ResolveLoadReportsTest, LoadsAreTracedAndKeptWhileTheStatisticsAreOn)
{
    content::DrmBuilder b;
    b.AddSection("a", {SECTION_GENERAL, 1, 1}, content::Bytes(100, 1));
    b.AddSection("b", {SECTION_GENERAL, 2, 1, 2}, content::Bytes(60, 2)); // another variant: skipped
    b.AddSection("c", {SECTION_GENERAL, 3, 1}, content::Bytes(40, 3));
    const std::string path = Write("report", b);

    // Statistics off: the trace line only.
    {
        test::ScopedTraceCapture trace;
        ResolveObject* o = Resolve::Load(path.c_str());
        ASSERT_TRUE(PumpUntilLoaded(o));
        EXPECT_NE(std::string::npos, trace.Text().find("Loaded " + path + " (0.00 Mb)")) << trace.Text();
        EXPECT_NE(std::string::npos, trace.Text().find(" + took ")) << trace.Text();
        // 60 of the file's bytes were the other variant's.
        const std::string text = trace.Text();
        const size_t at = text.find(" + skipped: ");
        ASSERT_NE(std::string::npos, at) << text;
        EXPECT_NE('0', text[at + 12]) << text;
        EXPECT_EQ(0u, ResolveLoadReports::Get().GetNumRecords());
        Resolve::ReleaseHandle(o);
        EXPECT_EQ(0u, ResolveLoadReports::Get().GetNumRecords());
    }

    ResourceOptions::ResolveStats().Set(true);
    ResolveObject* o = Resolve::Load(path.c_str());
    ASSERT_TRUE(PumpUntilLoaded(o));
    ASSERT_EQ(1u, ResolveLoadReports::Get().GetNumRecords());
    const ResolveLoadReports::Record& r = ResolveLoadReports::Get().GetRecord(0);
    EXPECT_STREQ(path.c_str(), r.name);
    EXPECT_FALSE(r.dumped);
    EXPECT_GT(r.size, 200u);
    // Read 100, skipped 60, read 40.
    ASSERT_EQ(3u, r.spans->size());
    EXPECT_EQ(100u, (*r.spans)[0]);
    EXPECT_EQ(60u, (*r.spans)[1]);
    EXPECT_EQ(40u, (*r.spans)[2]);

    Resolve::ReleaseHandle(o);
    ASSERT_EQ(2u, ResolveLoadReports::Get().GetNumRecords());
    EXPECT_TRUE(ResolveLoadReports::Get().GetRecord(1).dumped);

    ResolveLoadReports::Get().Draw();
    EXPECT_NE(std::string::npos, g_reportsPrinted.find(path + " 0.00 Mb - ")) << g_reportsPrinted;
    EXPECT_NE(std::string::npos, g_reportsPrinted.find("Dumped\n" + path + "\n")) << g_reportsPrinted;
    EXPECT_NE(std::string::npos, g_reportsPrinted.find("Total processed: ")) << g_reportsPrinted;
}
} // namespace
} // namespace kiv
