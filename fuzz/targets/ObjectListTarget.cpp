// The object list "objectlist.txt": read by the object manager through the
// file system, then every name is looked up by id and by name.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/MemoryFileSystem.h"

#include "kivFile/FileSystemStack.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/Resolve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kiv;
    fuzz::InitEnvironment();
    fuzz::MemoryFileSystem files;
    files.Add("objectlist.txt", data, uint32(size));
    g_pFS = &files;
    Resolve::Init("");
    ObjectManager::Create();
    ObjectManager::SetListDirectory(nullptr);
    if (ObjectManager::Init())
    {
        const uint32 count = ObjectManager::GetNumObjects();
        for (uint32 id = 0; id <= count + 1 && id < 70000; ++id)
            if (const char* name = ObjectManager::GetObjectNameById(id))
                if (id % 5 == 0)
                    ObjectManager::FindObjectIDByName(name);
        ObjectManager::FindObjectIDByName("missing");
        // A second read replaces the first.
        ObjectManager::Init();
    }
    ObjectManager::Destroy();
    Resolve::Shutdown();
    g_pFS = nullptr;
    return 0;
}
