// Pre-modify callbacks that refuse values outside an option's limits. Their
// messages go to the default log, not the "Options" channel: they report a
// caller's value, not a parse.

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
template <class T>
bool CheckIntegerLimits(const Option<T>* option, T value, const char* rangeFormat, const char* listFormat)
{
    const OptionLimits<T>* limits = option->GetLimits();
    KIV_ASSERT(limits);
    if (!limits)
        return true;
    const uint32 logId = static_cast<uint32>(g_defaultLog.GetIndex());
    if (limits->isRange)
    {
        if (limits->min <= value && value <= limits->max)
            return true;
        TraceLogPrintf(logId, rangeFormat, static_cast<int>(value), static_cast<int>(limits->min),
                       static_cast<int>(limits->max));
        return false;
    }
    for (int32 i = 0; i < limits->count; ++i)
    {
        if (limits->values[i].value == value)
            return true;
    }
    TraceLogPrintf(logId, listFormat, static_cast<int>(value));
    return false;
}
} // namespace

bool CheckIntOptionLimits(Option<int>* option, int* value)
{
    return CheckIntegerLimits<int>(option, *value, "Int option %d is not within specified limits [%d, %d]",
                                   "Int option %d is not an allowed value.");
}

bool CheckInt16OptionLimits(Option<short int>* option, short int* value)
{
    return CheckIntegerLimits<short int>(option, *value, "Int16 option %d is not within specified limits [%d, %d]",
                                         "Int16 option %d is not an allowed value.");
}

bool CheckFloatOptionLimits(Option<float>* option, float* value)
{
    const OptionLimits<float>* limits = option->GetLimits();
    if (!limits || !limits->isRange)
        return true;
    if (limits->min <= *value && *value <= limits->max)
        return true;
    TraceLogPrintf(static_cast<uint32>(g_defaultLog.GetIndex()),
                   "Float option %f is not within specified limits [%f, %f]", static_cast<double>(*value),
                   static_cast<double>(limits->min), static_cast<double>(limits->max));
    return false;
}
} // namespace kiv
