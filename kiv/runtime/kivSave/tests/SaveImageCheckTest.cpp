#include "SaveTestSupport.h"

#include "kivSys/SymbolManager.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace kiv;
using kiv::test::SaveInfoFixture;

namespace
{
class SaveImageCheckTest : public SaveInfoFixture
{
protected:
    // A valid image with one block of every kind whose payload the check reads.
    std::vector<uint8> MakeImage()
    {
        SavedLevelBlock* level = reinterpret_cast<SavedLevelBlock*>(m_info->AllocBlock(SAVED_ID_LEVEL, 16 + 32));
        level->unitId = 2;
        level->numBsps = 2;
        AddInstance(5, 2, 2, false);
        AddIntroInstance(6, 2, false);
        SavedBlock* sticky = m_info->AllocBlock(SAVED_ID_STICKY_INTS, 12 + 48);
        reinterpret_cast<uint32*>(sticky)[2] = 2;
        m_info->AllocBlock(SAVED_ID_STREAMLAYERDATA, 3088 + 60);
        reinterpret_cast<uint32*>(m_info->FindBlock(SAVED_ID_STREAMLAYERDATA))[3084 / 4] = 1;
        SavedUnitLoadStateBlock* uls =
            reinterpret_cast<SavedUnitLoadStateBlock*>(m_info->AllocBlock(SAVED_ID_UNITLOADSTATE, 16 + 136));
        uls->count = 1;
        std::strcpy(uls->Entries()[0].name, "a");
        SavedLightDataBlock* lights =
            reinterpret_cast<SavedLightDataBlock*>(m_info->AllocBlock(SAVED_ID_LIGHTDATA, 32));
        lights->count = 1;
        std::vector<uint8> image(SaveInfo::kImageBytes);
        std::memcpy(image.data(), m_info->GetImage(), image.size());
        return image;
    }
    static uint8* BlockOfKind(std::vector<uint8>& image, uint32 kind)
    {
        uint32 used;
        std::memcpy(&used, image.data() + SaveInfo::kUsedBytesOffset, 4);
        uint8* area = image.data() + SaveInfo::kBlockAreaOffset;
        for (uint32 at = 0; at < used;)
        {
            uint32 header;
            std::memcpy(&header, area + at, 4);
            if ((header & 0xFF) == kind)
                return area + at;
            at += (header >> 8) * 4;
        }
        return nullptr;
    }
    static void PutWord(uint8* p, uint32 offset, uint32 v) { std::memcpy(p + offset, &v, 4); }
};
} // namespace

TEST_F(SaveImageCheckTest, ValidImageLoads)
{
    std::vector<uint8> image = MakeImage();
    char reason[SaveInfo::kReasonBytes];
    EXPECT_TRUE(SaveInfo::CheckImage(image.data(), uint32(image.size()), reason, sizeof(reason))) << reason;
    SaveInfo* target = SaveInfo::Create();
    ASSERT_TRUE(target->LoadImage(image.data(), uint32(image.size())));
    EXPECT_EQ(0, std::memcmp(target->GetImage(), image.data(), image.size()));
    SaveInfo::Destroy(target);
}

TEST_F(SaveImageCheckTest, DamagedImagesAreRefusedAndTheTargetStaysUntouched)
{
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8>&)> damage;
    };
    const std::vector<Case> kCases = {
        {"short file", [](std::vector<uint8>& i) { i.resize(i.size() - 4); }},
        {"wrong guard", [](std::vector<uint8>& i) { PutWord(i.data(), SaveInfo::kGuardOffset, 0x12345678); }},
        {"pending deletions",
         [](std::vector<uint8>& i) { PutWord(i.data(), SaveInfo::kFirstDeletedOffset, SaveInfo::kBlockAreaOffset); }},
        {"used bytes past the area",
         [](std::vector<uint8>& i) { PutWord(i.data(), SaveInfo::kUsedBytesOffset, SaveInfo::kBlockAreaBytes + 4); }},
        {"used bytes not a multiple of 4",
         [](std::vector<uint8>& i) {
             uint32 u;
             std::memcpy(&u, i.data() + SaveInfo::kUsedBytesOffset, 4);
             PutWord(i.data(), SaveInfo::kUsedBytesOffset, u - 2);
         }},
        {"a block of size 0", [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_LEVEL), 0, SAVED_ID_LEVEL); }},
        {"a block past the used bytes",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_LIGHTDATA), 0, (4000u << 8) | SAVED_ID_LIGHTDATA); }},
        {"a deleted block",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_LEVEL), 0, (12u << 8) | SAVED_ID_DELETED); }},
        {"an unknown kind", [](std::vector<uint8>& i) { BlockOfKind(i, SAVED_ID_LEVEL)[0] = 20; }},
        {"a game-specific block not first",
         [](std::vector<uint8>& i) { BlockOfKind(i, SAVED_ID_GAME_SPECIFIC)[0] = SAVED_ID_MAP; }},
        {"a game-specific block shorter than the game writes",
         [](std::vector<uint8>& i) {
             uint8* g = BlockOfKind(i, SAVED_ID_GAME_SPECIFIC);
             // Split it into a shorter game block and a map block.
             PutWord(g, 0, ((GameSpecificBlock::kBytes - 16) / 4 << 8) | SAVED_ID_GAME_SPECIFIC);
             PutWord(g + GameSpecificBlock::kBytes - 16, 0, (16u / 4 << 8) | SAVED_ID_MAP);
         }},
        {"another save version",
         [](std::vector<uint8>& i) {
             uint8* g = BlockOfKind(i, SAVED_ID_GAME_SPECIFIC);
             g[GameSpecificBlock::kVersion] = 0x2B;
         }},
        {"level count past its block", [](std::vector<uint8>& i) { BlockOfKind(i, SAVED_ID_LEVEL)[12] = 3; }},
        {"instance sizes that wrap in 32 bits",
         [](std::vector<uint8>& i) {
             uint8* b = BlockOfKind(i, SAVED_ID_INSTANCE);
             PutWord(b, 8, 0xFFFFFFF0u);
             PutWord(b, 12, 0x20);
         }},
        {"intro instance with a stored flag of 2",
         [](std::vector<uint8>& i) { BlockOfKind(i, SAVED_ID_INSTANCE_WITH_INTRO)[28] = 2; }},
        {"sticky count whose size wraps",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_STICKY_INTS), 8, 0x0AAAAAAB); }},
        {"stream-layer queue of 257",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_STREAMLAYERDATA), 8, 257); }},
        {"stream-layer state count of 129",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_STREAMLAYERDATA), 3084, 129); }},
        {"unit load state with 17 entries",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_UNITLOADSTATE), 12, 17); }},
        {"unit name without its end",
         [](std::vector<uint8>& i) { std::memset(BlockOfKind(i, SAVED_ID_UNITLOADSTATE) + 21, 'x', 131); }},
        {"light data with a negative count",
         [](std::vector<uint8>& i) { PutWord(BlockOfKind(i, SAVED_ID_LIGHTDATA), 12, 0xFFFFFFFF); }},
        {"retro save with 17 items",
         [](std::vector<uint8>& i) { PutWord(i.data(), 0x5BC, 17); }},
        {"retro save with 257 stickies",
         [](std::vector<uint8>& i) { PutWord(i.data(), 0x1E40, 257); }},
        {"retro sticky naming an unknown symbol",
         [](std::vector<uint8>& i) {
             i[0x640 + 8] = 0xFE;
             i[0x640 + 9] = 0xFF;
         }},
    };
    SaveInfo* target = SaveInfo::Create();
    ASSERT_NE(nullptr, target);
    target->Clear();
    target->AllocBlock(SAVED_ID_MAP, 32);
    std::vector<uint8> before(SaveInfo::kImageBytes);
    std::memcpy(before.data(), target->GetImage(), before.size());
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8> image = MakeImage();
        c.damage(image);
        char reason[SaveInfo::kReasonBytes] = "";
        EXPECT_FALSE(SaveInfo::CheckImage(image.data(), uint32(image.size()), reason, sizeof(reason)));
        EXPECT_NE(0, reason[0]);
        EXPECT_FALSE(target->LoadImage(image.data(), uint32(image.size())));
        EXPECT_EQ(0, std::memcmp(target->GetImage(), before.data(), before.size()));
        // Start the next case from a fresh area.
        TearDown();
        SetUp();
    }
    SaveInfo::Destroy(target);
}

TEST_F(SaveImageCheckTest, RetroSymbolsKeepTheirReferencesThroughCopiesAndLoads)
{
    SymbolManager* sm = SymbolManager::AcquireInstance();
    const uint16 id = sm->GetSymbolID("retro_test_symbol", true);
    sm->AddRefSymbol(id); // the test's own reference
    {
        RetroSaveData::Sticky* s = m_info->RetroSaveAllocSticky();
        ASSERT_NE(nullptr, s);
        m_info->SetRetroStickySymbol(*s, id);
        EXPECT_EQ(2u, sm->GetSymbolRefCount(id));

        SaveInfo* copy = SaveInfo::Create();
        copy->CopyFrom(*m_info);
        EXPECT_EQ(3u, sm->GetSymbolRefCount(id));
        copy->CopyFrom(*m_info); // same symbols again: no change
        EXPECT_EQ(3u, sm->GetSymbolRefCount(id));

        // Regression: an image loaded from a file held its symbols without
        // references, and a later copy released references never taken.
        SaveInfo* loaded = SaveInfo::Create();
        ASSERT_TRUE(loaded->LoadImage(m_info->GetImage(), SaveInfo::kImageBytes));
        EXPECT_EQ(4u, sm->GetSymbolRefCount(id));
        loaded->CopyFrom(*copy);
        EXPECT_EQ(4u, sm->GetSymbolRefCount(id));
        SaveInfo::Destroy(loaded);
        SaveInfo::Destroy(copy);
        EXPECT_EQ(2u, sm->GetSymbolRefCount(id));
        m_info->Clear();
        EXPECT_EQ(1u, sm->GetSymbolRefCount(id));
    }
    sm->ReleaseSymbol(id);
    SymbolManager::ReleaseInstance();
}

TEST_F(SaveImageCheckTest, RetroRecordOperations)
{
    m_info->RetroSaveAddXP(10, 2);
    m_info->RetroSaveAddXP(5, 2);
    EXPECT_EQ(15, m_info->m_retro.experience);
    EXPECT_TRUE(m_info->RetroSaveAddItem(0xAA, 3));
    EXPECT_TRUE(m_info->RetroSaveAddItem(0xAA, 4));
    EXPECT_EQ(1u, m_info->m_retro.itemCount);
    EXPECT_EQ(7, m_info->m_retro.items[0].amount);
    for (uint32 k = 1; k < RetroSaveData::kMaxItems; ++k)
        EXPECT_TRUE(m_info->RetroSaveAddItem(0x100 + k, 1));
    EXPECT_FALSE(m_info->RetroSaveAddItem(0xBEEF, 1));
    EXPECT_EQ(16u, m_info->m_retro.itemCount);
    for (uint32 k = 0; k < RetroSaveData::kMaxStickies; ++k)
        ASSERT_NE(nullptr, m_info->RetroSaveAllocSticky());
    kiv::test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, m_info->RetroSaveAllocSticky());
    EXPECT_ASSERTED(asserts, "Too many RetroSave stickies!");
}
