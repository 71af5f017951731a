#pragma once
// Script types, native types and value holders for the data-type tests.

#include "GCTestSupport.h"

#include "kivScript/DataType.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptType.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace test
{
// An 8-byte native value type that counts its operations.
class CountingNative : public NativeScriptType
{
public:
    struct Value
    {
        int32 m_a;
        int32 m_b;
    };
    CountingNative() : NativeScriptType("test", "Counting", sizeof(Value), 4, 0) {}

    void ConstructValue(void* value, const void* source) override
    {
        ++m_constructed;
        Value* v = static_cast<Value*>(value);
        if (source)
            *v = *static_cast<const Value*>(source);
        else
            v->m_a = v->m_b = 7;
    }
    void DestructValue(void* value) override
    {
        ++m_destructed;
        static_cast<Value*>(value)->m_a = -1;
    }
    void CopyValue(void* value, const void* source) override
    {
        ++m_copied;
        *static_cast<Value*>(value) = *static_cast<const Value*>(source);
    }
#if KIV_DEVELOPMENT
    char* GetSummary(char* text, const void* value) const override
    {
        const Value* v = static_cast<const Value*>(value);
        snprintf(text, GetSummaryLength(value) + 1, "(%d,%d)", v->m_a, v->m_b);
        return text;
    }
    uint32 GetSummaryLength(const void* value) const override
    {
        const Value* v = static_cast<const Value*>(value);
        return uint32(snprintf(nullptr, 0, "(%d,%d)", v->m_a, v->m_b));
    }
#endif

    int m_constructed = 0;
    int m_destructed = 0;
    int m_copied = 0;
};

// A script object that counts its starts and deaths.
class TestScriptObject : public ScriptObject
{
public:
    TestScriptObject(ScriptType* type, int* starts, int* deaths) : ScriptObject(type), m_starts(starts), m_deaths(deaths)
    {
    }
    ~TestScriptObject() override
    {
        if (m_deaths)
            ++*m_deaths;
    }
    void StartObject() override
    {
        if (m_starts)
            ++*m_starts;
    }

private:
    int* m_starts;
    int* m_deaths;
};

// The native base that makes TestScriptObjects.
class ObjectNative : public NativeScriptType
{
public:
    ObjectNative() : NativeScriptType("", "") {}
    ScriptObject* CreateNativeObject(ScriptType* type) override
    {
        return KIV_NEW(TestScriptObject, kMemTagMisc, type, &m_starts, &m_deaths);
    }
    int m_starts = 0;
    int m_deaths = 0;
};

// A script type bound to a native type, held by the test.
struct TestScriptType
{
    explicit TestScriptType(NativeScriptType* native)
    {
        m_type = KIV_NEW(ScriptType, kMemTagMisc, uint32(sizeof(ScriptType::StreamData)));
        m_type->AddRef();
        m_type->GetStreamData()->m_state = ScriptType::kStateLinked;
        m_type->SetNative(native);
    }
    ~TestScriptType() { m_type->Release(); }
    ScriptType* m_type;
};

// A collected object holding one script value of a given type; it marks what
// the value reaches and destroys the value when it is finalised.
class ValueHolder : public GCObject
{
public:
    explicit ValueHolder(const DataType& type) : m_type(type)
    {
        SetHasChildren(true);
        SetNeedsFinalize(true);
        memset(m_value, 0, sizeof(m_value));
        m_type.InitValue(m_value);
    }
    void MarkChildren() override { m_type.MarkValue(m_value); }
    void Finalize() override { m_type.DestroyValue(m_value); }

    template <class T>
    T* Get()
    {
        return *reinterpret_cast<T**>(m_value);
    }

    DataType m_type;
    alignas(8) char m_value[64];
};

// A counted array block as packages carry them: the count, then the elements.
template <class T, int N>
struct CountedArray
{
    uint32 m_count = N;
    T m_items[N];
};

inline DataType MakeContainer(DataType::Kind kind, const DataType& element, uint32 arraySize = 0)
{
    DataType type(kind);
    type.InitContainer(element, arraySize);
    return type;
}
} // namespace test
} // namespace kiv
