// The native built-in functions of dynamic arrays and maps, and the registry
// that builds their prototypes and function records.
#include "kivScript/NativeBuiltIn.h"

#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <new>
#include <string.h>

namespace kiv
{
NativeBuiltIn* NativeBuiltIn::s_instance = nullptr;

namespace
{
// The byte code calls built-ins with the container as `self`.
ScriptDynArrayImpl* DynArrayOf(GCObject* self)
{
    return static_cast<ScriptDynArrayImpl*>(self);
}

ScriptMapImpl* Map(GCObject* self)
{
    return static_cast<ScriptMapImpl*>(self);
}

void ArraySize(GCObject* self, int32, uint32* args, void* result)
{
    ScriptDynArrayImpl::BuiltinSize(DynArrayOf(self), args, static_cast<uint32*>(result));
}
void ArrayClear(GCObject* self, int32, uint32* args, void* result)
{
    ScriptDynArrayImpl::BuiltinClear(DynArrayOf(self), args, static_cast<uint32*>(result));
}
void ArrayResize(GCObject* self, int32, uint32* args, void* result)
{
    ScriptDynArrayImpl::BuiltinResize(DynArrayOf(self), args, static_cast<uint32*>(result));
}
void ArrayRemove(GCObject* self, int32, uint32* args, void* result)
{
    ScriptDynArrayImpl::BuiltinRemove(DynArrayOf(self), args, static_cast<uint32*>(result));
}
void ArrayPush(GCObject* self, int32, uint32* args, void* result)
{
    ScriptDynArrayImpl::BuiltinPush(DynArrayOf(self), args, static_cast<uint32*>(result));
}
void ArrayPop(GCObject* self, int32, uint32* args, void* result)
{
    ScriptDynArrayImpl::BuiltinPop(DynArrayOf(self), args, static_cast<uint32*>(result));
}
void MapSize(GCObject* self, int32, uint32* args, void* result)
{
    ScriptMapImpl::BuiltinSize(Map(self), args, static_cast<uint32*>(result));
}
void MapClear(GCObject* self, int32, uint32* args, void* result)
{
    ScriptMapImpl::BuiltinClear(Map(self), args, static_cast<uint32*>(result));
}
void MapFind(GCObject* self, int32, uint32* args, void* result)
{
    ScriptMapImpl::BuiltinFind(Map(self), args, static_cast<uint32*>(result));
}
void MapErase(GCObject* self, int32, uint32* args, void* result)
{
    ScriptMapImpl::BuiltinErase(Map(self), args, static_cast<uint32*>(result));
}

const NativeBuiltIn::Descriptor kMapFunctions[] = {
    {MapSize, "Size", DataType::INT, nullptr, 0, nullptr, 0},
    {MapClear, "Clear", DataType::VOID, nullptr, 0, nullptr, 0},
    {MapFind, "Find", DataType::BOOL, "key", DataType::SYMBOL, nullptr, 0},
    {MapErase, "Erase", DataType::VOID, "key", DataType::SYMBOL, nullptr, 0},
    {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

const NativeBuiltIn::Descriptor kArrayFunctions[] = {
    {ArraySize, "Size", DataType::INT, nullptr, 0, nullptr, 0},
    {ArrayClear, "Clear", DataType::VOID, nullptr, 0, nullptr, 0},
    {ArrayResize, "Resize", DataType::VOID, "size", DataType::INT, nullptr, 0},
    {ArrayRemove, "Remove", DataType::VOID, "index", DataType::INT, nullptr, 0},
    {ArrayPush, "Push", DataType::VOID, "value", DataType::GENERIC, nullptr, 0},
    {ArrayPop, "Pop", DataType::VOID, nullptr, 0, nullptr, 0},
    {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

uint32 CountOf(const NativeBuiltIn::Descriptor* table)
{
    uint32 count = 0;
    while (table[count].m_entry)
        ++count;
    return count;
}

uint32 ArgumentCount(const NativeBuiltIn::Descriptor& d)
{
    return !d.m_arg0Name ? 0 : !d.m_arg1Name ? 1 : 2;
}

// A counted array block of `count` elements of `size` bytes, zeroed; the
// count word lies before the first element. Null for no elements.
void* AllocCounted(uint32 count, uint32 size)
{
    if (count == 0)
        return nullptr;
    const uint32 bytes = sizeof(uint32) + count * size;
    uint32* block = static_cast<uint32*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, ScriptMemTags::Script()));
    if (!block)
        return nullptr;
    memset(block, 0, bytes);
    block[0] = count;
    return block + 1;
}

void FreeCounted(void* first)
{
    if (first)
        KIV_FREE(Alloc::GetDefaultAllocator(), static_cast<uint32*>(first) - 1);
}

class NativeBuiltInImpl : public NativeBuiltIn
{
public:
    NativeBuiltInImpl();
    ~NativeBuiltInImpl() override;
    const ScriptArray<Function>& GetFunctions(uint32 kind) const override;
    bool FindFunction(const Function* function, uint32& kind, uint32& index) const override;

private:
    void Fill(const Descriptor& descriptor, Prototype& prototype, Function& function);

    ScriptArray<Prototype> m_prototypes;
    ScriptArray<Function> m_mapFunctions;
    ScriptArray<Function> m_arrayFunctions;
    ScriptArray<Function> m_otherFunctions;
};

NativeBuiltInImpl::NativeBuiltInImpl()
{
    const uint32 mapCount = CountOf(kMapFunctions);
    const uint32 arrayCount = CountOf(kArrayFunctions);
    m_otherFunctions.Set(nullptr);
    m_mapFunctions.Set(static_cast<Function*>(AllocCounted(mapCount, sizeof(Function))));
    m_arrayFunctions.Set(static_cast<Function*>(AllocCounted(arrayCount, sizeof(Function))));
    m_prototypes.Set(static_cast<Prototype*>(AllocCounted(mapCount + arrayCount, sizeof(Prototype))));
    if (m_prototypes.Size() != mapCount + arrayCount || m_mapFunctions.Size() != mapCount ||
        m_arrayFunctions.Size() != arrayCount)
    {
        // Out of memory: answer empty tables rather than half-built ones.
        FreeCounted(m_prototypes.Data());
        FreeCounted(m_mapFunctions.Data());
        FreeCounted(m_arrayFunctions.Data());
        m_prototypes.Set(nullptr);
        m_mapFunctions.Set(nullptr);
        m_arrayFunctions.Set(nullptr);
        return;
    }
    // Records start zeroed (VOID data types, no names); build each in place.
    for (Prototype& prototype : m_prototypes)
        new (&prototype.m_returnType) DataType(DataType::VOID);
    uint32 next = 0;
    for (uint32 i = 0; i < mapCount; ++i)
        Fill(kMapFunctions[i], m_prototypes[next++], m_mapFunctions[i]);
    for (uint32 i = 0; i < arrayCount; ++i)
        Fill(kArrayFunctions[i], m_prototypes[next++], m_arrayFunctions[i]);
}

void NativeBuiltInImpl::Fill(const Descriptor& descriptor, Prototype& prototype, Function& function)
{
    prototype.m_declaringType = nullptr;
    prototype.m_callType = Prototype::FUNCTION;
    prototype.m_returnType = DataType(DataType::Kind(descriptor.m_returnKind));
    const uint32 argc = ArgumentCount(descriptor);
    VariableInfo* args = static_cast<VariableInfo*>(AllocCounted(argc, sizeof(VariableInfo)));
    if (args)
    {
        new (&args[0].m_type) DataType(DataType::Kind(descriptor.m_arg0Kind));
        if (argc > 1)
            new (&args[1].m_type) DataType(DataType::Kind(descriptor.m_arg1Kind));
    }
    prototype.m_arguments.Set(args);
    function.m_prototype = &prototype;
    function.m_flags = Function::NATIVE;
    function.m_nativeFunction = descriptor.m_entry;
}

NativeBuiltInImpl::~NativeBuiltInImpl()
{
    FreeCounted(m_otherFunctions.Data());
    FreeCounted(m_arrayFunctions.Data());
    FreeCounted(m_mapFunctions.Data());
    for (Prototype& prototype : m_prototypes)
    {
        for (VariableInfo& arg : prototype.m_arguments)
            arg.m_type.~DataType();
        FreeCounted(prototype.m_arguments.Data());
        prototype.m_returnType.~DataType();
    }
    FreeCounted(m_prototypes.Data());
}

const ScriptArray<Function>& NativeBuiltInImpl::GetFunctions(uint32 kind) const
{
    if (kind == DataType::DYNARRAY)
        return m_arrayFunctions;
    if (kind == DataType::MAP)
        return m_mapFunctions;
    return m_otherFunctions;
}

bool NativeBuiltInImpl::FindFunction(const Function* function, uint32& kind, uint32& index) const
{
    for (uint32 i = 0; i < m_mapFunctions.Size(); ++i)
    {
        if (&m_mapFunctions[i] == function)
        {
            kind = DataType::MAP;
            index = i;
            return true;
        }
    }
    for (uint32 i = 0; i < m_arrayFunctions.Size(); ++i)
    {
        if (&m_arrayFunctions[i] == function)
        {
            kind = DataType::DYNARRAY;
            index = i;
            return true;
        }
    }
    return false;
}
} // namespace

NativeBuiltIn* NativeBuiltIn::Create()
{
    KIV_ASSERT(s_instance == 0);
    if (s_instance)
        return s_instance;
    s_instance = KIV_NEW(NativeBuiltInImpl, ScriptMemTags::Script());
    return s_instance;
}

void NativeBuiltIn::Destroy()
{
    KIV_ASSERT(s_instance != 0);
    NativeBuiltIn* instance = s_instance;
    s_instance = nullptr;
    if (instance)
        KIV_DELETE(instance);
}
} // namespace kiv
