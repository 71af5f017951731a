#include "kivSave/SaveDataRecord.h"

namespace kiv
{
namespace
{
SaveDataRecord s_saveDataRecord = {};
} // namespace

SaveDataRecord* GetSaveData()
{
    return &s_saveDataRecord;
}
} // namespace kiv
