// The script section's own bookkeeping, driven directly: reference counts per
// id, data kept inside the record, cancels and look-ups.
#include "PackageTestSupport.h"

#include "kivResource/DRMFormat.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

class ScriptSectionTest : public ScriptPackageFixture
{
};

TEST_F(ScriptSectionTest, CountsReferencesAndKeepsDataInsideTheRecord)
{
    ScriptSection* section = ScriptSection::GetInstance();
    ASSERT_EQ(section, GetSectionHandler(SECTION_SCRIPT));
    const uint32 size = sizeof(ScriptType::StreamData) + 8;
    bool resident = false;
    EXPECT_EQ(9300, section->StartResource(9300, 7, size, resident));
    EXPECT_FALSE(resident);
    EXPECT_EQ(9300, section->StartResource(9300, 7, size, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(2u, section->GetRefCount(9300));
    EXPECT_EQ(7u, section->GetResourceVersion(9300));
    EXPECT_EQ(9300, section->FindResource(9300));
    EXPECT_EQ(INVALID_RTRID, section->FindResource(9301));
    ScriptType* type = ScriptSection::FindScriptById(9300);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(type, section->GetBaseResourcePointer(9300));
    EXPECT_EQ(type->GetStreamData(), section->GetRelocationBase(9300));

    // Bytes past the record are refused, not written.
    const uint8 bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(8u, section->HandleResourceData(9300, bytes, 16, size - 8));
    EXPECT_EQ(0u, section->HandleResourceData(9300, bytes, 16, size));
    EXPECT_EQ(8, reinterpret_cast<const uint8*>(type->GetStreamData())[size - 1]);

    // A cancel while another file holds the type is reported; that file's
    // reference stays and its release still finds the type.
    {
        ScopedAssertRecorder asserts;
        section->HandleResourceCancel(9300);
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("script->GetRefCount() == 1"));
#endif
    }
    EXPECT_EQ(1u, section->GetRefCount(9300));
    section->ReleaseResource(9300);
    EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9300));
    EXPECT_EQ(0u, section->GetRefCount(9300));

    // A cancel of an id that is gone is only logged.
    section->HandleResourceCancel(9300);
}

TEST_F(ScriptSectionTest, GetScriptChecksTheRequiredBase)
{
    LoadPackage("pkg_getscript", {BaseDesc(), DerivedDesc()});
    ScopedTraceCapture trace;
    EXPECT_EQ(ScriptSection::FindScriptById(9101), ScriptSection::GetScript(9101, "intro", Symbol("pkgbase", true)));
    EXPECT_EQ(nullptr, ScriptSection::GetScript(9100, "intro", Symbol("pkgderived", true)));
    EXPECT_NE(std::string::npos, trace.Text().find("Script PkgTest/PkgBase must inherit from pkgderived"))
        << trace.Text();
    EXPECT_EQ(nullptr, ScriptSection::GetScript(9999, "intro", Symbol()));
    EXPECT_NE(std::string::npos, trace.Text().find("Could not find intro script with runtime ID 9999"));
}
} // namespace
} // namespace kiv
