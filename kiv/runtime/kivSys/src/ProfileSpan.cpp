#include "kivSys/ProfileSpan.h"

namespace kiv
{
void ProfileSpan::Enter(const char* format, ...)
{
    (void)format;
}

void ProfileSpan::Leave()
{
}
} // namespace kiv
