#pragma once
// Fixture for script packages loaded as resources: the loose-file resource
// stack of the resource module's tests, a script manager with a test native
// type, and the script section installed. Packages are built with the content
// writer; their symbols come from one allocator shared by every test of the
// program (ids from 40000 up), loaded into the symbol table before each load.

#include "contentwriter/ScriptPackageBuilder.h"
#include "contentwriter/SymbolAllocator.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/Package.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptSection.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/SymbolManager.h"
#include "testsupport/ResolveFixture.h"

#include <functional>

namespace kiv
{
namespace test
{
// The native counterpart of "PkgTest/PkgBase": binds "Ping" by its index.
class PkgBaseNative : public NativeScriptType
{
public:
    PkgBaseNative() : NativeScriptType("PkgTest", "PkgBase") {}
    static void Ping(GCObject*, int32, uint32*, void*) {}

    bool BindNatives(ScriptType* type) override
    {
        NativeScriptType::BindNatives(type);
        ++m_binds;
        const ScriptArray<Function>& functions = type->GetFunctions();
        for (uint32 i = 0; i < functions.Size(); ++i)
            if (functions[i].IsNative())
                BindNative(int32(i), &PkgBaseNative::Ping);
        return GetBindResult() && !m_refuse;
    }
    int m_binds = 0;
    bool m_refuse = false;
};

class ScriptPackageFixture : public ResolveFixture
{
public:
    void SetUp() override
    {
        ResolveFixture::SetUp();
        ASSERT_NE(nullptr, ScriptManager::Create());
        m_native = KIV_NEW(PkgBaseNative, kMemTagMisc);
        ScriptManager::Get()->RegisterNativeType(m_native); // the manager owns it
        ASSERT_TRUE(ScriptSection::Install());
    }
    void TearDown() override
    {
        for (ResolveObject*& object : m_loaded)
            Resolve::ReleaseHandle(object);
        m_loaded.clear();
        Drain();
        EXPECT_EQ(0u, ScriptManager::Get()->GetNumPackages());
        ScriptManager::Delete();
        PackageBinaryLoader::Shutdown();
        ResolveFixture::TearDown();
    }

    static content::SymbolAllocator& Symbols()
    {
        static content::SymbolAllocator s_symbols(40000);
        return s_symbols;
    }
    // Gives the engine's symbol table every id the allocator handed out.
    static void LoadSymbols()
    {
        static bool s_acquired = false;
        if (!s_acquired)
            SymbolManager::AcquireInstance();
        s_acquired = true;
        const std::string text = Symbols().BuildIdFile();
        SymbolManager::s_instance->LoadIdText("symbol.ids", text.c_str(), uint32(text.size()));
    }

    static content::ScriptPrototypeDesc Proto(const char* name, uint8_t callType = 0)
    {
        content::ScriptPrototypeDesc p;
        p.m_name = name;
        p.m_callType = callType;
        return p;
    }
    // "PkgTest/PkgBase" (id 9100): a member, a native function, two code
    // bodies, a state and a start-list entry. "PkgTest/PkgDerived" (9101)
    // derives from it, overrides Tick and adds a state.
    static content::ScriptTypeDesc BaseDesc()
    {
        using namespace content;
        ScriptTypeDesc d;
        d.m_package = "PkgTest";
        d.m_name = "PkgBase";
        d.m_resourceId = 9100;
        d.m_members.push_back({"health", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
        d.m_prototypes.push_back(Proto("Ping"));
        d.m_prototypes.push_back(Proto("IdleBody"));
        d.m_prototypes.push_back(Proto("Tick"));
        d.m_states.push_back({"Idle", "IdleBody"});
        d.m_startList.push_back({"PkgBase", 8});
        d.m_functions.push_back(ScriptFunctionDesc::Native("Ping"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("IdleBody", "NOP 1\nRET\n"));
        d.m_functions.push_back(ScriptFunctionDesc::Code(
            "Tick", "MOVEU PkgBase\nCALLU builtin 7 0\nISTYPE PkgBase\nPUSH 0x2001\nRET\n"));
        return d;
    }
    static content::ScriptTypeDesc DerivedDesc()
    {
        using namespace content;
        ScriptTypeDesc d;
        d.m_package = "PkgTest";
        d.m_name = "PkgDerived";
        d.m_base = "PkgBase";
        d.m_resourceId = 9101;
        d.m_prototypes.push_back(Proto("RunBody"));
        d.m_states.push_back({"Run", "RunBody"});
        d.m_functions.push_back(ScriptFunctionDesc::Code("RunBody", "CALLS Ping\nRET\n"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("Tick", "MOVEAU 4, PkgDerived\nRET\n"));
        return d;
    }

    // Builds `types`, lets `mutate` damage the records (fix-ups included),
    // writes them as one DRM named `name`, loads it and waits for it.
    ResolveObject* LoadPackage(const std::string& name, const std::vector<content::ScriptTypeDesc>& types,
                               const std::function<void(std::vector<content::ScriptPackageBuilder::Record>&)>& mutate =
                                   nullptr,
                               bool forceUpdate = false)
    {
        using namespace content;
        ScriptPackageBuilder builder(Symbols());
        for (const ScriptTypeDesc& t : types)
            builder.AddType(t);
        EXPECT_TRUE(builder.Build()) << builder.GetError();
        std::vector<ScriptPackageBuilder::Record> records = builder.GetRecords();
        if (mutate)
            mutate(records);
        DrmBuilder drm;
        for (const ScriptPackageBuilder::Record& r : records)
        {
            DrmSectionDesc desc;
            desc.type = ScriptPackageBuilder::kSectionType;
            desc.id = r.m_resourceId;
            desc.version = r.m_sectionVersion;
            drm.AddSection(ScriptPackageBuilder::SectionName(r.m_type), desc, r.m_data);
        }
        for (const ScriptPackageBuilder::Record& r : records)
        {
            const std::string section = ScriptPackageBuilder::SectionName(r.m_type);
            for (const ScriptPackageBuilder::Fixup& f : r.m_fixups)
            {
                if (f.m_kind == ScriptPackageBuilder::Fixup::kInternal)
                    drm.AddPointer(section, f.m_at, section, f.m_target);
                else if (f.m_kind == ScriptPackageBuilder::Fixup::kExternal)
                    drm.AddPointer(section, f.m_at, ScriptPackageBuilder::SectionName(f.m_targetType), f.m_target);
                else
                    drm.AddResourcePointer(section, f.m_at, ScriptPackageBuilder::kSectionType, f.m_target);
            }
        }
        LoadSymbols();
        const std::string path = Write(name, drm);
        ResolveObject* object =
            Resolve::Load(path.c_str(), Resolve::DefaultCallback, nullptr, nullptr, nullptr, nullptr, nullptr,
                          forceUpdate);
        m_loaded.push_back(object);
        EXPECT_TRUE(PumpUntilLoaded(object));
        return object;
    }

    static ScriptType* FindType(const char* package, const char* name)
    {
        return ScriptManager::Get()->FindType(Symbol(package, true),
                                              Symbol(content::SymbolAllocator::Lower(name).c_str(), true));
    }

    PkgBaseNative* m_native = nullptr;
    std::vector<ResolveObject*> m_loaded;
};

// Little-endian word access to a record's bytes.
inline uint32 Word(const content::Bytes& b, uint32 at)
{
    return uint32(b[at]) | uint32(b[at + 1]) << 8 | uint32(b[at + 2]) << 16 | uint32(b[at + 3]) << 24;
}
inline void PutWord(content::Bytes& b, uint32 at, uint32 v)
{
    for (uint32 i = 0; i < 4; ++i)
        b[at + i] = uint8(v >> (8 * i));
}
} // namespace test
} // namespace kiv
