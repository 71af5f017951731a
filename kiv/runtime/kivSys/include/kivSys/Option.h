#pragma once
// kiv::Option<T>: a registered option holding a value of type T, one of bool,
// int, short int, float and const char* (text); kiv::CommandOption: an option
// without a value that runs a function when it is named or selected.
//
// Each typed option keeps a default value (fixed at construction), a current
// value (what the program reads) and a saved value (what WriteOptions writes):
//  - Set moves current and saved together;
//  - text from the command line moves only the current value and marks it, so
//    that a later argument file changes only the saved value;
//  - the argument file moves the saved value (and the current one unless marked);
//  - a live edit from the PC tool moves both.
//
// Text options: the default must be static text and is never freed. The current
// and saved value point either at the default itself (whenever their text equals
// the default text) or at a private heap copy, which the option owns.
//
// Options are read and changed on the main thread; nothing here is locked.

#include "kivSys/OptionBase.h"
#include "kivSys/OptionLimits.h"

namespace kiv
{
template <class T>
class Option : public OptionBase
{
public:
    // Called before a change with the proposed value, which it may rewrite;
    // returning false vetoes the change.
    typedef bool (*PreModifyCallback)(Option<T>* option, T* value);
    // Called after a change.
    typedef void (*PostModifyCallback)(Option<T>* option);

    // Registers the option with the default value (for text: a pointer to static
    // text, stored as is). Calls the registry's option-added hook when set.
    Option(const char* name, const T& defaultValue, void* context = nullptr);
    // Frees the limits record and any heap copy of the value texts.
    ~Option() override;

    const char* GetTypeName() const override;
    int GetType() const override;
    void SetFromString(const char* value, const char* token, OptionSource mode) override;
    void GetSavedValueString(DebugString& out) const override;
    void GetDefaultValueString(DebugString& out) const override;
    void GetValueString(DebugString& out) const override;
    void GetDisplayString(DebugString& out) const override;
    int GetNumLimitStrings() const override;
    bool GetLimitStrings(DebugString* out) const override;
    bool IsChanged() const override;
    void Increment() override;
    void Decrement() override;

    // Programmatic set: nothing happens when `value` equals the current value
    // (text: the same pointer). Else the pre-modify callback may veto or rewrite
    // it; then current and saved value take it, the command-line mark is cleared,
    // and the post-modify callback and the registry's observers are called.
    void Set(const T& value);
    // Set(other's current value).
    Option& operator=(const Option& other);

    const T& Get() const { return m_value; }
    operator const T&() const { return m_value; }
    const T& GetSavedValue() const { return m_savedValue; }
    const T& GetDefaultValue() const { return m_default; }
    const T& GetEmptyValue() const { return m_emptyValue; }

    // Each can be set once (asserted); the option must have a name.
    void SetOnPreModify(PreModifyCallback callback);
    void SetOnPostModify(PostModifyCallback callback);
    PreModifyCallback GetOnPreModify() const { return m_onPreModify; }
    PostModifyCallback GetOnPostModify() const { return m_onPostModify; }

    // The value the option takes when named without "=value" (text: static text).
    void SetOverrideValue(const T& emptyValue);
    // Replaces the limits record by a copy of `limits` (its entries are not
    // copied) and calls the registry's limits-changed hook. The current value is
    // not checked against the new limits.
    void SetLimits(const OptionLimits<T>& limits);
    const OptionLimits<T>* GetLimits() const { return m_limits; }

    // Multiplier of the debug menu's step (numeric types only; 1 at first).
    void SetStep(const T& step) { m_step = step; }
    const T& GetStep() const { return m_step; }

private:
    // Parses value text by the type's rules and logs the one line of the read.
    T ReadValue(const char* value, const char* token) const;
    // Stores an accepted value into the current and/or saved value.
    void Store(const T& value, bool setCurrent, bool setSaved);
    void StepBy(int direction);

    T m_default;
    T m_value;
    T m_savedValue;
    T m_emptyValue;
    PreModifyCallback m_onPreModify;
    PostModifyCallback m_onPostModify;
    OptionLimits<T>* m_limits; // owned copy, null when absent
    T m_step;                  // bool and text options do not use it
};

extern template class Option<bool>;
extern template class Option<int>;
extern template class Option<short int>;
extern template class Option<float>;
extern template class Option<const char*>;

class CommandOption : public OptionBase
{
public:
    typedef void (*Command)(CommandOption* option);

    // Registers the command; `command` runs on every SetFromString.
    CommandOption(const char* name, Command command, void* context = nullptr);
    ~CommandOption() override;

    const char* GetTypeName() const override { return "command"; }
    int GetType() const override { return kOptionTypeCommand; }
    // Runs the command whatever the value text and the mode (flag bit 3 aside).
    void SetFromString(const char* value, const char* token, OptionSource mode) override;
    // A command has no value: the value texts are empty.
    void GetSavedValueString(DebugString& out) const override;
    void GetDefaultValueString(DebugString& out) const override;
    void GetValueString(DebugString& out) const override;
    void GetDisplayString(DebugString& out) const override;
    bool IsChanged() const override { return false; }
    // Programming errors (assertion "false"); nothing happens.
    void Increment() override;
    void Decrement() override;

    Command GetCommand() const { return m_command; }

private:
    Command m_command;
};

// Pre-modify callbacks that keep a value inside the option's limits; an owner
// installs one with SetOnPreModify. Values outside are refused (logged to the
// root trace channel), never clamped.
// Int and int16: the option must have limits; accepts values within a range or
// equal to a listed entry.
bool CheckIntOptionLimits(Option<int>* option, int* value);
bool CheckInt16OptionLimits(Option<short int>* option, short int* value);
// Float: accepts anything without limits or with a list; else within the range.
bool CheckFloatOptionLimits(Option<float>* option, float* value);
} // namespace kiv
