// DRM files built for the archive index: the records beside the section table
// and the patch words of external pointers.

#include "contentwriter/DrmBuilder.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace content
{
namespace
{
uint32_t Read32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Regression: the patch word of an external pointer was left 0, so the section
// loader could not tell which section it points into.
TEST(DrmBuilderArchive, ExternalPointerWordHoldsTheTargetsUniqueId)
{
    for (bool archive : {false, true})
    {
        SCOPED_TRACE(archive ? "archive" : "loose");
        DrmBuilder b;
        b.SetArchivePath(archive);
        b.AddSection("root", {11, 500}, Bytes(16, 0xEE));
        b.AddSection("mesh", {12, 501}, Bytes(32, 0));
        b.AddPointer("root", 8, "mesh", 4);
        b.SetUniqueId("mesh", 0xABCD1234); // after the pointer: still used
        const Bytes drm = b.Build();
        ASSERT_FALSE(drm.empty()) << b.GetError();
        const Bytes& root = b.GetSectionData("root");
        EXPECT_EQ(archive ? 0xABCD1234u : 0xEEEEEEEEu, Read32(root, 8));
        EXPECT_EQ(0xEEEEEEEEu, Read32(root, 4)) << "neighbours untouched";
        // The stream handed to the archive: relocation table (20 + 8) then data.
        const Bytes& stream = b.GetLayout().sectionStream[0];
        ASSERT_EQ(28u + 16u, stream.size());
        EXPECT_EQ(1u, Read32(stream, 4)) << "one external entry";
        EXPECT_EQ(Read32(root, 8), Read32(stream, 28 + 8));
    }
}

TEST(DrmBuilderArchive, RecordsFollowTheListsAndTheFileEndsAfterTheSkipArea)
{
    DrmBuilder b;
    b.SetArchivePath(true);
    b.AddLoadFirst("abc");
    b.AddSection("a", {0, 1}, Bytes(8, 1));
    b.AddSection("b", {0, 2}, Bytes(8, 2));
    b.SetUniqueId("b", 77);
    b.SetArchiveRecord("b", 0x1803, 100, 0x1800);
    b.SetSkipSize(5);
    const Bytes drm = b.Build();
    ASSERT_FALSE(drm.empty()) << b.GetError();
    const size_t records = 32 + 2 * 20 + 4; // header, sections, "abc\0"
    EXPECT_EQ(1u, Read32(drm, records));      // default unique id: index + 1
    EXPECT_EQ(0u, Read32(drm, records + 4));
    EXPECT_EQ(77u, Read32(drm, records + 16));
    EXPECT_EQ(0x1803u, Read32(drm, records + 20));
    EXPECT_EQ(100u, Read32(drm, records + 24));
    EXPECT_EQ(0x1800u, Read32(drm, records + 28));
    EXPECT_EQ(records + 32 + 5, drm.size());
}
} // namespace
} // namespace content
} // namespace kiv
