// The content build's steps on small sources in a temporary folder: what
// they write, that they leave unchanged files alone, and the message each
// kind of mistake in a source gets.
#include "contentbuild/Archives.h"
#include "contentbuild/Enums.h"
#include "contentbuild/Objects.h"
#include "contentbuild/Scripts.h"
#include "contentbuild/SmallSteps.h"
#include "contentbuild/Units.h"

#include "contentwriter/DrmImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>

namespace kiv
{
namespace contentbuild
{
namespace
{
class ContentStepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kivcontentbuild_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(nullptr, made);
        m_dir = made;
        Source("world.txt", "[world w]\nunit a\nunit b\nstart a\n");
        Source("english.txt", "[language english]\nfixed 0 title \"Title\"\ntext a_name \"A\"\ntext a_desc \"About A\"\n");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    WorldInfo World()
    {
        WorldInfo w;
        std::string error;
        EXPECT_TRUE(LoadWorld(m_dir + "/world.txt", m_dir + "/english.txt", w, error)) << error;
        return w;
    }
    std::string Out(const std::string& name) const { return m_dir + "/out/" + name; }

    std::string m_dir;
};

TEST_F(ContentStepTest, WorldNamesUnitsFromOne)
{
    const WorldInfo w = World();
    EXPECT_EQ(1, w.UnitId("a"));
    EXPECT_EQ(2, w.UnitId("b"));
    EXPECT_EQ(-1, w.UnitId(""));
    EXPECT_EQ(1, w.TextId("a_name"));
    std::string error;
    ASSERT_TRUE(BuildUnitList(m_dir + "/out", w, error)) << error;
    Bytes ids;
    ASSERT_TRUE(ReadWhole(Out(ContentLayout::AssetPath("unitlist.ids")), ids));
    EXPECT_EQ("2,2\r\n1,a\r\n2,b\r\n", std::string(ids.begin(), ids.end()));
}

TEST_F(ContentStepTest, ObjectCompilesAndAnUnchangedFileIsNotRewritten)
{
    const std::string src = Source("crate.txt", "[object crate]\nid 20\nmodel 1 1\n"
                                                "[drawable]\nmodel 0\n"
                                                "[health]\nhitpoints 50\nstate intact 1.0\nstate broken 0 halt\n"
                                                "[component SpawnComponent]\nwords 1\n");
    std::string error;
    ASSERT_TRUE(BuildObjects(m_dir + "/out", World(), {src}, error)) << error;
    const std::string drm = Out(ContentLayout::DataPath("crate.drm"));
    Bytes bytes;
    ASSERT_TRUE(ReadWhole(drm, bytes));
    content::DrmImage image;
    ASSERT_TRUE(image.Parse(bytes, error)) << error;
    ASSERT_EQ(1u, image.m_sections.size());
    EXPECT_EQ(11u, image.m_sections[0].m_type);
    EXPECT_EQ(20u, image.m_sections[0].m_id);
    EXPECT_EQ(0, image.m_primary);

    // Same bytes: the file keeps its time, so nothing behind it rebuilds.
    struct stat before, after;
    ASSERT_EQ(0, stat(drm.c_str(), &before));
    timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, drm.c_str(), old, 0));
    ASSERT_TRUE(BuildObjects(m_dir + "/out", World(), {src}, error)) << error;
    ASSERT_EQ(0, stat(drm.c_str(), &after));
    EXPECT_EQ(1000, after.st_mtim.tv_sec);
}

TEST_F(ContentStepTest, ObjectMistakesAreReportedWithTheirPlace)
{
    struct Case
    {
        const char* file;
        const char* text;
        const char* error; // the end of the message
    } const kCases[] = {
        {"crate.txt", "[object crate]\n", "crate.txt:1: [object crate] \"id\" is missing"},
        {"crate.txt", "[object crate]\nid 70000\n", "crate.txt:2: [object crate] \"id\" needs a whole number from 1 to 65535"},
        {"crate.txt", "[object crate]\nid 2\ncolour red\n", "crate.txt:3: [object crate] unknown key \"colour\" (id, family, radius, flags, model, marker, script)"},
        {"crate.txt", "[object crate]\nid 2\nmarker 0 0 0 0\n", "crate.txt:3: [object crate] a marker needs a model of the object"},
        {"crate.txt", "[object crate]\nid 2\nmodel 1 1\nmarker 1 0 0 0\n", "crate.txt:4: [object crate] \"marker\" needs a whole number from 0 to 0"},
        {"crate.txt", "[object crate]\nid 2\nmodel 1 1\nmarker 0 0 0\n", "crate.txt:4: [object crate] \"marker\" takes 4 values"},
        {"crate.txt", "[object crate]\nid 2\n[drawable]\n", "crate.txt:3: [drawable] a drawable needs a model of the object"},
        {"crate.txt", "[object crate]\nid 2\n[health]\nhitpoints 5\nstate dead\n", "crate.txt:5: [health] \"state\" takes at least 2 values"},
        {"crate.txt", "[object crate]\nid 2\n[sparkle]\n", "crate.txt:3: [sparkle] unknown block kind (drawable, health, damage, flammable, physical, component, uber, section, gamemode)"},
        {"crate.txt", "[object crate]\nid 2\n[uber]\njoint hinge world a\n[section a]\n", "crate.txt:4: [uber] unknown joint type \"hinge\""},
        {"crate.txt", "[object crate]\nid 2\n[uber]\njoint fixed b a\n[section a]\n", "crate.txt:4: [uber] a joint joins a section (or \"world\") to a section"},
        {"crate.txt", "[object crate]\nid 2\n[section a]\n", "crate.txt: [section] blocks need an [uber] block"},
        {"crate.txt", "[object crate]\nid 2\n[gamemode 0]\nname nothing\ndescription a_desc\n", "crate.txt:4: [gamemode 0] \"nothing\" is not a text with an id from 1 to 32767"},
        {"crate.txt", "[object crate]\nid 2\n[gamemode 0]\nname a_name\ndescription a_desc\nmap c a_name a_desc\n", "crate.txt:6: [gamemode 0] unknown unit \"c\""},
        {"box.txt", "[object crate]\nid 2\n", "box.txt: the file of object crate is named crate.txt"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(BuildObjects(m_dir + "/out", World(), {Source(c.file, c.text)}, error));
        const std::string want = c.error;
        ASSERT_GE(error.size(), want.size()) << error;
        EXPECT_EQ(want, error.substr(error.size() - want.size())) << error;
    }
}

TEST_F(ContentStepTest, UnitCellMistakesAreReportedWithTheirPlace)
{
    struct Case
    {
        const char* text;
        const char* error; // the end of the message
    } const kCases[] = {
        {"[unit a]\n[cell]\nid 1\ncentre 0 0 0\nhalf 1 1 1\n", "a.txt:2: [unit a] [cell] blocks need names of their own"},
        {"[unit a]\n[cell c]\ncentre 0 0 0\nhalf 1 1 1\n", "a.txt:2: [cell c] \"id\" is missing"},
        {"[unit a]\n[cell c]\nid 5\ncentre 0 0 0\nhalf 1 1 1\n[cell d]\nid 5\ncentre 4 0 0\nhalf 1 1 1\n", "a.txt:6: [cell d] cell id 5 is used twice in the unit"},
        {"[unit a]\n[cell c]\nid 1\ncentre 0 0 0\nhalf 1 1 1\nportal nowhere x 1 0 0 1 +\n", "a.txt:6: [cell c] unknown cell \"nowhere\""},
        {"[unit a]\n[cell c]\nid 1\ncentre 0 0 0\nhalf 1 1 1\nportal b::hall w 1 0 0 1 +\n", "a.txt:6: [cell c] \"portal\" takes an axis x, y or z, not \"w\""},
        {"[unit a]\n[cell c]\nid 1\ncentre 0 0 0\nhalf 1 1 1\nportal b::hall x 1 0 0 1 up\n", "a.txt:6: [cell c] a portal faces + or - along its axis"},
        {"[unit a]\n[cell c]\nid 1\ncentre 0 0 0\nhalf 1 1 1\noccluder 9 wall x 1 0 1\n", "a.txt:6: [cell c] \"occluder\" takes 8 values"},
        {"[unit a]\n[cell c]\nid 1\ncentre 0 0 0\nhalf 1 1 1\ngrid 4 0 0\n", "a.txt:6: [cell c] \"grid\" needs a whole number from 0 to 3"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(BuildUnits(m_dir + "/out", World(), {}, {Source("a.txt", c.text)}, m_dir + "/units.txt", error));
        const std::string want = c.error;
        ASSERT_GE(error.size(), want.size()) << error;
        EXPECT_EQ(want, error.substr(error.size() - want.size())) << error;
    }
}

TEST_F(ContentStepTest, ObjectListRefusesRepeatedIdsAndNames)
{
    const std::string a = Source("a.txt", "[object a]\nid 5\n");
    const std::string b = Source("b.txt", "[object b]\nid 5\n");
    const std::string c = Source("c.txt", "[object c]\nid 1\n");
    std::string error;
    EXPECT_FALSE(BuildObjectList(m_dir + "/out", {a, b}, error));
    EXPECT_NE(std::string::npos, error.find("repeats an id or a name")) << error;
    ASSERT_TRUE(BuildObjectList(m_dir + "/out", {a, c}, error)) << error;
    Bytes list;
    ASSERT_TRUE(ReadWhole(Out(ContentLayout::DataPath("objectlist.txt")), list));
    EXPECT_EQ("2\r\n1,c\r\n5,a\r\n", std::string(list.begin(), list.end())) << "sorted by id";
}

TEST_F(ContentStepTest, LanguagesMustListTheSameTexts)
{
    const std::string en = m_dir + "/english.txt";
    struct Case
    {
        const char* text;
        bool ok;
    } const kCases[] = {
        {"[language french]\nfixed 0 title \"Titre\"\ntext a_desc \"A propos\"\ntext a_name \"A\"\n", true},
        {"[language french]\nfixed 0 title \"Titre\"\ntext a_name \"A\"\n", false},
        {"[language french]\nfixed 1 title \"Titre\"\ntext a_name \"A\"\ntext a_desc \"x\"\n", false},
        {"[language french]\nfixed 0 title \"T\"\ntext a_name \"A\"\ntext a_other \"x\"\n", false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(c.ok, BuildTexts(m_dir + "/out", {en, Source("french.txt", c.text)}, error)) << error;
    }
    Bytes variants;
    ASSERT_TRUE(ReadWhole(Out(ContentLayout::DataPath("local/locals.bin__spec.txt")), variants));
    EXPECT_EQ("00000001 GeneratedData\\GameAssets\\cooked_PC-W\\local\\locals_english.bin\r\n"
              "00000002 GeneratedData\\GameAssets\\cooked_PC-W\\local\\locals_french.bin\r\n",
              std::string(variants.begin(), variants.end()));
    std::string error;
    EXPECT_FALSE(BuildTexts(m_dir + "/out", {Source("klingon.txt", "[language klingon]\n")}, error));
    EXPECT_NE(std::string::npos, error.find("unknown language \"klingon\"")) << error;
}

TEST_F(ContentStepTest, ScriptsWriteTheirPackageAndTheSymbolTable)
{
    const std::string src = Source("Pkg.txt", "[type Counter]\npackage Pkg\nid 77\nconcrete\nmember n int\n"
                                              "prototype Run sequence\ndefault Run\n"
                                              "function Run <<\nloop: PUSHSA n\n PUSHS32 n\n PUSHI 1\n ADDI\n MOVE32\n"
                                              " SLEEP\n JMP loop\n>>\n");
    std::string error;
    ASSERT_TRUE(BuildScripts(m_dir + "/out", {src}, error)) << error;
    Bytes ids;
    ASSERT_TRUE(ReadWhole(Out(ContentLayout::AssetPath("symbol.ids")), ids));
    EXPECT_NE(std::string::npos, std::string(ids.begin(), ids.end()).find(",Counter\r\n"));
    Bytes drm;
    ASSERT_TRUE(ReadWhole(Out(ContentLayout::DataPath("Pkg.drm")), drm));
    content::DrmImage image;
    ASSERT_TRUE(image.Parse(drm, error)) << error;
    ASSERT_EQ(1u, image.m_sections.size());
    EXPECT_EQ(8u, image.m_sections[0].m_type);
    EXPECT_EQ(77u, image.m_sections[0].m_id);

    EXPECT_FALSE(BuildScripts(m_dir + "/out", {Source("Bad.txt", "[type X]\npackage Bad\nid 1\nfunction Run <<\n FLY\n>>\n")},
                              error));
    EXPECT_NE(std::string::npos, error.find("Bad.txt")) << error;
    EXPECT_FALSE(BuildScripts(m_dir + "/out", {Source("Other.txt", "[type Y]\npackage Pkg\nid 2\n")}, error));
    EXPECT_NE(std::string::npos, error.find("is built from Pkg.txt")) << error;
}

TEST_F(ContentStepTest, EnumerationsRefuseRepeatsIgnoringCase)
{
    std::string error;
    ASSERT_TRUE(BuildEnums(m_dir + "/out", {Source("e.txt", "[enum event]\nvalue a b\nvalue c\n[enum Mood]\nvalue calm\n")},
                           error))
        << error;
    Bytes drm;
    ASSERT_TRUE(ReadWhole(Out(ContentLayout::DataPath("globalenum_database.drm")), drm));
    content::DrmImage image;
    ASSERT_TRUE(image.Parse(drm, error)) << error;
    ASSERT_EQ(3u, image.m_sections.size()) << "two tables and the root";
    EXPECT_EQ(2, image.m_primary);
    EXPECT_FALSE(BuildEnums(m_dir + "/out", {Source("f.txt", "[enum event]\nvalue Door door\n")}, error));
    EXPECT_NE(std::string::npos, error.find("value \"door\" is empty or given twice")) << error;
    EXPECT_FALSE(BuildEnums(m_dir + "/out", {Source("g.txt", "[enum event]\n[enum EVENT]\n")}, error));
    EXPECT_NE(std::string::npos, error.find("given twice")) << error;
}

TEST_F(ContentStepTest, ArchivesTakeTheLooseFilesAndTheLanguages)
{
    std::string error;
    const std::string en = m_dir + "/english.txt";
    const std::string fr =
        Source("french.txt", "[language french]\nfixed 0 title \"Titre\"\ntext a_name \"A\"\ntext a_desc \"x\"\n");
    ASSERT_TRUE(BuildTexts(m_dir + "/out", {en, fr}, error)) << error;
    ASSERT_TRUE(BuildObjects(m_dir + "/out", World(), {Source("crate.txt", "[object crate]\nid 20\n")}, error)) << error;
    ASSERT_TRUE(BuildUnitList(m_dir + "/out", World(), error)) << error;
    const std::vector<ArchiveInput> inputs = {
        {ContentLayout::DataPath("crate.drm"), ""},
        {ContentLayout::AssetPath("unitlist.ids"), ""},
        {ContentLayout::DataPath("local/locals_english.bin"), "english"},
        {ContentLayout::DataPath("local/locals_french.bin"), "french"},
    };
    ASSERT_TRUE(BuildArchives(m_dir + "/out", inputs, error)) << error;
    for (const char* name : {"BIGFILE.000.dadez", "BIGFILE_ENGLISH.000.dadez", "BIGFILE_FRENCH.000.dadez"})
    {
        Bytes bytes;
        EXPECT_TRUE(ReadWhole(Out(name), bytes)) << name;
        ASSERT_GE(bytes.size(), 52u);
        EXPECT_EQ("TAFS", std::string(bytes.begin(), bytes.begin() + 4));
        EXPECT_EQ("PC-W", std::string(reinterpret_cast<const char*>(&bytes[20])));
    }
    std::string name;
    EXPECT_TRUE(LanguageFileArchiveName(ContentLayout::DataPath("local/locals_french.bin"), "french", name));
    EXPECT_EQ("PC-W\\local\\locals.bin", name);
    EXPECT_FALSE(LanguageFileArchiveName(ContentLayout::DataPath("local/locals_french.bin"), "german", name));
    EXPECT_FALSE(BuildArchives(m_dir + "/out", {{"../x.bin", ""}}, error));
    EXPECT_TRUE(ContentLayout::ArchiveName("movies/intro.bik", name));
    EXPECT_EQ("movies\\intro.bik", name) << "named from the root folder";
}
} // namespace
} // namespace contentbuild
} // namespace kiv
