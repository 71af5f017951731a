// The file-replay entry of a fuzz target, for builds without a fuzzing
// engine: every file named on the command line (folders: every file in them,
// recursively, in name order) is passed to the target once. A fault ends the
// process through the sanitizers; a clean run prints how many inputs ran.
#include "fuzzsupport/FuzzEnvironment.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{
bool ReplayFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exactly sized copy, as the fuzzing engine passes it, so a read past
    // the input's end is caught.
    uint8_t* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
    std::copy(bytes.begin(), bytes.end(), copy);
    LLVMFuzzerTestOneInput(copy, bytes.size());
    delete[] copy;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        }
        else if (std::filesystem::exists(path, ec))
        {
            inputs.push_back(path);
        }
        else
        {
            std::fprintf(stderr, "replay: no such input %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    uint32_t ran = 0;
    for (const std::filesystem::path& path : inputs)
    {
        if (!ReplayFile(path))
            return 2;
        ++ran;
    }
    std::printf("replayed %u inputs\n", unsigned(ran));
    return ran > 0 ? 0 : 1;
}
