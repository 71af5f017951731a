// Option text as the argument file, the command line and the PC tool send
// it, applied to options of every type, with and without limits.
#include "fuzzsupport/FuzzEnvironment.h"

#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <string>

namespace kiv
{
// The registry keeps every unknown option of argument-file text so that it
// can write the file back whole; each input starts from an empty list.
class OptionManagerTestAccess
{
public:
    static void ClearUnknownOptions() { OptionManager::Get()->m_unknownOptions.clear(); }
};
} // namespace kiv

namespace
{
using namespace kiv;

int s_optionsFuzzCommands = 0;
void OptionsFuzzCommand(CommandOption*)
{
    ++s_optionsFuzzCommands;
}

const OptionValueName<int> kOptionsFuzzModes[] = {{0, DebugString("Off")}, {1, DebugString("On")}, {7, DebugString("Seven")}};
const OptionValueName<const char*> kOptionsFuzzTexts[] = {{"low", DebugString("Low")}, {"high", DebugString("High")}};

// The options every input is applied to, made once.
struct OptionsFuzzSet
{
    Option<bool> flag{"Fuzz/Options/Flag", false};
    Option<int> ranged{"Fuzz/Options/Ranged", 5};
    Option<int> listed{"Fuzz/Options/Listed", 1};
    Option<short int> small{"Fuzz/Options/Small", 3};
    Option<float> scale{"Fuzz/Options/Scale", 1.0f};
    Option<const char*> text{"Fuzz/Options/Text", "default"};
    Option<const char*> quality{"Fuzz/Options/Quality", "low"};
    CommandOption command{"Fuzz/Options/Command", &OptionsFuzzCommand};

    OptionsFuzzSet()
    {
        flag.AddName("fflag");
        ranged.AddName("franged");
        ranged.AddName("fr");
        ranged.SetLimits(OptionLimits<int>(-10, 100, 5));
        ranged.SetOnPreModify(&CheckIntOptionLimits);
        listed.AddName("flisted");
        listed.SetLimits(OptionLimits<int>(kOptionsFuzzModes, 3));
        listed.SetOnPreModify(&CheckIntOptionLimits);
        small.AddName("fsmall");
        small.SetLimits(OptionLimits<short int>(-5, 500, 1));
        small.SetOnPreModify(&CheckInt16OptionLimits);
        scale.AddName("fscale");
        scale.SetLimits(FloatRange(0.0f, 4.0f, 0.25f));
        scale.SetOnPreModify(&CheckFloatOptionLimits);
        text.AddName("ftext");
        text.SetOverrideValue("named");
        quality.AddName("fquality");
        quality.SetLimits(OptionLimits<const char*>(kOptionsFuzzTexts, 2));
        command.AddName("fcommand");
    }
    void Reset()
    {
        flag.Set(false);
        ranged.Set(5);
        listed.Set(1);
        small.Set(3);
        scale.Set(1.0f);
        text.Set("default");
        quality.Set("low");
        OptionManagerTestAccess::ClearUnknownOptions();
    }
    void Read()
    {
        DebugString out;
        for (OptionBase* o : {static_cast<OptionBase*>(&flag), static_cast<OptionBase*>(&ranged),
                              static_cast<OptionBase*>(&listed), static_cast<OptionBase*>(&small),
                              static_cast<OptionBase*>(&scale), static_cast<OptionBase*>(&text),
                              static_cast<OptionBase*>(&quality)})
        {
            o->GetValueString(out);
            o->GetSavedValueString(out);
            o->GetDisplayString(out);
            o->Increment();
            o->Decrement();
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::InitEnvironment();
    static OptionsFuzzSet s_set;
    s_set.Reset();
    // Text ends at its first 0 byte, as the file reader and the tool link hand it over.
    const std::string text(reinterpret_cast<const char*>(data), size);
    OptionManager* manager = OptionManager::Get();
    manager->ParseCommandLine(text.c_str(), kOptionSourceArgFile);
    manager->ParseCommandLine(text.c_str(), kOptionSourceCommandLine);
    manager->ParseCommandLine(text.c_str(), kOptionSourceLive);
    s_set.Read();
    return 0;
}
