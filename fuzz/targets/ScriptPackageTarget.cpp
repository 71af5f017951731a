// Script packages: "unit.drm" holds script sections and "symbol.ids" the
// symbol table their records name. The file is loaded through the real
// loader with the script section installed (records checked, types filed and
// linked), an object of every linked type is created (members built from
// their initialiser data), the script machine and the collector run a few
// frames, and everything is collected and unloaded again.
//
// The objects are not started: the interpreter takes the operands its code
// pushes as addresses of the kinds the instructions name (the compiler's
// stack discipline is trusted, only the stack depth is checked), so byte code
// a fuzzer writes can point anywhere by design. Loading, linking and building
// values are what a damaged package must never get wrong.
#include "fuzzsupport/FuzzEnvironment.h"
#include "fuzzsupport/FuzzFiles.h"
#include "fuzzsupport/MemoryFileSystem.h"
#include "fuzzsupport/ResolvePump.h"

#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/Package.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptSection.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/SymbolManager.h"

#include <vector>

namespace
{
using namespace kiv;

// The native side of "FuzzPkg/FuzzBase": every native function is a no-op.
class ScriptFuzzNative : public NativeScriptType
{
public:
    ScriptFuzzNative() : NativeScriptType("FuzzPkg", "FuzzBase") {}
    static void Nothing(GCObject*, int32, uint32*, void*) {}
    bool BindNatives(ScriptType* type) override
    {
        NativeScriptType::BindNatives(type);
        const ScriptArray<Function>& functions = type->GetFunctions();
        for (uint32 i = 0; i < functions.Size(); ++i)
            if (functions[i].IsNative())
                BindNative(int32(i), &ScriptFuzzNative::Nothing);
        return GetBindResult();
    }
};

void ScriptFuzzFrame(float dt)
{
    ScriptManager::Get()->Update(dt);
    GarbageCollectorPtr()->UpdateFrame(false);
    ScriptManager::Get()->DestroyPendingObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    const uint32 hash = fuzz::InputHash(data, size);
    const fuzz::FuzzFiles input(data, size);
    fuzz::MemoryFileSystem files;
    files.SetChunkSize(256u << (hash % 10));
    files.AddAll(input);
    g_pFS = &files;

    // A symbol table of this input's own.
    SymbolManager* shared = SymbolManager::s_instance;
    SymbolManager::s_instance = nullptr;
    SymbolManager::AcquireInstance();
    if (const fuzz::FuzzFile* ids = input.Find("symbol.ids"))
        SymbolManager::s_instance->LoadIdText("symbol.ids", reinterpret_cast<const char*>(ids->m_data), ids->m_size);

    Resolve::Init("");
    ScriptManager::Create();
    ScriptManager::Get()->RegisterNativeType(KIV_NEW(ScriptFuzzNative, kMemTagMisc));
    ScriptSection::Install();
    GarbageCollector::Init();

    ResolveObject* object = Resolve::Load("unit.drm");
    fuzz::PumpLoad(object, 0);

    // One object of every linked type that scripts may create, held by a root.
    ScriptManager* manager = ScriptManager::Get();
    std::vector<ScriptType*> types;
    std::vector<GCRoot<ScriptObject>> roots;
    for (uint32 p = 0; p < manager->GetNumPackages(); ++p)
    {
        Package* package = manager->GetPackageAt(p);
        for (uint32 t = 0; t < package->GetNumTypes(); ++t)
            types.push_back(package->GetTypeAt(t));
    }
    for (ScriptType* type : types)
    {
        if (!type->IsValid() || type->IsConcrete())
            continue;
        if (ScriptObject* created = type->CreateObject(nullptr))
            roots.emplace_back(created);
    }
    for (uint32 frame = 0; frame < 6; ++frame)
        ScriptFuzzFrame(0.4f);

    // Shut-down order of the game: roots and threads, a full collection, then the files.
    for (GCRoot<ScriptObject>& root : roots)
        if (root.Get())
            root->RequestDestroy();
    ScriptFuzzFrame(0.4f);
    roots.clear();
    manager->StopAllThreads();
    GarbageCollectorPtr()->CollectUntilStable();
    ScriptExec::FlushDeferredReleases();
    GarbageCollectorPtr()->CollectUntilStable();
    fuzz::ReleaseAndDrain(object);
    GarbageCollector::Shutdown();
    ScriptExec::ShutdownRunStack();
    ScriptManager::Delete();
    PackageBinaryLoader::Shutdown();
    Resolve::Shutdown();
    g_pFS = nullptr;

    // The listed symbols keep their table entries for good; this input's
    // table goes with it.
    SymbolManager::ReleaseInstance();
    if (SymbolManager* mine = SymbolManager::s_instance)
        mine->Release();
    SymbolManager::s_instance = shared;
    return 0;
}
