#include "kivSys/Types.h"

namespace kiv
{
// Keeps the module non-empty while its services are added file by file.
const char* GetSysModuleName()
{
    return "kivSys";
}
} // namespace kiv
