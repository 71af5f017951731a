// Data types as types: construction, copies, equality, sizes and predicates.
#include "kivScript/DataType.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Kind bits for the predicates.
constexpr uint32 Bit(DataType::Kind kind)
{
    return 1u << kind;
}

constexpr uint32 kUserKinds = Bit(DataType::GENERIC) | Bit(DataType::NATIVE) | Bit(DataType::SCRIPT) |
                              Bit(DataType::STRUCT) | Bit(DataType::STRUCT_REF) | Bit(DataType::ENUM) |
                              Bit(DataType::NTENUM);
constexpr uint32 k32BitKinds = Bit(DataType::INT) | Bit(DataType::FLOAT) | Bit(DataType::SYMBOL) |
                               Bit(DataType::DYNARRAY) | Bit(DataType::MAP) | Bit(DataType::SCRIPT) |
                               Bit(DataType::STRUCT_REF) | Bit(DataType::ENUM) | Bit(DataType::NTENUM);
constexpr uint32 k8BitKinds = Bit(DataType::BOOL) | Bit(DataType::BYTE);
constexpr uint32 kAddressKinds = Bit(DataType::ARRAY) | Bit(DataType::NATIVE) | Bit(DataType::STRUCT);
constexpr uint32 kGCObjectKinds = Bit(DataType::SCRIPT) | Bit(DataType::DYNARRAY) | Bit(DataType::MAP);
constexpr uint32 kMayHoldKinds = kGCObjectKinds | Bit(DataType::ARRAY) | Bit(DataType::STRUCT);
constexpr uint32 kContainerKinds =
    Bit(DataType::ARRAY) | Bit(DataType::DYNARRAY) | Bit(DataType::MAP) | Bit(DataType::STRUCT);
constexpr uint32 kSubTypeKinds =
    Bit(DataType::ARRAY) | Bit(DataType::DYNARRAY) | Bit(DataType::MAP) | Bit(DataType::GENERIC);
constexpr uint32 kScriptKinds = Bit(DataType::NATIVE) | Bit(DataType::SCRIPT) | Bit(DataType::NTENUM);

// A new owned copy of `type` under "kivScript/Script"; null when out of memory.
DataType* NewSubType(const DataType* type)
{
    if (!type)
        return nullptr;
    return KIV_NEW(DataType, ScriptMemTags::Script(), *type);
}

void DeleteSubType(DataType* type)
{
    KIV_DELETE(type);
}
} // namespace

DataType::DataType(Kind kind)
    : m_type(kind), m_builtin(0), m_compiled(0), m_isGenericArg(0), m_isCompound(0), m_arraySize(0), m_unused(0),
      m_reserved(0), m_payload(nullptr)
{
    if (kind <= MAP)
    {
        m_compiled = 1;
        m_builtin = 1;
    }
}

DataType::DataType(const DataType& other) : DataType(VOID)
{
    m_compiled = 0;
    m_builtin = 0;
    CopyFrom(other);
}

DataType& DataType::operator=(const DataType& other)
{
    if (this == &other)
        return *this;
    DataType temp(other);
    Clear();
    m_userType = Symbol();
    m_compiled = 0;
    m_builtin = 0;
    m_isGenericArg = 0;
    CopyFrom(temp);
    return *this;
}

DataType::~DataType()
{
    Clear();
}

void DataType::CopyFrom(const DataType& other)
{
    KIV_ASSERT(m_type == VOID && m_payload == nullptr);
    m_type = other.m_type;
    m_arraySize = 0;
    m_isCompound = 0;
    m_isGenericArg = 0;
    m_payload = nullptr;
    switch (other.m_type)
    {
    case ARRAY:
    case DYNARRAY:
    case MAP:
        m_arraySize = other.m_type == ARRAY ? other.m_arraySize : 0;
        m_subType = NewSubType(other.m_subType);
        m_compiled = 1;
        m_builtin = 1;
        break;
    case GENERIC:
        m_userType = other.m_userType;
        m_compiled = other.m_compiled;
        m_builtin = other.m_builtin;
        m_subType = NewSubType(other.m_subType);
        break;
    case NATIVE:
    case NTENUM:
    case SCRIPT:
        m_userType = other.m_userType;
        m_compiled = other.m_compiled;
        m_builtin = other.m_builtin;
        m_isGenericArg = other.m_type == SCRIPT ? other.m_isGenericArg : 0;
        if (other.m_isCompound)
        {
            KIV_ASSERT_MSG(other.m_compound != 0, "type.m_compound != 0");
            KIV_ASSERT_MSG(other.m_compound && other.m_compound->m_subType != 0, "type.m_compound->m_subType != 0");
            if (!other.m_compound)
                break;
            Compound* compound = KIV_NEW(Compound, kMemTagMisc);
            if (!compound)
                break;
            compound->m_script = other.m_compound->m_script;
            compound->m_subType = NewSubType(other.m_compound->m_subType);
            m_compound = compound;
            m_isCompound = 1;
        }
        else
        {
            m_script = other.m_script;
        }
        break;
    case STRUCT:
    case STRUCT_REF:
    case ENUM:
        m_userType = other.m_userType;
        m_compiled = other.m_compiled;
        m_builtin = other.m_builtin;
        m_payload = other.m_payload;
        break;
    default: // VOID..BYTE
        m_compiled = 1;
        m_builtin = 1;
        break;
    }
}

void DataType::Clear()
{
    if (Bit(Kind(m_type)) & kSubTypeKinds)
    {
        DeleteSubType(m_subType);
        m_payload = nullptr;
    }
    else if ((Bit(Kind(m_type)) & kScriptKinds) && m_isCompound)
    {
        KIV_ASSERT(m_compound != 0);
        if (m_compound)
        {
            KIV_ASSERT_MSG(m_compound->m_subType != 0, "m_compound->m_subType != 0");
            DeleteSubType(m_compound->m_subType);
            KIV_DELETE(m_compound);
        }
        m_payload = nullptr;
        m_isCompound = 0;
    }
    else
    {
        m_payload = nullptr; // shared descriptors are not ours
    }
    m_type = VOID;
    m_arraySize = 0;
}

void DataType::InitNative(const Symbol& userType, const DataType* subType, ScriptType* script)
{
    KIV_ASSERT(m_type == NATIVE);
    KIV_ASSERT(m_script == 0);
    KIV_ASSERT(!m_isCompound);
    KIV_ASSERT(m_userType.empty());
    if (m_type != NATIVE || m_payload || m_isCompound)
        return;
    if (m_userType != userType)
        m_userType = userType;
    if (subType)
    {
        Compound* compound = KIV_NEW(Compound, kMemTagMisc);
        if (compound)
        {
            compound->m_script = script;
            compound->m_subType = NewSubType(subType);
            m_compound = compound;
            m_isCompound = 1;
        }
    }
    else
    {
        m_script = script;
    }
    m_compiled = script ? 1 : 0;
    m_builtin = m_compiled;
}

void DataType::InitContainer(const DataType& subType, uint32 arraySize)
{
    KIV_ASSERT(m_type == ARRAY || m_type == DYNARRAY || m_type == MAP);
    KIV_ASSERT(m_subType == 0);
    if ((m_type != ARRAY && m_type != DYNARRAY && m_type != MAP) || m_subType)
        return;
    KIV_ASSERT(arraySize <= 255);
    if (m_type == ARRAY)
        m_arraySize = arraySize <= 255 ? arraySize : 255;
    m_subType = NewSubType(&subType);
}

void DataType::InitUser(const Symbol& userType, void* descriptor)
{
    KIV_ASSERT(IsUserType() && m_type != NATIVE);
    KIV_ASSERT(m_payload == 0 && !m_isCompound);
    if (!IsUserType() || m_type == NATIVE || m_payload || m_isCompound)
        return;
    m_userType = userType;
    if (m_type == GENERIC)
    {
        m_subType = NewSubType(static_cast<const DataType*>(descriptor));
        m_compiled = 1;
    }
    else
    {
        m_payload = descriptor;
        m_compiled = descriptor ? 1 : 0;
    }
    m_builtin = m_compiled;
}

bool DataType::operator==(const DataType& other) const
{
    if (this == &other)
        return true;
    if (m_type != other.m_type)
        return false;
    switch (m_type)
    {
    case ARRAY:
        if (m_arraySize != other.m_arraySize)
            return false;
        // fall through
    case DYNARRAY:
    case MAP:
        if (!m_subType || !other.m_subType)
            return m_subType == other.m_subType;
        return *m_subType == *other.m_subType;
    case GENERIC:
        KIV_ASSERT_MSG(!m_userType.empty() && !other.m_userType.empty(), "!m_userType.empty() && !type.m_userType.empty()");
        if (m_userType != other.m_userType)
            return false;
        if (!m_subType || !other.m_subType)
            return !m_subType && !other.m_subType;
        return *m_subType == *other.m_subType;
    case NATIVE:
    case NTENUM:
    case SCRIPT:
        KIV_ASSERT_MSG(!m_userType.empty() && !other.m_userType.empty(), "!m_userType.empty() && !type.m_userType.empty()");
        if (m_userType != other.m_userType || m_isCompound != other.m_isCompound)
            return false;
        if (!m_isCompound)
            return true;
        if (!m_compound || !other.m_compound || !m_compound->m_subType || !other.m_compound->m_subType)
            return false;
        return *m_compound->m_subType == *other.m_compound->m_subType;
    case STRUCT:
    case STRUCT_REF:
    case ENUM:
        KIV_ASSERT_MSG(!m_userType.empty() && !other.m_userType.empty(), "!m_userType.empty() && !type.m_userType.empty()");
        return m_userType == other.m_userType;
    default:
        return true;
    }
}

uint32 DataType::GetArraySize() const
{
    KIV_ASSERT(m_type == ARRAY);
    return m_type == ARRAY ? m_arraySize : 0;
}

bool DataType::HasSubType() const
{
    switch (m_type)
    {
    case ARRAY:
    case DYNARRAY:
    case MAP:
        KIV_ASSERT(m_subType != 0);
        return m_subType != nullptr;
    case GENERIC:
        return m_subType != nullptr;
    case NATIVE:
    case SCRIPT:
    case NTENUM:
        if (!m_isCompound)
            return false;
        KIV_ASSERT(m_compound != 0);
        KIV_ASSERT_MSG(m_compound && m_compound->m_subType != 0, "m_compound->m_subType != 0");
        return m_compound && m_compound->m_subType;
    default:
        return false;
    }
}

const DataType* DataType::GetSubType() const
{
    switch (m_type)
    {
    case ARRAY:
    case DYNARRAY:
    case MAP:
    case GENERIC:
        return m_subType;
    case NATIVE:
    case SCRIPT:
    case NTENUM:
        if (m_isCompound)
            return m_compound ? m_compound->m_subType : nullptr;
        break;
    default:
        break;
    }
    KIV_ASSERT(false);
    return nullptr;
}

ScriptType* DataType::GetScriptType() const
{
    KIV_ASSERT(m_type == NATIVE || m_type == SCRIPT || m_type == NTENUM);
    if (!(Bit(Kind(m_type)) & kScriptKinds))
        return nullptr;
    if (m_isCompound)
        return m_compound ? m_compound->m_script : nullptr;
    return m_script;
}

StructType* DataType::GetStruct() const
{
    KIV_ASSERT(m_type == STRUCT || m_type == STRUCT_REF);
    return m_type == STRUCT || m_type == STRUCT_REF ? m_struct : nullptr;
}

NativeScriptType* DataType::GetNativeType() const
{
    KIV_ASSERT(m_type == NATIVE || m_type == NTENUM);
    KIV_ASSERT(!m_userType.empty());
    KIV_ASSERT(m_compiled);
    if (m_type != NATIVE && m_type != NTENUM)
        return nullptr;
    ScriptType* script = GetScriptType();
    KIV_ASSERT_MSG(script != 0, "GetScriptType() != 0");
    return script ? script->GetNative() : nullptr;
}

bool DataType::IsCompiled() const
{
    if (!m_compiled)
        return false;
    switch (m_type)
    {
    case ARRAY:
    case DYNARRAY:
    case MAP:
        // A container without its element type cannot hold values.
        return m_subType && m_subType->IsCompiled();
    case GENERIC:
        return !m_subType || m_subType->IsCompiled();
    case NATIVE:
    case SCRIPT:
    case NTENUM:
        if (!m_isCompound)
            return true;
        return m_compound && m_compound->m_subType && m_compound->m_subType->IsCompiled();
    default:
        return true;
    }
}

uint32 DataType::GetByteSize() const
{
    KIV_ASSERT(IsCompiled());
    switch (m_type)
    {
    case VOID:
        return 0;
    case BOOL:
    case BYTE:
        return 1;
    case ARRAY:
        return m_subType ? m_subType->GetByteSize() * m_arraySize : 0;
    case GENERIC:
        KIV_ASSERT_MSG(false, "GENERIC has no size");
        return 1;
    case NATIVE:
    {
        NativeScriptType* native = GetNativeType();
        return native ? native->GetSize() : 0;
    }
    case STRUCT:
        KIV_ASSERT(m_struct);
        return m_struct ? m_struct->GetSize() : 0;
    default:
        return 4;
    }
}

uint32 DataType::GetAlign() const
{
    KIV_ASSERT(IsCompiled());
    switch (m_type)
    {
    case VOID:
    case BOOL:
    case BYTE:
        return 1;
    case ARRAY:
        return m_subType ? m_subType->GetAlign() : 1;
    case GENERIC:
        KIV_ASSERT_MSG(false, "GENERIC has no alignment");
        return 1;
    case NATIVE:
    {
        NativeScriptType* native = GetNativeType();
        return native ? native->GetAlign() : 1;
    }
    case STRUCT:
        KIV_ASSERT(m_struct);
        return m_struct ? m_struct->GetAlign() : 1;
    default:
        return 4;
    }
}

bool DataType::NeedsDestroy() const
{
    switch (m_type)
    {
    case SYMBOL:
    case NATIVE:
    case STRUCT_REF:
        return true;
    case ARRAY:
    {
        const DataType* element = m_subType;
        while (element && element->m_type == ARRAY)
            element = element->m_subType;
        return element && element->NeedsDestroy();
    }
    case STRUCT:
        KIV_ASSERT(IsCompiled());
        return m_struct && (m_struct->GetFlags() & StructType::kNeedsDestroy) != 0;
    default:
        return false;
    }
}

bool DataType::IsUserType() const { return (Bit(Kind(m_type)) & kUserKinds) != 0; }
bool DataType::Is32Bit() const { return (Bit(Kind(m_type)) & k32BitKinds) != 0; }
bool DataType::Is8Bit() const { return (Bit(Kind(m_type)) & k8BitKinds) != 0; }
bool DataType::ValueIsAddress() const { return (Bit(Kind(m_type)) & kAddressKinds) != 0; }
bool DataType::IsGCObject() const { return (Bit(Kind(m_type)) & kGCObjectKinds) != 0; }
bool DataType::MayHoldGCObjects() const { return (Bit(Kind(m_type)) & kMayHoldKinds) != 0; }
bool DataType::IsContainer() const { return (Bit(Kind(m_type)) & kContainerKinds) != 0; }
} // namespace kiv
