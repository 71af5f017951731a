#include "GameSymbols.h"

#include "kivSys/SymbolManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
TEST(GameSymbolsTest, RegistrationTakesOneReferenceEach)
{
    // A name listed in the id file keeps its id.
    kiv::SymbolManager* mgr = kiv::SymbolManager::AcquireInstance();
    const char idText[] = "500,1\r\n500,npc_pinned\r\n";
    mgr->LoadIdText("symbol.ids", idText, kiv::uint32(std::strlen(idText)));
    ASSERT_EQ(500, mgr->GetSymbolID("npc_pinned", true));

    kiv::uint16 before[kNumGameSymbols];
    for (int i = 0; i < kNumGameSymbols; ++i)
    {
        const kiv::uint16 id = mgr->GetSymbolID(GetGameSymbolName(i), true);
        before[i] = mgr->GetSymbolRefCount(id);
    }
    MAIN_RegisterGameSymbols();
    std::set<kiv::uint16> ids;
    for (int i = 0; i < kNumGameSymbols; ++i)
    {
        SCOPED_TRACE(GetGameSymbolName(i));
        const kiv::Symbol& s = GetGameSymbol(i);
        ASSERT_NE(0, s.GetID());
        EXPECT_STREQ(GetGameSymbolName(i), s.c_str());
        EXPECT_EQ(before[i] + 1, mgr->GetSymbolRefCount(s.GetID()));
        ids.insert(s.GetID());
    }
    EXPECT_EQ(size_t(kNumGameSymbols), ids.size());
    EXPECT_EQ(500, g_sym_npc_pinned.GetID());
    // A second registration changes no count.
    MAIN_RegisterGameSymbols();
    for (int i = 0; i < kNumGameSymbols; ++i)
        EXPECT_EQ(before[i] + 1, mgr->GetSymbolRefCount(GetGameSymbol(i).GetID()));
    kiv::SymbolManager::ReleaseInstance();
}
} // namespace
