// Save games: the persisted image of a save file (the input is its first
// part; the rest reads as zeros and the closing guard is in place) is checked
// whole, taken into a save info when it passes, and its blocks walked,
// compacted and added to.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivSave/SaveInfo.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/SymbolManager.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    static SaveInfo* s_info = [] {
        SymbolManager::AcquireInstance();
        return SaveInfo::Create();
    }();
    static std::vector<uint8> s_image(SaveInfo::kImageBytes);
    std::memset(s_image.data(), 0, s_image.size());
    std::memcpy(s_image.data(), data, size < s_image.size() ? size : s_image.size());
    const uint32 guard = SaveInfo::kGuard;
    std::memcpy(s_image.data() + SaveInfo::kGuardOffset, &guard, 4);

    char reason[SaveInfo::kReasonBytes];
    SaveInfo::CheckImage(s_image.data(), uint32(s_image.size()), reason, sizeof(reason));
    s_info->Clear();
    if (s_info->LoadImage(s_image.data(), uint32(s_image.size())))
    {
        uint32 blocks = 0;
        for (SavedBlock* b = s_info->First(); b && blocks < 100000; b = s_info->Next(b))
            ++blocks;
        s_info->CompactDeletedBlocks(0);
        s_info->PurgeBlock();
        s_info->AllocBlock(3, 64);
        s_info->IsImageValid(reason, sizeof(reason));
    }
    s_info->Clear();
    return 0;
}
