// Whole-file loads through the loader into the design-data, render resource
// and shader library handlers, and the design-data id names.

#include "kivResource/BinaryObject.h"
#include "kivResource/IdMap.h"
#include "kivResource/RenderResourceSection.h"
#include "kivResource/ShaderLibSection.h"
#include "kivResource/VUVDataSection.h"

#include "RecordingRenderDevice.h"
#include "testsupport/ResolveFixture.h"

#include "kivSys/Alloc.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
template <class T, class... Args>
void Install(uint32 type, Args... args)
{
    if (ResolveSection* old = GetSectionHandler(type))
        KIV_DELETE(old);
    SetSectionHandler(type, nullptr);
    SetSectionHandler(type, KIV_NEW(T, kMemTagMisc, args...));
}

content::Bytes SectionsPattern(uint32 size, uint8 seed)
{
    content::Bytes b(size);
    for (uint32 i = 0; i < size; ++i)
        b[i] = uint8(seed + i * 3);
    return b;
}

void SectionsPut32(content::Bytes& b, uint32 at, uint32 v)
{
    std::memcpy(b.data() + at, &v, 4);
}

class SectionsLoadTest : public test::ResolveFixture
{
protected:
    void SetUp() override
    {
        test::ResolveFixture::SetUp();
        Install<VUVDataSection>(SECTION_VUV_DATA);
        Install<ShaderLibSection>(SECTION_SHADER_LIB);
        Install<RenderResourceSection>(SECTION_RENDER_MESH, uint32(SECTION_RENDER_MESH));
        Install<RenderResourceSection>(SECTION_TEXTURE, uint32(SECTION_TEXTURE));
    }
    void TearDown() override
    {
        test::ResolveFixture::TearDown();
        VUVDataSection::SetAssetRoot("");
        IdMap::FreeAll();
    }

    ResolveObject* LoadFile(const std::string& name, content::DrmBuilder& b)
    {
        ResolveObject* o = Resolve::Load(Write(name, b).c_str());
        EXPECT_TRUE(PumpUntilLoaded(o));
        EXPECT_FALSE(o->HasFailed());
        return o;
    }

    test::RecordingRenderDevice m_device;
};

TEST_F(SectionsLoadTest, DesignDataAreFoundByIdWithTheirLiveEditDescription)
{
    const content::Bytes root = SectionsPattern(10, 1);
    // Description at 12 (root padded to 4): object {1, 0, array} at 12,
    // array[0] at 24, record {hash, 10, 0, root} at 28.
    content::Bytes description(32, 0);
    SectionsPut32(description, 0, 1);
    SectionsPut32(description, 16, 0xFEED);
    SectionsPut32(description, 20, 10);
    content::DrmBuilder b;
    b.AddVUVSection("design", 700, 1, 3, root, &description);
    b.AddVUVSection("plain", 701, 1, 3, SectionsPattern(6, 9));
    b.AddPointer("design", 20, "design", 24); // object -> array
    b.AddPointer("design", 24, "design", 28); // array[0] -> record
    b.AddPointer("design", 40, "design", 0);  // record -> root data
    b.SetPrimary("design");
    ResolveObject* o = LoadFile("design", b);

    const uint8* data = static_cast<const uint8*>(VUVDataSection::GetData(700));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, std::memcmp(data, root.data(), root.size()));
    BinaryObject** slot = VUVDataSection::GetBinaryObjectSlot(700);
    ASSERT_NE(nullptr, slot);
    ASSERT_NE(nullptr, *slot);
    EXPECT_EQ(0xFEEDu, (*slot)->m_ppSubSections[0]->m_hash);
    EXPECT_EQ(uint32(BinaryObject::kFlagRelocated | BinaryObject::kFlagLoaded), (*slot)->m_flags);
    const uint8* plain = static_cast<const uint8*>(VUVDataSection::GetData(701));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, std::memcmp(plain, SectionsPattern(6, 9).data(), 6));
    EXPECT_EQ(nullptr, *VUVDataSection::GetBinaryObjectSlot(701));

    Resolve::ReleaseHandle(o);
    EXPECT_EQ(nullptr, VUVDataSection::GetData(700));
    EXPECT_EQ(0u, VUVDataSection::GetNumEntries());
}

TEST_F(SectionsLoadTest, RenderResourcesAndShaderLibrariesReachTheRenderDevice)
{
    const content::Bytes texture = SectionsPattern(64, 2), mesh = SectionsPattern(40, 3), shaders = SectionsPattern(33, 4);
    content::DrmBuilder b;
    b.AddSection("tex", {SECTION_TEXTURE, 300, 1, 1, 5}, texture);
    b.AddSection("mesh", {SECTION_RENDER_MESH, 301, 1, 1, 26}, mesh);
    b.AddSection("lib", {SECTION_SHADER_LIB, 302, 2}, shaders);
    b.SetPrimary("mesh");
    ResolveObject* o = LoadFile("render", b);

    ASSERT_EQ(3u, m_device.m_objects.size());
    struct Case
    {
        const char* kind;
        const content::Bytes* bytes;
    } kCases[] = {{"texture", &texture}, {"model", &mesh}, {"shaderlib", &shaders}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.kind);
        const test::RecordedObject* found = nullptr;
        for (const auto& obj : m_device.m_objects)
            found = obj->kind == c.kind ? obj.get() : found;
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(*c.bytes, content::Bytes(found->bytes.begin(), found->bytes.end()));
        if (std::string(c.kind) != "shaderlib")
        {
            EXPECT_EQ(1, found->finished);
        }
        else
        {
            ASSERT_FALSE(found->lastFlags.empty());
            EXPECT_TRUE(found->lastFlags.back());
        }
    }
    EXPECT_NE(nullptr, o->GetPrimaryResource());
    ResolveSection* textures = GetSectionHandler(SECTION_TEXTURE);
    EXPECT_NE(nullptr, textures->GetBaseResourcePointer(textures->FindResource(300)));

    Resolve::ReleaseHandle(o);
    EXPECT_EQ(0u, m_device.CountLive());
}

TEST_F(SectionsLoadTest, DesignDataIdNamesComeFromTheAssetRoot)
{
    content::IdMapWriter w;
    w.Add(12, "designs\\weapons\\Rifle");
    w.Add(13, "Pistol");
    const std::string text = w.Build();
    std::filesystem::create_directories(m_dir + "/assets");
    Write("assets/dtpdata.ids", content::Bytes(text.begin(), text.end()));
    VUVDataSection::SetAssetRoot((m_dir + "/assets").c_str());

    char out[600];
    EXPECT_STREQ("Rifle", VUVDataSection::GetIdText(out, sizeof(out), 12, false));
    EXPECT_STREQ("designs\\weapons\\Rifle", VUVDataSection::GetIdFullText(out, sizeof(out), 12, false));
    EXPECT_STREQ("", VUVDataSection::GetIdText(out, sizeof(out), 14, false));
    EXPECT_TRUE(VUVDataSection::HasIdName(13));
    EXPECT_FALSE(VUVDataSection::HasIdName(14));
    EXPECT_EQ(13u, VUVDataSection::GetIdByName("pistol"));

    VUVDataSection::SetSuppressIdNames(true);
    EXPECT_STREQ("?", VUVDataSection::GetIdText(out, sizeof(out), 12, false));
    EXPECT_STREQ("?", VUVDataSection::GetIdFullText(out, sizeof(out), 99, false));
    EXPECT_TRUE(VUVDataSection::HasIdName(99));
    EXPECT_EQ(0u, VUVDataSection::GetIdByName("pistol"));
    VUVDataSection::SetSuppressIdNames(false);

    // A root without the file: empty names, and the file is not read again.
    VUVDataSection::SetAssetRoot((m_dir + "/nowhere").c_str());
    EXPECT_STREQ("", VUVDataSection::GetIdFullText(out, sizeof(out), 12, false));
    EXPECT_FALSE(VUVDataSection::GetIdMap().IsLoaded());
}

#if KIV_DEVELOPMENT
TEST_F(SectionsLoadTest, ReloadTexturesReadsTheirFilesAgain)
{
    content::DrmBuilder b;
    b.AddSection("tex", {SECTION_TEXTURE, 310, 1, 1, 5}, SectionsPattern(16, 5));
    b.AddSection("tex2", {SECTION_TEXTURE, 311, 1, 1, 5}, SectionsPattern(8, 6));
    ResolveObject* o = LoadFile("textures", b);
    RenderResourceSection* textures = RenderResourceSection::GetTextureSection();
    ASSERT_NE(nullptr, textures);

    OptionBase* option =
        OptionManager::Get()->FindOptionByName("kivRender/Performance/Reload textures without DadezFS");
    ASSERT_NE(nullptr, option);
    EXPECT_EQ(0u, textures->ReloadTextures()) << "without the archive only when asked";
    static_cast<Option<bool>*>(option)->Set(true);
    EXPECT_EQ(1u, textures->ReloadTextures()) << "one file for both textures";
    Drain();
    for (const auto& obj : m_device.m_objects)
    {
        EXPECT_EQ(1, obj->reloads);
        EXPECT_EQ(2, obj->finished);
    }
    EXPECT_FALSE(textures->IsPending(310));
    static_cast<Option<bool>*>(option)->Set(false);
    Resolve::ReleaseHandle(o);
}
#endif
} // namespace
} // namespace kiv
