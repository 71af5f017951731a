#pragma once
// Builds script type records in test-owned storage the way a package delivers
// them: counted arrays, resolved references and symbol ids. Up to kMax entries
// of each kind; the builder owns one reference on its type.

#include "ScriptTestSupport.h"

#include "kivScript/ScriptType.h"

#include <ctype.h>
#include <string>
#include <vector>

namespace kiv
{
namespace test
{
class TypeBuilder
{
public:
    static constexpr uint32 kMax = 8;
    static constexpr uint32 kMaxStates = 4;

    TypeBuilder(const char* package, const char* name, const TypeBuilder* base = nullptr)
        : m_package(package), m_name(name), m_base(base)
    {
        m_type = KIV_NEW(ScriptType, kMemTagMisc, uint32(sizeof(ScriptType::StreamData)));
        m_type->AddRef();
        for (auto* count : {&m_states.m_count, &m_members.m_count, &m_infos.m_count, &m_prototypes.m_count,
                            &m_functions.m_count, &m_index.m_count})
            *count = 0;
    }
    // Objects of the type read records in the builder's storage: unrooted
    // ones are collected before that storage goes.
    ~TypeBuilder()
    {
        if (!m_type->m_objects.empty() && GarbageCollectorPtr())
            GarbageCollectorPtr()->CollectUntilStable();
        EXPECT_TRUE(m_type->m_objects.empty());
        m_type->Release();
    }
    TypeBuilder(const TypeBuilder&) = delete;
    TypeBuilder& operator=(const TypeBuilder&) = delete;

    ScriptType* Type() const { return m_type; }

    // The symbol id of `text` (kept alive by the builder).
    uint16 Id(const char* text)
    {
        m_symbols.emplace_back(text, true);
        return m_symbols.back().GetID();
    }
    uint16 NoCaseId(const char* text)
    {
        std::string lower(text);
        for (char& c : lower)
            c = char(tolower(static_cast<unsigned char>(c)));
        return Id(lower.c_str());
    }

    VariableInfo& AddMember(const char* name, const DataType& type, uint16 offset, uint32 defaultWord = 0)
    {
        const uint32 i = m_members.m_count++;
        VariableInfo& member = m_members.m_items[i];
        member.m_type = type;
        member.m_offset = offset;
        member.m_name = NoCaseId(name);
        member.m_default = defaultWord;
        DataMemberInfo& info = m_infos.m_items[m_infos.m_count++];
        info.m_name = member.m_name;
        info.m_index = uint16(i);
        info.m_text = name;
        return member;
    }
    VariableInfo& AddMember(const char* name, DataType::Kind kind, uint16 offset, uint32 defaultWord = 0)
    {
        return AddMember(name, DataType(kind), offset, defaultWord);
    }

    void AddState(const char* name)
    {
        NameIds& state = m_states.m_items[m_states.m_count++];
        state.nocaseStr = NoCaseId(name);
        state.str = Id(name);
    }

    // A body of function `name` for `state`; the first body of a name also
    // declares its prototype (and vtable).
    Function& AddFunction(const char* name, uint8 state = 0, Prototype::CallType call = Prototype::FUNCTION)
    {
        const uint16 id = NoCaseId(name);
        Prototype* prototype = nullptr;
        for (uint32 i = 0; i < m_prototypes.m_count; ++i)
            if (m_prototypes.m_items[i].m_name.nocaseStr == id)
                prototype = &m_prototypes.m_items[i];
        if (!prototype)
        {
            prototype = &m_prototypes.m_items[m_prototypes.m_count];
            prototype->m_declaringType = m_type;
            prototype->m_flags = 0;
            prototype->m_callType = call;
            prototype->m_arguments.Set(nullptr);
            prototype->m_vtableIndex = uint16(m_prototypes.m_count++);
            prototype->m_name.nocaseStr = id;
            prototype->m_name.str = Id(name);
        }
        const uint32 i = m_functions.m_count++;
        Function& function = m_functions.m_items[i];
        function.m_prototype = prototype;
        function.m_flags = 0;
        function.m_state = state;
        function.m_frameSize = 0;
        function.m_frameAlign = 0;
        function.m_stackSize = 0;
        function.m_locals.Set(nullptr);
        function.m_startList.Set(nullptr);
        function.m_nativeFunction = nullptr;
        function.m_code.Set(nullptr);
        FunctionIndexEntry& entry = m_index.m_items[m_index.m_count++];
        entry.m_name = id;
        entry.m_index = uint16(i);
        return function;
    }

    // Fills the record: loaded and valid; binds `native` when given (through
    // BindNatives when `bind`, else as the link step does for derived types).
    ScriptType* Finish(NativeScriptType* native = nullptr, uint16 size = 4, uint16 align = 4, uint16 flags = 0)
    {
        ScriptType::StreamData* d = m_type->GetStreamData();
        d->m_version = ScriptType::kVersion;
        d->m_flags = flags;
        d->m_state = ScriptType::kStateLinked;
        d->m_name.nocaseStr = NoCaseId(m_name);
        d->m_name.str = Id(m_name);
        d->m_packageText = m_package;
        d->m_nameText = m_name;
        d->m_super = m_base ? m_base->Type() : nullptr;
        d->m_instanceSize = size;
        d->m_instanceAlign = align;
        SetIfAny(d->m_stateNames, m_states);
        SetIfAny(d->m_dataMembers, m_members);
        SetIfAny(d->m_dataMemberInfos, m_infos);
        SetIfAny(d->m_prototypes, m_prototypes);
        SetIfAny(d->m_functions, m_functions);
        SetIfAny(d->m_functionIndex, m_index);
        BuildVTables(d->m_vtables);
        d->m_packageName = Id(m_package);
        m_type->m_loaded = true;
        if (native)
            native->BindNatives(m_type);
        else if (m_base)
            m_type->SetNative(m_base->Type()->GetNative());
        return m_type;
    }

    CountedArray<NameIds, kMax> m_states;
    CountedArray<VariableInfo, kMax> m_members;
    CountedArray<DataMemberInfo, kMax> m_infos;
    CountedArray<Prototype, kMax> m_prototypes;
    CountedArray<Function, kMax> m_functions;
    CountedArray<FunctionIndexEntry, kMax> m_index;

private:
    struct VTableStorage
    {
        VTable m_head;
        Function* m_entries[kMaxStates];
    };

    template <class T>
    static void SetIfAny(ScriptArray<T>& array, CountedArray<T, kMax>& storage)
    {
        array.Set(storage.m_count ? storage.m_items : nullptr);
    }

    // One vtable per prototype; a state without a body of its own runs the
    // default body. One state body per state: the body of a function "run".
    void BuildVTables(VTableBlock& block)
    {
        uint8 states = uint8(m_states.m_count ? m_states.m_count : 1);
        for (uint32 p = 0; p < m_prototypes.m_count; ++p)
        {
            VTableStorage& vt = m_vtables[p];
            vt.m_head.m_count = 1;
            vt.m_head.m_pad = 0;
            for (uint32 s = 0; s < kMaxStates; ++s)
                vt.m_entries[s] = nullptr;
            for (uint32 f = 0; f < m_functions.m_count; ++f)
            {
                Function& function = m_functions.m_items[f];
                if (function.m_prototype != &m_prototypes.m_items[p] || function.m_state >= kMaxStates)
                    continue;
                vt.m_entries[function.m_state] = &function;
                if (function.m_state + 1u > vt.m_head.m_count)
                    vt.m_head.m_count = uint16(function.m_state + 1u);
            }
            for (uint32 s = 1; s < vt.m_head.m_count; ++s)
                if (!vt.m_entries[s])
                    vt.m_entries[s] = vt.m_entries[0];
            m_vtablePointers[p] = &vt.m_head;
        }
        static_assert(sizeof(VTableStorage) == 4 + 4 * kMaxStates, "entries follow the count word");
        block.m_count = uint16(m_prototypes.m_count);
        block.m_stateCount = states;
        block.m_ownership = VTableBlock::kOwn | VTableBlock::kRunOwn;
        block.m_table = m_prototypes.m_count ? m_vtablePointers : nullptr;
        block.m_stateRun = m_stateRun;
        for (uint32 s = 0; s < kMaxStates; ++s)
            m_stateRun[s] = nullptr;
    }

    const char* m_package;
    const char* m_name;
    const TypeBuilder* m_base;
    ScriptType* m_type;
    std::vector<Symbol> m_symbols;
    VTableStorage m_vtables[kMax];
    VTable* m_vtablePointers[kMax];
    Function* m_stateRun[kMaxStates];
};

// The count of expected assertions: checked where the build reports them.
#if KIV_DEVELOPMENT
#define KIV_EXPECT_ASSERTS(recorder, n) EXPECT_EQ(size_t(n), (recorder).Count())
#else
#define KIV_EXPECT_ASSERTS(recorder, n) ((void)(recorder))
#endif
} // namespace test
} // namespace kiv
