// The script interpreter beside a stock Lua 5.4 interpreter, on the same
// three workloads: an integer loop of 10 M iterations, recursive fib(27) and
// 1 M calls of a native function. Goal: engine time / Lua time <= 1 on all
// three. Each engine benchmark reports "vs_lua": its time over the time of
// the same workload in Lua, measured alongside it.
//
// The script side is a real package: the type is built with the content
// writer, written as a DRM, loaded through the loose-file resource stack,
// bound to a native type and linked, then called with CallFunction.

#include "contentwriter/DrmBuilder.h"
#include "contentwriter/ScriptPackageBuilder.h"
#include "contentwriter/SymbolAllocator.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivResource/Resolve.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptSection.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/SymbolManager.h"
#include "platform/Clock.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdio.h>
#include <string>

namespace
{
using namespace kiv;

const int32 kLoopCount = 10000000;
const int32 kFibArg = 27;
const int32 kNativeCalls = 1000000;

// The C++ side of the native-call workload: both languages call it.
uint32 g_tally = 0;

// ---------------------------------------------------------------- engine

class BenchNative : public NativeScriptType
{
public:
    BenchNative() : NativeScriptType("Bench", "Runner") {}
    // Tally(x: int): adds x to the C++ counter.
    static void Tally(GCObject*, int32, uint32* args, void*) { g_tally += args[0]; }

    bool BindNatives(ScriptType* type) override
    {
        NativeScriptType::BindNatives(type);
        const ScriptArray<Function>& functions = type->GetFunctions();
        for (uint32 i = 0; i < functions.Size(); ++i)
            if (functions[i].IsNative())
                BindNative(int32(i), &BenchNative::Tally);
        return GetBindResult();
    }
};

content::ScriptVariableDesc Int(const char* name, uint16 offset)
{
    content::ScriptVariableDesc v;
    v.m_name = name;
    v.m_type = content::ScriptDataTypeDesc::Basic(content::ScriptDataTypeDesc::INT);
    v.m_offset = offset;
    return v;
}

// Frame layout of every function: offset 0 the result address, then the
// argument at 4, then locals.
content::ScriptPrototypeDesc IntFunction(const char* name, bool returns = true)
{
    content::ScriptPrototypeDesc p;
    p.m_name = name;
    p.m_arguments.push_back(Int("n", 4));
    if (returns)
        p.m_returnType = content::ScriptDataTypeDesc::Basic(content::ScriptDataTypeDesc::INT);
    return p;
}

content::ScriptFunctionDesc Body(const char* name, const char* source, uint16 frame,
                                 std::vector<content::ScriptVariableDesc> locals)
{
    content::ScriptFunctionDesc f = content::ScriptFunctionDesc::Code(name, source);
    f.m_frameSize = frame;
    f.m_stackSize = 8;
    f.m_locals = std::move(locals);
    return f;
}

// Loop(n): sum of 0..n-1 (wrapping).
const char* kLoopSource = "loop:   PUSHL32 i\n"
                          "        PUSHL32 n\n"
                          "        LTI\n"
                          "        JMPF done\n"
                          "        PUSHLA sum\n"
                          "        PUSHL32 sum\n"
                          "        PUSHL32 i\n"
                          "        ADDI\n"
                          "        MOVE32\n"
                          "        PUSHLA i\n"
                          "        PUSHL32 i\n"
                          "        PUSHI 1\n"
                          "        ADDI\n"
                          "        MOVE32\n"
                          "        JMP loop\n"
                          "done:   PUSHL32 0\n"
                          "        PUSHL32 sum\n"
                          "        MOVE32\n"
                          "        RET\n";

// Fib(n): n < 2 ? n : Fib(n-1) + Fib(n-2).
const char* kFibSource = "        PUSHL32 n\n"
                         "        PUSHI 2\n"
                         "        LTI\n"
                         "        JMPF rec\n"
                         "        PUSHL32 0\n"
                         "        PUSHL32 n\n"
                         "        MOVE32\n"
                         "        RET\n"
                         "rec:    PUSHLA a\n"
                         "        PUSHL32 n\n"
                         "        PUSHI 1\n"
                         "        SUBI\n"
                         "        CALLS Fib\n"
                         "        PUSHLA b\n"
                         "        PUSHL32 n\n"
                         "        PUSHI 2\n"
                         "        SUBI\n"
                         "        CALLS Fib\n"
                         "        PUSHL32 0\n"
                         "        PUSHL32 a\n"
                         "        PUSHL32 b\n"
                         "        ADDI\n"
                         "        MOVE32\n"
                         "        RET\n";

// Natives(n): Tally(i) for i in 0..n-1.
const char* kNativesSource = "loop:   PUSHL32 i\n"
                             "        PUSHL32 n\n"
                             "        LTI\n"
                             "        JMPF done\n"
                             "        PUSHL32 i\n"
                             "        CALLS Tally\n"
                             "        PUSHLA i\n"
                             "        PUSHL32 i\n"
                             "        PUSHI 1\n"
                             "        ADDI\n"
                             "        MOVE32\n"
                             "        JMP loop\n"
                             "done:   PUSHL32 0\n"
                             "        PUSHL32 i\n"
                             "        MOVE32\n"
                             "        RET\n";

// Owns the file system, the resource loader, the script manager and one
// loaded package for the whole program.
class Engine
{
public:
    bool Start()
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path() / "luabench_XXXXXX").string();
        if (!::mkdtemp(&pattern[0]))
            return false;
        m_dir = pattern;
        FileOptions::UseThreadedFileSystem().Set(true);
        InitFileSystem();
        if (!MountArchives(false))
            return false;
        InitUpperFileSystem();
        Resolve::Init((m_dir + "/").c_str());
        GarbageCollector::Init();
        if (!ScriptManager::Create())
            return false;
        ScriptManager::Get()->RegisterNativeType(KIV_NEW(BenchNative, kMemTagMisc)); // the manager owns it
        if (!ScriptSection::Install())
            return false;
        if (!Load())
            return false;
        m_type = ScriptSection::FindScriptById(kTypeId);
        if (!m_type || !m_type->IsValid())
            return false;
        m_object.Set(m_type->CreateObject(nullptr));
        m_loop = m_type->FindFunction(Symbol("loop", true));
        m_fib = m_type->FindFunction(Symbol("fib", true));
        m_natives = m_type->FindFunction(Symbol("natives", true));
        return m_object.Get() && m_loop && m_fib && m_natives;
    }

    void Stop()
    {
        m_object.Set(nullptr);
        GarbageCollectorPtr()->CollectUntilStable();
        ScriptExec::FlushDeferredReleases();
        if (m_file)
            Resolve::ReleaseHandle(m_file);
        m_file = nullptr;
        Pump([] { return !g_pFS->IsBusy(); });
        g_pFS->Synchronize();
        ScriptManager::Delete();
        PackageBinaryLoader::Shutdown();
        GarbageCollectorPtr()->CollectUntilStable();
        GarbageCollector::Shutdown();
        ScriptExec::ShutdownRunStack();
        Resolve::Shutdown();
        ShutdownFileSystem();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    int32 Call(const Function* function, int32 n)
    {
        uint32 arg = uint32(n);
        int32 result = 0;
        m_object->CallFunction(function, 1, &arg, &result);
        return result;
    }

    const Function* m_loop = nullptr;
    const Function* m_fib = nullptr;
    const Function* m_natives = nullptr;

private:
    static constexpr uint32 kTypeId = 9900;

    template <class F>
    static bool Pump(F done)
    {
        const uint64 start = platform::ReadPerformanceCounter();
        const uint64 limit = platform::GetPerformanceFrequency() * 20;
        while (!done())
        {
            g_pFS->Update();
            if (platform::ReadPerformanceCounter() - start > limit)
                return false;
            platform::SleepMilliseconds(0);
        }
        return true;
    }

    bool Load()
    {
        using namespace content;
        SymbolAllocator symbols(40000);
        ScriptTypeDesc d;
        d.m_package = "Bench";
        d.m_name = "Runner";
        d.m_resourceId = kTypeId;
        d.m_prototypes.push_back(IntFunction("Loop"));
        d.m_prototypes.push_back(IntFunction("Fib"));
        d.m_prototypes.push_back(IntFunction("Natives"));
        d.m_prototypes.push_back(IntFunction("Tally", false));
        d.m_functions.push_back(Body("Loop", kLoopSource, 16, {Int("i", 8), Int("sum", 12)}));
        d.m_functions.push_back(Body("Fib", kFibSource, 16, {Int("a", 8), Int("b", 12)}));
        d.m_functions.push_back(Body("Natives", kNativesSource, 12, {Int("i", 8)}));
        d.m_functions.push_back(ScriptFunctionDesc::Native("Tally"));
        ScriptPackageBuilder builder(symbols);
        builder.AddType(d);
        if (!builder.Build())
        {
            fprintf(stderr, "script build failed: %s\n", builder.GetError().c_str());
            return false;
        }
        DrmBuilder drm;
        for (const ScriptPackageBuilder::Record& r : builder.GetRecords())
        {
            DrmSectionDesc desc;
            desc.type = ScriptPackageBuilder::kSectionType;
            desc.id = r.m_resourceId;
            desc.version = r.m_sectionVersion;
            drm.AddSection(ScriptPackageBuilder::SectionName(r.m_type), desc, r.m_data);
        }
        for (const ScriptPackageBuilder::Record& r : builder.GetRecords())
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
        SymbolManager::AcquireInstance();
        const std::string ids = symbols.BuildIdFile();
        SymbolManager::s_instance->LoadIdText("symbol.ids", ids.c_str(), uint32(ids.size()));

        const content::Bytes data = drm.Build();
        if (data.empty())
        {
            fprintf(stderr, "DRM build failed: %s\n", drm.GetError().c_str());
            return false;
        }
        const std::string path = m_dir + "/bench.drm";
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        }
        m_file = Resolve::Load(path.c_str(), Resolve::DefaultCallback, nullptr, nullptr, nullptr, nullptr, nullptr,
                               false);
        return m_file && Pump([this] { return Resolve::IsFullyLoaded(m_file); });
    }

    std::string m_dir;
    ResolveObject* m_file = nullptr;
    ScriptType* m_type = nullptr;
    GCRoot<ScriptObject> m_object;
};

Engine* g_engine = nullptr;

// ---------------------------------------------------------------- Lua

const char* kLuaSource = "function loop(n)\n"
                         "  local sum = 0\n"
                         "  for i = 0, n - 1 do sum = sum + i end\n"
                         "  return sum\n"
                         "end\n"
                         "function fib(n)\n"
                         "  if n < 2 then return n end\n"
                         "  return fib(n - 1) + fib(n - 2)\n"
                         "end\n"
                         "function natives(n)\n"
                         "  local tally = tally\n"
                         "  for i = 0, n - 1 do tally(i) end\n"
                         "  return n\n"
                         "end\n";

int LuaTally(lua_State* L)
{
    g_tally += uint32(luaL_checkinteger(L, 1));
    return 0;
}

lua_State* g_lua = nullptr;

int64_t LuaCall(const char* name, int64_t n)
{
    lua_getglobal(g_lua, name);
    lua_pushinteger(g_lua, lua_Integer(n));
    if (lua_pcall(g_lua, 1, 1, 0) != LUA_OK)
    {
        fprintf(stderr, "lua: %s\n", lua_tostring(g_lua, -1));
        lua_pop(g_lua, 1);
        return -1;
    }
    const int64_t r = int64_t(lua_tointeger(g_lua, -1));
    lua_pop(g_lua, 1);
    return r;
}

// ---------------------------------------------------------------- workloads

struct Workload
{
    const char* m_lua;
    int32 m_arg;
    const Function* Engine::*m_function;
};

Workload g_workloads[] = {
    {"loop", kLoopCount, &Engine::m_loop},
    {"fib", kFibArg, &Engine::m_fib},
    {"natives", kNativeCalls, &Engine::m_natives},
};

// Each timed engine call is followed by an untimed Lua call of the same
// workload, so both sides see the same machine load and "vs_lua" stays
// meaningful on a busy machine.
void BM_Engine(benchmark::State& state, Workload* w)
{
    const Function* function = g_engine->*(w->m_function);
    double engineTotal = 0.0;
    double luaTotal = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(g_engine->Call(function, w->m_arg));
        const auto end = std::chrono::steady_clock::now();
        engineTotal += std::chrono::duration<double>(end - start).count();
        state.PauseTiming();
        const auto luaStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(LuaCall(w->m_lua, w->m_arg));
        luaTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - luaStart).count();
        state.ResumeTiming();
    }
    state.counters["vs_lua"] = luaTotal > 0.0 ? engineTotal / luaTotal : 0.0;
}

void BM_Lua(benchmark::State& state, Workload* w)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LuaCall(w->m_lua, w->m_arg));
}

// Both sides compute the same results (the script's sums wrap at 32 bits).
bool CheckResults()
{
    uint32 sum = 0;
    for (int32 i = 0; i < kLoopCount; ++i)
        sum += uint32(i);
    const int32 fib = 196418;
    struct Check
    {
        const char* what;
        int64_t got;
        int64_t want;
    } checks[] = {
        {"engine loop", g_engine->Call(g_engine->m_loop, kLoopCount), int32(sum)},
        {"engine fib", g_engine->Call(g_engine->m_fib, kFibArg), fib},
        {"engine natives", g_engine->Call(g_engine->m_natives, kNativeCalls), kNativeCalls},
        {"lua loop", LuaCall("loop", kLoopCount), int64_t(kLoopCount) * (kLoopCount - 1) / 2},
        {"lua fib", LuaCall("fib", kFibArg), fib},
        {"lua natives", LuaCall("natives", kNativeCalls), kNativeCalls},
    };
    bool ok = true;
    for (const Check& c : checks)
        if (c.got != c.want)
        {
            fprintf(stderr, "%s: got %lld, want %lld\n", c.what, (long long)c.got, (long long)c.want);
            ok = false;
        }
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    g_lua = luaL_newstate();
    luaL_openlibs(g_lua);
    lua_register(g_lua, "tally", &LuaTally);
    if (luaL_dostring(g_lua, kLuaSource) != LUA_OK)
    {
        fprintf(stderr, "lua: %s\n", lua_tostring(g_lua, -1));
        return 1;
    }
    Engine engine;
    g_engine = &engine;
    if (!engine.Start() || !CheckResults())
    {
        fprintf(stderr, "script_vs_lua_bench: set-up failed\n");
        return 1;
    }
    for (Workload& w : g_workloads)
    {
        benchmark::RegisterBenchmark((std::string("BM_Engine/") + w.m_lua).c_str(), BM_Engine, &w)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Lua/") + w.m_lua).c_str(), BM_Lua, &w)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine.Stop();
    lua_close(g_lua);
    return 0;
}
