#include "kivSys/Option.h"

#include "kivSys/Alloc.h"
#include "kivSys/OptionManager.h"
#include "OptionInternal.h"

#include <type_traits>

namespace kiv
{
namespace
{
template <class T>
struct OptionTypeInfo;
template <>
struct OptionTypeInfo<bool>
{
    static const char* Name() { return "bool"; }
    static const int kCode = kOptionTypeBool;
};
template <>
struct OptionTypeInfo<int>
{
    static const char* Name() { return "int"; }
    static const int kCode = kOptionTypeInt;
};
template <>
struct OptionTypeInfo<short int>
{
    static const char* Name() { return "int16"; }
    static const int kCode = kOptionTypeInt16;
};
template <>
struct OptionTypeInfo<float>
{
    static const char* Name() { return "float"; }
    static const int kCode = kOptionTypeFloat;
};
template <>
struct OptionTypeInfo<const char*>
{
    static const char* Name() { return "const char*"; }
    static const int kCode = kOptionTypeString;
};

template <class T>
constexpr bool IsText()
{
    return std::is_same<T, const char*>::value;
}

// The unit step of a numeric option without limits.
template <class T>
T UnitStep()
{
    return T(1);
}
template <>
const char* UnitStep<const char*>()
{
    return nullptr;
}

// Debug-menu steps wrap around at the ends of the integer types (two's
// complement) instead of overflowing.
template <class T>
T StepProduct(T a, T b)
{
    if constexpr (std::is_floating_point<T>::value)
        return a * b;
    else
        return static_cast<T>(static_cast<uint32>(a) * static_cast<uint32>(b));
}
template <class T>
T StepSum(T value, T delta, int direction)
{
    if constexpr (std::is_floating_point<T>::value)
        return direction > 0 ? value + delta : value - delta;
    else
        return static_cast<T>(direction > 0 ? static_cast<uint32>(value) + static_cast<uint32>(delta)
                                            : static_cast<uint32>(value) - static_cast<uint32>(delta));
}
} // namespace

template <class T>
Option<T>::Option(const char* name, const T& defaultValue, void* context)
    : OptionBase(name, context),
      m_default(defaultValue),
      m_value(defaultValue),
      m_savedValue(defaultValue),
      m_emptyValue(),
      m_onPreModify(nullptr),
      m_onPostModify(nullptr),
      m_limits(nullptr),
      m_step(UnitStep<T>())
{
    NotifyAdded();
}

template <class T>
Option<T>::~Option()
{
    NotifyRemoved();
    if (m_limits)
        KIV_DELETE_ON(OptionInternal::GetAllocator(), m_limits);
    if constexpr (IsText<T>())
    {
        // Current and saved value may share one heap copy: free it once.
        if (m_value != m_default)
            OptionInternal::FreeText(m_value);
        if (m_savedValue != m_default && m_savedValue != m_value)
            OptionInternal::FreeText(m_savedValue);
    }
}

template <class T>
const char* Option<T>::GetTypeName() const
{
    return OptionTypeInfo<T>::Name();
}

template <class T>
int Option<T>::GetType() const
{
    return OptionTypeInfo<T>::kCode;
}

template <class T>
T Option<T>::ReadValue(const char* value, const char* token) const
{
    return OptionInternal::ReadValue(*this, value, token);
}

template <class T>
void Option<T>::Store(const T& value, bool setCurrent, bool setSaved)
{
    if constexpr (IsText<T>())
    {
        // The new text is settled (default pointer or a fresh copy) before any old
        // copy is freed: `value` may point into one of them.
        const char* stored = value;
        if (stored != m_default)
            stored = OptionInternal::TextEqual(stored, m_default) ? m_default : OptionInternal::CopyText(stored);

        // Current and saved value may share one heap copy: it goes only when
        // neither keeps it.
        if (setCurrent && m_value != m_default && (setSaved || m_value != m_savedValue))
            OptionInternal::FreeText(m_value);
        if (setSaved && m_savedValue != m_default && m_savedValue != m_value)
            OptionInternal::FreeText(m_savedValue);
        if (setCurrent)
            m_value = stored;
        if (setSaved)
            m_savedValue = stored;
    }
    else
    {
        if (setCurrent)
            m_value = value;
        if (setSaved)
            m_savedValue = value;
    }
}

template <class T>
void Option<T>::Set(const T& value)
{
    if (value == m_value)
        return;
    T proposed = value;
    if (m_onPreModify && !m_onPreModify(this, &proposed))
        return;
    m_flags &= ~static_cast<uint32>(kOptionFlagSetFromCommandLine);
    Store(proposed, true, true);
    if (m_onPostModify)
        m_onPostModify(this);
    OptionManager::Get()->NotifyPostModify(this);
}

template <class T>
Option<T>& Option<T>::operator=(const Option& other)
{
    Set(other.m_value);
    return *this;
}

template <class T>
void Option<T>::SetFromString(const char* value, const char* token, OptionSource mode)
{
    if (m_flags & kOptionFlagNoParse)
        return;

    bool setCurrent = false;
    bool setSaved = false;
    switch (mode)
    {
    case kOptionSourceCommandLine:
        setCurrent = true;
        break;
    case kOptionSourceArgFile:
        // A value given on the command line wins over the argument file.
        setSaved = true;
        setCurrent = (m_flags & kOptionFlagSetFromCommandLine) == 0;
        break;
    case kOptionSourceLive:
        setCurrent = true;
        setSaved = true;
        break;
    default:
        KIV_ASSERT(false);
        return;
    }

    // Read (and logged) before the pre-modify callback may veto it.
    T parsed = ReadValue(value, token);
    if (m_onPreModify && !m_onPreModify(this, &parsed))
        return;
    if (mode == kOptionSourceCommandLine)
        m_flags |= kOptionFlagSetFromCommandLine;
    Store(parsed, setCurrent, setSaved);
    if (m_onPostModify)
        m_onPostModify(this);
    OptionManager::Get()->NotifyPostModify(this);
}

template <class T>
void Option<T>::GetSavedValueString(DebugString& out) const
{
    OptionInternal::AppendValue(out, m_savedValue);
}

template <class T>
void Option<T>::GetDefaultValueString(DebugString& out) const
{
    OptionInternal::AppendValue(out, m_default);
}

template <class T>
void Option<T>::GetValueString(DebugString& out) const
{
    OptionInternal::AppendValue(out, m_value);
}

template <class T>
void Option<T>::GetDisplayString(DebugString& out) const
{
    if (m_limits && !m_limits->isRange)
    {
        for (int32 i = 0; i < m_limits->count; ++i)
        {
            if (OptionInternal::ValuesEqual<T>(m_limits->values[i].value, m_value))
            {
                out.Append(m_limits->values[i].name.CStr());
                return;
            }
        }
    }
    OptionInternal::AppendValue(out, m_value);
}

template <class T>
int Option<T>::GetNumLimitStrings() const
{
    if constexpr (std::is_same<T, bool>::value)
    {
        // A bool's value names are for display only.
        return OptionBase::GetNumLimitStrings();
    }
    else
    {
        if (!m_limits)
            return 0;
        const int32 count = m_limits->count > 0 ? m_limits->count : 0;
        return 2 * count + 3;
    }
}

template <class T>
bool Option<T>::GetLimitStrings(DebugString* out) const
{
    if constexpr (std::is_same<T, bool>::value)
    {
        return OptionBase::GetLimitStrings(out);
    }
    else
    {
        if (!m_limits)
            return false;
        for (int i = 0; i < 3; ++i)
            out[i] = DebugString();
        if (m_limits->isRange || IsText<T>())
        {
            OptionInternal::AppendValue(out[0], m_limits->min);
            OptionInternal::AppendValue(out[1], m_limits->max);
            OptionInternal::AppendValue(out[2], m_limits->step);
        }
        for (int32 i = 0; i < m_limits->count; ++i)
        {
            out[3 + 2 * i] = DebugString();
            OptionInternal::AppendValue(out[3 + 2 * i], m_limits->values[i].value);
            out[4 + 2 * i] = m_limits->values[i].name;
        }
        return true;
    }
}

template <class T>
bool Option<T>::IsChanged() const
{
    // Text options compare pointers: a text equal to the default shares it.
    return !(m_savedValue == m_default);
}

template <class T>
void Option<T>::StepBy(int direction)
{
    if constexpr (std::is_same<T, bool>::value)
    {
        // Off to on going up, on to off going down; the other end wraps only for
        // options whose owner vets changes with a pre-modify callback.
        const bool target = direction > 0;
        if (m_value != target || m_onPreModify)
            Set(m_value != target ? target : !target);
    }
    else
    {
        if (m_limits && !m_limits->isRange)
        {
            const int32 count = m_limits->count;
            for (int32 i = 0; i < count; ++i)
            {
                if (OptionInternal::ValuesEqual<T>(m_limits->values[i].value, m_value))
                {
                    const int32 next = direction > 0 ? (i + 1) % count : (i + count - 1) % count;
                    Set(m_limits->values[next].value);
                    return;
                }
            }
            return;
        }
        if constexpr (!IsText<T>())
        {
            T delta;
            if (m_limits)
                delta = StepProduct(m_limits->step, m_step);
            else if constexpr (std::is_same<T, float>::value)
                delta = 1.0f; // the multiplier applies to ranged floats only
            else
                delta = m_step;
            Set(StepSum(m_value, delta, direction));
        }
    }
}

template <class T>
void Option<T>::Increment()
{
    StepBy(1);
}

template <class T>
void Option<T>::Decrement()
{
    StepBy(-1);
}

template <class T>
void Option<T>::SetOnPreModify(PreModifyCallback callback)
{
    KIV_ASSERT(m_onPreModify == 0);
    if constexpr (!std::is_same<T, short int>::value)
        KIV_ASSERT(m_names[0] != 0);
    m_onPreModify = callback;
}

template <class T>
void Option<T>::SetOnPostModify(PostModifyCallback callback)
{
    KIV_ASSERT(m_onPostModify == 0);
    KIV_ASSERT(m_names[0] != 0);
    m_onPostModify = callback;
}

template <class T>
void Option<T>::SetOverrideValue(const T& emptyValue)
{
    m_flags |= kOptionFlagEmptyValueSet;
    m_emptyValue = emptyValue;
}

template <class T>
void Option<T>::SetLimits(const OptionLimits<T>& limits)
{
    if (m_limits)
        KIV_DELETE_ON(OptionInternal::GetAllocator(), m_limits);
    m_limits = KIV_NEW_ON(OptionInternal::GetAllocator(), OptionLimits<T>, GetOptionsMemTag(), limits);
    if (OptionManager::OptionCallback changed = OptionManager::Get()->GetOnOptionLimitsChanged())
        changed(this);
}

template class Option<bool>;
template class Option<int>;
template class Option<short int>;
template class Option<float>;
template class Option<const char*>;
} // namespace kiv
