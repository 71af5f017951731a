// The interpreter's stores (MOVE forms) and its arithmetic, comparison and
// conversion instructions. Integer arithmetic wraps; divisions by zero and
// conversions out of range give defined results rather than trapping.
#include "ScriptInterpreterImpl.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptSymbol.h"
#include "kivScript/ScriptVuvStructRef.h"
#include "kivSys/Assert.h"
#include "kivSys/RCObject.h"

#include <float.h>
#include <limits.h>
#include <stdlib.h>

namespace kiv
{
using namespace interp;

namespace
{
int32 DivideInt(int32 x, int32 y)
{
    if (y == 0)
        return x < 0 ? INT_MIN : (x == 0 ? 0 : INT_MAX);
    if (x == INT_MIN && y == -1)
        return INT_MIN; // wraps like the other integer operations
    return x / y;
}

int32 ModInt(int32 x, int32 y)
{
    if (y == 0 || y == -1)
        return 0;
    return x % y;
}

float DivideFloat(float x, float y)
{
    if (y == 0.0f)
        return x < 0.0f ? -FLT_MAX : (x > 0.0f ? FLT_MAX : 0.0f);
    return x / y;
}

// Truncates toward zero; NaN gives 0 and values beyond the int range clamp.
int32 FloatToInt(float f)
{
    if (f != f)
        return 0;
    if (f >= 2147483648.0f)
        return INT_MAX;
    if (f <= -2147483648.0f)
        return INT_MIN;
    return int32(f);
}

void StoreReference(void* at, uint32 reference)
{
    GCObject::WriteBarrier(static_cast<GCObject*>(Ptr(reference)));
    memcpy(at, &reference, 4);
}

void AssignString(void* at, const char* text)
{
    *static_cast<ScriptSymbol*>(at) = ScriptSymbol(text);
}
} // namespace

int32 ScriptExec::ExecuteMove(ScriptScope& sc, uint32 op, uint32 a, uint32 b)
{
    KIV_SCRIPT_NEED(2);
    const uint32 source = sc.m_stack[sc.m_SP--];
    void* dst = Ptr(sc.m_stack[sc.m_SP--]);
    void* src = Ptr(source);
    switch (op)
    {
    case Opcode::MOVE8:
        if (dst)
            *static_cast<uint8*>(dst) = uint8(source);
        return kContinue;
    case Opcode::MOVE32:
        if (dst)
            memcpy(dst, &source, 4);
        return kContinue;
    case Opcode::MOVER:
        if (dst)
            StoreReference(dst, source);
        return kContinue;
    case Opcode::MOVEC:
        if (dst)
            AssignString(dst, static_cast<const char*>(src));
        return kContinue;
    case Opcode::MOVEM:
    case Opcode::MOVED:
    {
        if (!dst || !src)
            return kContinue;
        void* held = *static_cast<void**>(dst);
        KIV_ASSERT_MSG(held, "*dst");
        if (!held || held == src)
            return kContinue;
        if (op == Opcode::MOVEM)
            static_cast<ScriptMapImpl*>(held)->AssignFrom(*static_cast<const ScriptMapImpl*>(src));
        else
            static_cast<ScriptDynArrayImpl*>(held)->AssignFrom(*static_cast<const ScriptDynArrayImpl*>(src));
        return kContinue;
    }
    case Opcode::MOVEU:
    {
        NativeScriptType* native = static_cast<NativeScriptType*>(Ptr(b));
        if (!native)
            KIV_SCRIPT_FAULT("a native copy without its type");
        if (dst && src)
            native->CopyValue(dst, src);
        return kContinue;
    }
    case Opcode::MOVET:
    {
        const StructType* type = static_cast<const StructType*>(Ptr(b));
        if (!type)
            KIV_SCRIPT_FAULT("a struct copy without its type");
        if (dst && src)
            type->Assign(dst, src);
        return kContinue;
    }
    case Opcode::MOVEN:
        if (dst && src)
            memmove(dst, src, a);
        return kContinue;
    case Opcode::MOVEP:
        if (dst)
            *static_cast<RCPtr<ScriptVuvStructRef>*>(dst) = static_cast<ScriptVuvStructRef*>(src);
        return kContinue;
    default:
        break;
    }

    // Element-wise copies of fixed arrays: A elements.
    uint32 stride = 4;
    NativeScriptType* native = nullptr;
    const StructType* structType = nullptr;
    if (op == Opcode::MOVEAU)
    {
        native = static_cast<NativeScriptType*>(Ptr(b));
        if (!native)
            KIV_SCRIPT_FAULT("a native copy without its type");
        stride = native->GetValueSize() ? native->GetValueSize() : native->GetSize();
    }
    else if (op == Opcode::MOVEAT)
    {
        structType = static_cast<const StructType*>(Ptr(b));
        if (!structType)
            KIV_SCRIPT_FAULT("a struct copy without its type");
        stride = structType->GetSize();
    }
    if (!dst || !src || dst == src)
        return kContinue;
    for (uint32 i = 0; i < a; ++i)
    {
        uint8* d = static_cast<uint8*>(dst) + i * stride;
        const uint8* s = static_cast<const uint8*>(src) + i * stride;
        switch (op)
        {
        case Opcode::MOVEAR:
            StoreReference(d, Load(s, 4));
            break;
        case Opcode::MOVEAC:
            AssignString(d, static_cast<const ScriptSymbol*>(static_cast<const void*>(s))->Get());
            break;
        case Opcode::MOVEAM:
        case Opcode::MOVEAD:
        {
            const uint32 held = Load(d, 4);
            const uint32 from = Load(s, 4);
            KIV_ASSERT_MSG(held && from, "*dst && *src");
            (void)held;
            StoreReference(d, from);
            break;
        }
        case Opcode::MOVEAU:
            native->CopyValue(d, s);
            break;
        case Opcode::MOVEAT:
            structType->Assign(d, s);
            break;
        default:
            break;
        }
    }
    return kContinue;
}

int32 ScriptExec::ExecuteArithmetic(ScriptScope& sc, uint32 op)
{
    KIV_SCRIPT_NEED(1);
    uint32* st = sc.m_stack;
    uint32& s0 = st[sc.m_SP];
    // Unary forms replace S0.
    switch (op)
    {
    case Opcode::NEGI:
        s0 = 0u - s0;
        return kContinue;
    case Opcode::NEGF:
        s0 = FromFloat(-AsFloat(s0));
        return kContinue;
    case Opcode::NOTB:
        s0 = Bool((s0 & 0xFF) == 0);
        return kContinue;
    case Opcode::INV:
        s0 = ~s0;
        return kContinue;
    case Opcode::FTOI:
        s0 = uint32(FloatToInt(AsFloat(s0)));
        return kContinue;
    case Opcode::FTOB:
        s0 = Bool(AsFloat(s0) != 0.0f);
        return kContinue;
    case Opcode::ITOF:
        s0 = FromFloat(float(int32(s0)));
        return kContinue;
    case Opcode::ITOB:
        s0 = Bool(s0 != 0);
        return kContinue;
    case Opcode::BTOI:
        s0 = uint32(int32(int8(s0 & 0xFF)));
        return kContinue;
    case Opcode::BTOF:
        s0 = FromFloat(float(int8(s0 & 0xFF)));
        return kContinue;
    case Opcode::CTOI:
    {
        const char* text = static_cast<const char*>(Ptr(s0));
        s0 = text ? uint32(atoi(text)) : 0;
        return kContinue;
    }
    case Opcode::CTOF:
    {
        const char* text = static_cast<const char*>(Ptr(s0));
        s0 = FromFloat(text ? float(atof(text)) : 0.0f);
        return kContinue;
    }
    case Opcode::CTOB:
        s0 = Bool(s0 != 0);
        return kContinue;
    default:
        break;
    }

    // Binary forms pop S0 and replace S1.
    KIV_SCRIPT_NEED(2);
    const uint32 y = st[sc.m_SP--];
    uint32& x = st[sc.m_SP];
    const int32 xi = int32(x);
    const int32 yi = int32(y);
    const float xf = AsFloat(x);
    const float yf = AsFloat(y);
    switch (op)
    {
    case Opcode::ADDI: x = x + y; break;
    case Opcode::SUBI: x = x - y; break;
    case Opcode::MULI: x = x * y; break;
    case Opcode::DIVI: x = uint32(DivideInt(xi, yi)); break;
    case Opcode::MODI: x = uint32(ModInt(xi, yi)); break;
    case Opcode::LTI: x = Bool(xi < yi); break;
    case Opcode::LTEQI: x = Bool(xi <= yi); break;
    case Opcode::EQI: x = Bool(x == y); break;
    case Opcode::EQI8: x = Bool((x & 0xFF) == (y & 0xFF)); break;
    case Opcode::ADDF: x = FromFloat(xf + yf); break;
    case Opcode::SUBF: x = FromFloat(xf - yf); break;
    case Opcode::MULF: x = FromFloat(xf * yf); break;
    case Opcode::DIVF: x = FromFloat(DivideFloat(xf, yf)); break;
    case Opcode::LTF: x = Bool(xf < yf); break;
    case Opcode::LTEQF: x = Bool(xf <= yf); break;
    case Opcode::EQF: x = Bool(xf == yf); break;
    case Opcode::EQC:
    {
        // A null string reads as the empty text.
        const char* l = static_cast<const char*>(Ptr(x));
        const char* r = static_cast<const char*>(Ptr(y));
        x = Bool(strcmp(l ? l : "", r ? r : "") == 0);
        break;
    }
    case Opcode::ANDB: x = Bool((x & 0xFF) != 0 && (y & 0xFF) != 0); break;
    case Opcode::ORB: x = Bool((x & 0xFF) != 0 || (y & 0xFF) != 0); break;
    case Opcode::XORB: x = Bool(((x & 0xFF) != 0) != ((y & 0xFF) != 0)); break;
    case Opcode::AND: x = x & y; break;
    case Opcode::OR: x = x | y; break;
    case Opcode::XOR: x = x ^ y; break;
    case Opcode::SHL: x = x << (y & 31); break;
    case Opcode::SHR: x = uint32(xi >> (y & 31)); break;
    default:
        KIV_SCRIPT_FAULT("unknown opcode");
    }
    return kContinue;
}
} // namespace kiv
