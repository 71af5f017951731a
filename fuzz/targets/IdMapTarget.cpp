// Id maps (".ids" text): the file is loaded through the file system, then
// every kind of look-up runs over the ids it could name.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/IdMap.h"

namespace
{
bool IdMapFuzzLinked()
{
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    fuzz::MemoryFileSystem files;
    files.Add("dtpdata.ids", data, uint32(size));
    g_pFS = &files;

    IdMap map;
    map.Load("dtpdata.ids");
    char text[IdMap::kMaxLinkShortText + 8];
    const uint32 probes = map.GetMaxId() < 300 ? map.GetMaxId() + 2 : 300;
    for (uint32 id = 0; id < probes; ++id)
    {
        const bool link = (id & 1) != 0;
        IdMap::SetToolLinkQuery(link ? &IdMapFuzzLinked : nullptr);
        map.GetText(text, sizeof(text), id, link);
        map.GetShortText(text, 7, id, link);
        if (map.HasName(id) && (id & 7) == 0)
        {
            map.GetText(text, sizeof(text), id, false);
            map.FindId(text);
        }
    }
    map.GetText(text, sizeof(text), 0xFFFFFFFFu, true);
    map.FindId("missing name");
    map.GetTotalSize();
    IdMap::SetToolLinkQuery(nullptr);
    map.Free();
    g_pFS = nullptr;
    return 0;
}
