// Native script types: binding, plain object creation and the base value
// operations, which only value types are asked for.
#include "kivScript/NativeScriptType.h"

#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <string.h>

namespace kiv
{
NativeScriptType::NativeScriptType(const char* package, const char* name)
    : m_package(package),
      m_name(name),
      m_isValueType(false),
      m_initInScript(false),
      m_size(0),
      m_align(0),
#if KIV_DEVELOPMENT
      m_bindingFlags(0),
      m_bindingContext(nullptr),
#endif
      m_type(nullptr),
      m_bindResult(true)
{
}

NativeScriptType::NativeScriptType(const char* package, const char* name, uint32 size, uint32 align,
                                   uint8 initInScript)
    : m_package(package),
      m_name(name),
      m_isValueType(true),
      m_initInScript(initInScript != 0),
      m_size(size),
      m_align(align),
#if KIV_DEVELOPMENT
      m_bindingFlags(0),
      m_bindingContext(nullptr),
#endif
      m_type(nullptr),
      m_bindResult(true)
{
}

NativeScriptType::~NativeScriptType() {}

const char* NativeScriptType::GetTypeTag() const
{
    return "";
}

bool NativeScriptType::BindNatives(ScriptType* type)
{
    m_type = type;
    m_bindResult = true;
    if (type)
        type->SetNative(this);
    return true;
}

ScriptObject* NativeScriptType::CreateNativeObject(ScriptType* type)
{
    // The defaults (empty name) serve any type; a named descriptor only the
    // type it was bound to and the script types derived from it.
    KIV_ASSERT_MSG(!m_name || *m_name == 0 ||
                       (m_type && !m_type->IsConcrete() &&
                        ScriptType::IsOfType(type, m_type->GetPackageName(), m_type->GetName().nocaseStr)),
                   "!m_name || *m_name == 0 || (m_type && !m_type->IsConcrete() && "
                   "type->IsOfType(m_type->GetPackageName(), m_type->GetName().nocaseStr))");
    return KIV_NEW(ScriptObject, ScriptMemTags::ScriptInst(), type);
}

void NativeScriptType::DestroyNativeObject(ScriptExpansion* expansion)
{
    KIV_UNUSED(expansion);
}

void NativeScriptType::ConstructValue(void* value, const void* source)
{
    KIV_UNUSED(value);
    KIV_UNUSED(source);
    KIV_ASSERT_MSG(false, "0");
}

void NativeScriptType::DestructValue(void* value)
{
    KIV_UNUSED(value);
    KIV_ASSERT_MSG(false, "0");
}

void NativeScriptType::CopyValue(void* value, const void* source)
{
    KIV_UNUSED(value);
    KIV_UNUSED(source);
    KIV_ASSERT_MSG(false, "0");
}

void NativeScriptType::InitValueInScript(void* value, ScriptObject* owner, const Function* ownerFunction)
{
    KIV_UNUSED(value);
    KIV_UNUSED(owner);
    KIV_UNUSED(ownerFunction);
    KIV_ASSERT_MSG(false, "0");
}

uint32 NativeScriptType::GetValueSize() const
{
    return 0;
}

void NativeScriptType::DeleteValue(ScriptVuvStructRef* holder)
{
    KIV_UNUSED(holder);
    KIV_ASSERT_MSG(false, "false");
}

ScriptVuvStructRef* NativeScriptType::NewVuvStructRef(void* value)
{
    KIV_UNUSED(value);
    KIV_ASSERT_MSG(false, "false");
    return nullptr;
}

#if KIV_DEVELOPMENT
char* NativeScriptType::GetSummary(char* text, const void* value) const
{
    KIV_UNUSED(value);
    // GetSummaryLength answers 22 for these 20 characters: callers size
    // buffers from the length, so the text always fits with its terminator.
    static const char kNone[] = "No summary available";
    if (text)
        memcpy(text, kNone, sizeof(kNone));
    return text;
}

uint32 NativeScriptType::GetSummaryLength(const void* value) const
{
    KIV_UNUSED(value);
    return 22;
}
#endif

Function* NativeScriptType::BindableFunction(int32 index) const
{
    KIV_ASSERT(m_type);
    if (!m_type)
        return nullptr;
    const ScriptArray<Function>& functions = m_type->GetFunctions();
    // The index comes from the generated binding, the table from the package:
    // a mismatch between the two must not write outside the record.
    if (!KIV_VERIFY(index >= 0 && index < (int32)functions.size()))
        return nullptr;
    return &functions[uint32(index)];
}

void NativeScriptType::BindNative(int32 index, NativeFunction entry)
{
    if (Function* function = BindableFunction(index))
        function->m_nativeFunction = entry;
}

void NativeScriptType::BindNative(int32 index, NativeSequenceFunction entry)
{
    if (Function* function = BindableFunction(index))
        function->m_nativeSequence = entry;
}
} // namespace kiv
