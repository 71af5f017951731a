// The symbol table file "symbol.ids": parsed into a manager of the target's
// own, loaded a second time as a content pack would be, then used.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivSys/Alloc.h"
#include "kivSys/SymbolManager.h"

namespace
{
void SymbolIdsVisit(kiv::uint16 id, const char* text, void* context)
{
    kiv::uint32* sum = static_cast<kiv::uint32*>(context);
    *sum += id + (text && text[0] ? kiv::uint8(text[0]) : 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    SymbolManager* manager = KIV_NEW(SymbolManager, kMemTagMisc);
    if (!manager)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    manager->LoadIdText("symbol.ids", text, uint32(size));
    const uint16 later = manager->GetSymbolID("runtime text", true);
    manager->AddRefSymbol(later);
    // A second table on top, as a content pack's is loaded: its ids may clash
    // with the first one's.
    manager->LoadIdText("pack.ids", text, uint32(size / 2));
    uint32 sum = 0;
    manager->ForEachSymbol(&SymbolIdsVisit, &sum);
    for (uint32 id = 0; id < manager->GetElementCount() && id < 4096; id += 7)
        manager->GetString(uint16(id));
    manager->ReleaseSymbol(later);
    KIV_DELETE(manager);
    return int(sum & 0);
}
