#include "contentbuild/ContentLayout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace kiv
{
namespace contentbuild
{
namespace
{
bool MakeFoldersFor(const std::string& path)
{
    for (size_t i = 1; i < path.size(); ++i)
    {
        if (path[i] != '/')
            continue;
        const std::string folder = path.substr(0, i);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

bool ContentLayout::ArchiveName(const std::string& loosePath, std::string& out)
{
    if (loosePath.empty() || loosePath[0] == '/' || loosePath.find("./") != std::string::npos ||
        loosePath.find("/.") != std::string::npos || loosePath[0] == '.')
        return false;
    if (StartsWith(loosePath, AssetRoot() + "/"))
        out = std::string(Config()) + "/" + loosePath.substr(AssetRoot().size() + 1);
    else if (StartsWith(loosePath, DataRoot() + "/"))
        out = std::string(Config()) + "/" + loosePath.substr(DataRoot().size() + 1);
    else
        out = loosePath;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return true;
}

std::string ContentLayout::GamePath(const std::string& loosePath)
{
    std::string out = loosePath;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

std::string SourceStem(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool ReadWhole(const std::string& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteIfChanged(const std::string& path, const Bytes& bytes, std::string& error)
{
    Bytes old;
    if (ReadWhole(path, old) && old == bytes)
        return true;
    if (!MakeFoldersFor(path))
    {
        error = "cannot make the folders of " + path;
        return false;
    }
    const std::string temp = path + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
    {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteIfChanged(const std::string& path, const std::string& text, std::string& error)
{
    return WriteIfChanged(path, Bytes(text.begin(), text.end()), error);
}
} // namespace contentbuild
} // namespace kiv
