#pragma once
// A save info for each test, with the game-specific block in front as the
// save sequence lays it out, and helpers that write blocks of every kind.

#include "kivSave/SaveInfo.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Assertions are compiled out of the shipping build: only the development
// build can see them reported.
#define EXPECT_ASSERTED(recorder, text)                                         \
    do                                                                          \
    {                                                                           \
        if (KIV_DEVELOPMENT)                                                    \
        {                                                                       \
            EXPECT_TRUE((recorder).Contains(text)) << "no assertion: " << text; \
        }                                                                       \
    } while (0)
#define KIV_DEV_COUNT(n) (KIV_DEVELOPMENT ? (n) : 0u)

namespace kiv
{
namespace test
{
class SaveInfoFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_info = SaveInfo::Create();
        ASSERT_NE(nullptr, m_info);
        m_info->Clear();
        SavedBlock* g = m_info->AllocBlock(SAVED_ID_GAME_SPECIFIC, GameSpecificBlock::kBytes);
        ASSERT_NE(nullptr, g);
        const uint16 version = GameSpecificBlock::kSaveVersion;
        std::memcpy(reinterpret_cast<uint8*>(g) + GameSpecificBlock::kVersion, &version, 2);
    }
    void TearDown() override
    {
        SaveInfo::Destroy(m_info);
        SaveInfo::SetListener(nullptr);
        SaveInfo::SetClock(nullptr);
    }

    // A block of `bytes` whose payload after word 4 is filled with `fill`.
    SavedBlock* Add(uint32 kind, uint32 bytes, uint8 fill = 0x5A)
    {
        SavedBlock* b = m_info->AllocBlock(kind, bytes);
        if (b && bytes > 8)
            std::memset(reinterpret_cast<uint8*>(b) + 8, fill, bytes - 8);
        return b;
    }
    SavedInstanceBlock* AddInstance(uint32 id, uint32 unit, uint32 home, bool purgeable)
    {
        SavedInstanceBlock* b = reinterpret_cast<SavedInstanceBlock*>(m_info->AllocBlock(SAVED_ID_INSTANCE, 60));
        if (b)
        {
            b->introUniqueId = id;
            b->currentUnit = unit;
            b->homeUnit = home;
            b->purgeable = purgeable ? 1 : 0;
        }
        return b;
    }
    SavedIntroInstanceBlock* AddIntroInstance(uint32 id, uint32 unit, bool purgeable)
    {
        SavedIntroInstanceBlock* b =
            reinterpret_cast<SavedIntroInstanceBlock*>(m_info->AllocBlock(SAVED_ID_INSTANCE_WITH_INTRO, 32));
        if (b)
        {
            b->introUniqueId = id;
            b->homeUnit = unit;
            b->purgeable = purgeable ? 1 : 0;
        }
        return b;
    }
    // The kinds of the live blocks in area order.
    std::vector<uint32> Kinds() const
    {
        std::vector<uint32> out;
        for (const SavedBlock* b = m_info->First(); b; b = m_info->Next(b))
            out.push_back(b->GetKind());
        return out;
    }
    uint32 Offset(const void* block) const
    {
        return uint32(static_cast<const uint8*>(block) - m_info->GetBlockArea());
    }
    uint32 CountHoles() const
    {
        uint32 n = 0;
        for (const SavedBlock* b = m_info->First(); b; b = m_info->Next(b))
            n += b->GetKind() == SAVED_ID_DELETED;
        return n;
    }

    SaveInfo* m_info = nullptr;
};
} // namespace test
} // namespace kiv
