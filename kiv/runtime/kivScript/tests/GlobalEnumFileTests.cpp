// The database read from a real resource file through the file-system stack
// and the resource loader (loose files in a temporary folder).

#include "kivScript/GlobalEnumDatabase.h"

#include "contentwriter/DrmBuilder.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivResource/SectionTypes.h"
#include "testsupport/AssertRecorder.h"
#include "testsupport/ResolveFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace kiv
{
namespace
{
class GlobalEnumFileTest : public test::ResolveFixture
{
protected:
    void SetUp() override
    {
        if (GlobalEnumDatabase::Get())
            GlobalEnumDatabase::Destroy();
        ResolveFixture::SetUp();
    }

    void TearDown() override
    {
        if (GlobalEnumDatabase::Get())
            GlobalEnumDatabase::Destroy();
        ResolveFixture::TearDown();
    }

    static void Put(content::Bytes& b, uint32 at, uint32 word) { std::memcpy(b.data() + at, &word, 4); }
};

TEST_F(GlobalEnumFileTest, LoadsTheTablesAndReleasesTheFile)
{
    // Each table record is its own design-data section; the root lists them.
    content::DrmBuilder drm;
    content::Bytes root(12, 0);
    Put(root, 0, 2);
    Put(root, 4, 200);
    Put(root, 8, 201);
    drm.AddVUVSection("root", 100, 1, 0, root);

    const char* const kMood[] = {"calm", "panicked"};
    const char* const kRegion[] = {"North", "South"};
    struct Table
    {
        const char* name;
        uint32 id;
        const char* type;
        const char* const* values;
    } const kTables[] = {{"t200", 200, "ThreatMood", kMood}, {"t201", 201, "Region", kRegion}};
    for (const Table& t : kTables)
    {
        content::Bytes data(12 + 16, 0);
        Put(data, 8, 2);
        std::vector<std::pair<uint32, std::string>> pointers = {{0, "type"}, {4, "entries"}};
        std::vector<std::pair<std::string, uint32>> labels = {{"entries", 12}};
        auto addText = [&](const char* text, const std::string& label) {
            labels.push_back({label, uint32(data.size())});
            data.insert(data.end(), text, text + std::strlen(text) + 1);
        };
        addText(t.type, "type");
        for (uint32 i = 0; i < 2; ++i)
        {
            addText(t.values[i], "v" + std::to_string(i));
            pointers.push_back({12 + 8 * i, "v" + std::to_string(i)});
        }
        while (data.size() % 4)
            data.push_back(0);
        drm.AddVUVSection(t.name, t.id, 1, 0, data);
        for (const auto& l : labels)
            drm.AddLabel(t.name, l.first, l.second);
        for (const auto& p : pointers)
            drm.AddPointer(t.name, p.first, std::string(t.name) + ":" + p.second);
    }
    drm.SetPrimary("root");
    const content::Bytes file = drm.Build();
    ASSERT_FALSE(file.empty()) << drm.GetError();
    {
        std::ofstream out(m_dir + "/globalenum_database.drm", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }

    GlobalEnum early("Region", "south"); // queued until the load
    GlobalEnumDatabase::Load((m_dir + "/globalenum_database").c_str());
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    ASSERT_NE(nullptr, db);
    EXPECT_TRUE(db->IsLoaded());
    ASSERT_EQ(2u, db->GetNumTables());
    EXPECT_STREQ("ThreatMood", db->GetTableTypeName(0));
    EXPECT_STREQ("Region", db->GetTableTypeName(1));
    EXPECT_EQ(0u, db->GetNumPending());
    // The file was released at once; the names live on in the database.
    EXPECT_EQ(nullptr, Resolve::Find((m_dir + "/globalenum_database.drm").c_str()));
    GlobalEnum v("threatmood", "Panicked");
    EXPECT_STREQ("panicked", v.GetValueString());
    EXPECT_TRUE(GlobalEnum::Validate(v, true));
    EXPECT_TRUE(GlobalEnum::Exists(GlobalEnum::ComputeHash("Region", "North"), "Region"));
}

// The shell builds the file's path; a shell that knows no data root (as in
// tests) adds only the extension, and a path that does not fit is refused.
TEST(GlobalEnumPath, TheShellBuildsTheResourcePath)
{
    ASSERT_NE(nullptr, g_pGameShell);
    char out[24];
    EXPECT_EQ(19u, g_pGameShell->GetDRMPath(out, sizeof(out), "globalenum_data"));
    EXPECT_STREQ("globalenum_data.drm", out);
    EXPECT_EQ(0u, g_pGameShell->GetDRMPath(out, sizeof(out), "globalenum_database_x"));
    EXPECT_STREQ("", out);
    EXPECT_EQ(0u, g_pGameShell->GetDRMPath(out, sizeof(out), nullptr));
}

TEST_F(GlobalEnumFileTest, AMissingFileIsReportedAndLeavesTheTablesEmpty)
{
    test::ScopedAssertRecorder asserts;
    GlobalEnumDatabase::Load((m_dir + "/nothing_here").c_str());
    ASSERT_NE(nullptr, GlobalEnumDatabase::Get());
    EXPECT_TRUE(GlobalEnumDatabase::Get()->IsLoaded());
    EXPECT_EQ(0u, GlobalEnumDatabase::Get()->GetNumTables());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("pResolveObject != 0"));
#endif
}
} // namespace
} // namespace kiv
