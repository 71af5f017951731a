#include "kivLocale/LocalizationTable.h"

#include "contentwriter/LocalsWriter.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
// Hands a copy of `bytes` to the table, as the loader would.
bool LoadBytes(const std::vector<uint8_t>& bytes)
{
    uint8* data = static_cast<uint8*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(bytes.size()) + 1, LocalizationTable::GetMemTag()));
    std::memcpy(data, bytes.data(), bytes.size());
    data[bytes.size()] = 0;
    return LocalizationTable::LoadFromBuffer(data, uint32(bytes.size()), "test\\locals.bin");
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    if (at + 4 > bytes.size())
        return;
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

struct TableFixture : testing::Test
{
    void TearDown() override
    {
        LocalizationTable::SetInput(nullptr);
        LocalizationTable::Unload();
    }
};

TEST_F(TableFixture, StringsAndFixedIdsResolve)
{
    content::LocalsWriter w;
    const uint32_t hello = w.AddString("Hello");
    const uint32_t empty = w.AddString("");
    const uint32_t bad = w.AddString("\xC3\x28 broken");
    const uint32_t accent = w.AddString("Gr\xC3\xBC\xC3\x9F" "e");
    w.SetFixed(0, int32_t(accent));
    w.SetFixed(1, -1);
    w.SetFixed(2, 99);
    ASSERT_TRUE(LoadBytes(w.Build()));
    EXPECT_EQ(4u, LocalizationTable::GetNumStrings());
    EXPECT_STREQ("Hello", LocalizationTable::GetString(int32(hello)));
    EXPECT_STREQ("", LocalizationTable::GetString(int32(empty)));
    EXPECT_STREQ("Invalid UTF8 encoding", LocalizationTable::GetString(int32(bad)));
    EXPECT_STREQ("Gr\xC3\xBC\xC3\x9F" "e", LocalizationTable::GetFixedString(0));
    EXPECT_STREQ("INVALID STRING ID", LocalizationTable::GetFixedString(1));

    bool found = true;
    EXPECT_STREQ("INVALID STRING ID", LocalizationTable::GetString(-1, &found));
    EXPECT_FALSE(found);
    test::ScopedAssertRecorder asserts;
    EXPECT_STREQ("ERROR OUT OF TABLE RANGE", LocalizationTable::GetString(4, &found));
    EXPECT_FALSE(found);
    EXPECT_STREQ("ERROR OUT OF TABLE RANGE", LocalizationTable::GetFixedString(2)); // maps past the strings
    EXPECT_STREQ("ERROR OUT OF TABLE RANGE", LocalizationTable::GetFixedString(3));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("String id not found: 4."));
    EXPECT_TRUE(asserts.Contains("String id not found: 99."));
    EXPECT_TRUE(asserts.Contains("String fixedid id not found: 3."));
#endif
}

TEST_F(TableFixture, DamagedTablesAreRefusedAndTheBuiltInTextsStay)
{
    content::LocalsWriter w;
    w.SetFixed(16, int32_t(w.AddString("Start")));
    w.AddString("Second");
    const std::vector<uint8_t> good = w.Build();
    const size_t offsets = 12 + 4 * 17; // two string offsets follow the 17 fixed ids

    struct Case
    {
        const char* m_name;
        std::vector<uint8_t> m_bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 11)});
    {
        std::vector<uint8_t> b = good;
        PutWord(b, 8, 0x40000000u); // the offsets would wrap a 32-bit size
        cases.push_back({"huge string count", b});
    }
    {
        std::vector<uint8_t> b = good;
        PutWord(b, 4, 0xFFFFFFFFu);
        cases.push_back({"huge fixed-id count", b});
    }
    {
        std::vector<uint8_t> b = good;
        PutWord(b, offsets + 4, uint32_t(b.size()) + 100);
        cases.push_back({"offset past the end", b});
    }
    {
        std::vector<uint8_t> b = good;
        PutWord(b, offsets, 8);
        cases.push_back({"offset into the header", b});
    }
    {
        std::vector<uint8_t> b = good;
        b.pop_back(); // the last string loses its terminator
        cases.push_back({"unterminated last string", b});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        ASSERT_TRUE(LoadBytes(good));
        EXPECT_STREQ("Start", LocalizationTable::GetFixedString(16));
        EXPECT_FALSE(LoadBytes(c.m_bytes));
        EXPECT_FALSE(LocalizationTable::IsLoaded());
        EXPECT_STREQ("Play", LocalizationTable::GetFixedString(16)); // the built-in text
        EXPECT_STREQ("Velmora", LocalizationTable::GetFixedString(0));
    }
}

// Key names for pad buttons 0 ("A") and 3 ("Y"); nothing for the others.
class FakeInput : public ILocaleInput
{
public:
    bool IsKeyboardMouseActive() override { return m_keyboard; }
    bool HasInputSystem() override { return true; }
    const char* GetBoundControlName(int button) override
    {
        ++m_asked;
        return button == 0 ? "Space" : button == 3 ? "E" : nullptr;
    }
    bool m_keyboard = true;
    int m_asked = 0;
};

TEST_F(TableFixture, ButtonCharactersBecomeKeyNamesWhileKeyboardIsActive)
{
    content::LocalsWriter w;
    // U+E003 is pad button 0, U+E001 button 3, U+E00A button 9 (unbound).
    const uint32_t two = w.AddString("Press \xEE\x80\x83 or \xEE\x80\x81!");
    const uint32_t unbound = w.AddString("\xEE\x80\x8A");
    const uint32_t plain = w.AddString("Nothing to replace");
    ASSERT_TRUE(LoadBytes(w.Build()));
    FakeInput input;
    LocalizationTable::SetInput(&input);

    const char* converted = LocalizationTable::GetString(int32(two));
    EXPECT_STREQ("Press <font color=\"#65202D\">[Space]</font> or <font color=\"#65202D\">[E]</font>!", converted);
    EXPECT_EQ(2, input.m_asked);
    EXPECT_EQ(converted, LocalizationTable::GetString(int32(two))); // cached
    EXPECT_EQ(2, input.m_asked);
    EXPECT_STREQ("<font color=\"#65202D\">[?]</font>", LocalizationTable::GetString(int32(unbound)));
    const char* same = LocalizationTable::GetString(int32(plain));
    EXPECT_EQ(same, LocalizationTable::GetString(int32(plain))); // cached as itself

    // With a pad active the stored string comes back, button characters and all.
    input.m_keyboard = false;
    EXPECT_STREQ("Press \xEE\x80\x83 or \xEE\x80\x81!", LocalizationTable::GetString(int32(two)));
}
} // namespace
} // namespace kiv
