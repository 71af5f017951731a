// The localisation table "locals.bin": the file is taken over as the loader
// hands it (its bytes and a terminating 0), every string and fixed id is read
// with and without key-name substitution, and the table is dropped.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivLocale/LocalizationTable.h"
#include "kivSys/Alloc.h"

#include <cstring>

namespace
{
// Keyboard and mouse active: pad-button characters become key names.
class LocalsFuzzInput : public kiv::ILocaleInput
{
public:
    bool IsKeyboardMouseActive() override { return true; }
    bool HasInputSystem() override { return true; }
    const char* GetBoundControlName(int button) override { return button % 3 ? "Space" : nullptr; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    static LocalsFuzzInput s_input;
    uint8* copy = static_cast<uint8*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(size) + 1, LocalizationTable::GetMemTag()));
    if (!copy)
        return 0;
    std::memcpy(copy, data, size);
    copy[size] = 0;
    if (LocalizationTable::LoadFromBuffer(copy, uint32(size), "local\\locals.bin"))
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            LocalizationTable::SetInput(pass ? &s_input : nullptr);
            const uint32 strings = LocalizationTable::GetNumStrings();
            for (uint32 i = 0; i < strings && i < 4096; ++i)
                LocalizationTable::GetString(int32(i));
            LocalizationTable::GetString(-1);
            LocalizationTable::GetString(int32(strings));
            const uint32 fixed = LocalizationTable::GetNumFixedIds();
            for (uint32 i = 0; i <= fixed && i < 4096; ++i)
                LocalizationTable::GetFixedString(int32(i));
        }
        LocalizationTable::SetInput(nullptr);
    }
    LocalizationTable::Unload();
    return 0;
}
