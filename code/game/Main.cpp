#include "kivSys/Types.h"

#include <cstdio>

// Until the application shell exists the program brings up what is built,
// says which deliverable it is and exits cleanly.
int main(int, char**)
{
#if KIV_FINAL
    std::printf("MIPO_win32_final: engine core initialised\n");
#else
    std::printf("MIPO_win32_release: engine core initialised\n");
#endif
    return 0;
}
