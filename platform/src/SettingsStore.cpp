#include "platform/SettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
const char kStoreFolderName[] = "velmora";
const char kStoreFileName[] = "settings.txt";

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Creates every missing folder of `path` up to its last separator.
bool MakeParentFolders(const std::string& path)
{
    for (size_t i = 1; i < path.size(); ++i)
    {
        if (path[i] != '/')
            continue;
        const std::string folder = path.substr(0, i);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string Escape(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool Unescape(const std::string& text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\')
        {
            *out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i])
        {
        case '\\': *out += '\\'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

SettingsStore::SettingsStore(const char* path) : m_path(path && *path ? path : GetDefaultPath())
{
}

std::string SettingsStore::GetDefaultPath()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"))
    {
        if (home[0] == '/')
            base = std::string(home) + "/.config";
    }
    if (base.empty())
        return std::string();
    return base + "/" + kStoreFolderName + "/" + kStoreFileName;
}

bool SettingsStore::ValidName(const char* text)
{
    if (!text || !*text || std::strlen(text) > kMaxNameChars)
        return false;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '\n' || *p == '\r' || *p == '=' || *p == '[' || *p == ']')
            return false;
    }
    return true;
}

const SettingsStore::Value* SettingsStore::Find(const char* key, const char* name, char type) const
{
    if (!key || !name)
        return nullptr;
    auto k = m_keys.find(key);
    if (k == m_keys.end())
        return nullptr;
    auto v = k->second.find(name);
    if (v == k->second.end() || v->second.m_type != type)
        return nullptr;
    return &v->second;
}

bool SettingsStore::GetInt(const char* key, const char* name, int32_t* out) const
{
    const Value* v = Find(key, name, 'i');
    if (!v || !out)
        return false;
    *out = int32_t(std::strtol(v->m_bytes.c_str(), nullptr, 10));
    return true;
}

bool SettingsStore::GetString(const char* key, const char* name, std::string* out) const
{
    const Value* v = Find(key, name, 's');
    if (!v || !out)
        return false;
    *out = v->m_bytes;
    return true;
}

bool SettingsStore::GetBinary(const char* key, const char* name, std::vector<uint8_t>* out) const
{
    const Value* v = Find(key, name, 'b');
    if (!v || !out)
        return false;
    out->assign(v->m_bytes.begin(), v->m_bytes.end());
    return true;
}

void SettingsStore::SetInt(const char* key, const char* name, int32_t value)
{
    if (!ValidName(key) || !ValidName(name))
        return;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(value));
    m_keys[key][name] = Value{'i', text};
}

void SettingsStore::SetString(const char* key, const char* name, const char* value)
{
    if (!ValidName(key) || !ValidName(name) || !value || std::strlen(value) > kMaxValueBytes)
        return;
    m_keys[key][name] = Value{'s', value};
}

void SettingsStore::SetBinary(const char* key, const char* name, const void* data, uint32_t size)
{
    if (!ValidName(key) || !ValidName(name) || (!data && size) || size > kMaxValueBytes)
        return;
    m_keys[key][name] = Value{'b', std::string(static_cast<const char*>(data), size)};
}

void SettingsStore::Remove(const char* key, const char* name)
{
    if (!key)
        return;
    auto k = m_keys.find(key);
    if (k == m_keys.end())
        return;
    if (!name)
        m_keys.erase(k);
    else
        k->second.erase(name);
}

bool SettingsStore::HasKey(const char* key) const
{
    return key && m_keys.count(key) != 0;
}

bool SettingsStore::Parse(const std::string& text, std::string* error)
{
    ValueMap* current = nullptr;
    size_t lineNumber = 0;
    size_t pos = 0;
    char reason[96];
    while (pos < text.size())
    {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            const std::string key = line.size() >= 2 && line.back() == ']' ? line.substr(1, line.size() - 2) : "";
            if (!ValidName(key.c_str()))
            {
                std::snprintf(reason, sizeof(reason), "bad key on line %u", unsigned(lineNumber));
                *error = reason;
                return false;
            }
            current = &m_keys[key];
            continue;
        }
        const size_t eq = line.find('=');
        const std::string name = eq == std::string::npos ? "" : line.substr(0, eq);
        if (!current || !ValidName(name.c_str()) || line.size() < eq + 3 || line[eq + 2] != ':')
        {
            std::snprintf(reason, sizeof(reason), "bad value on line %u", unsigned(lineNumber));
            *error = reason;
            return false;
        }
        const char type = line[eq + 1];
        const std::string body = line.substr(eq + 3);
        Value value{type, std::string()};
        bool ok = false;
        if (type == 'i')
        {
            char* stop = nullptr;
            errno = 0;
            const long number = std::strtol(body.c_str(), &stop, 10);
            ok = !body.empty() && *stop == '\0' && errno == 0 && number >= INT32_MIN && number <= INT32_MAX;
            value.m_bytes = body;
        }
        else if (type == 's')
            ok = Unescape(body, &value.m_bytes);
        else if (type == 'b' && body.size() % 2 == 0)
        {
            ok = true;
            for (size_t i = 0; ok && i < body.size(); i += 2)
            {
                const int hi = HexDigitValue(body[i]);
                const int lo = HexDigitValue(body[i + 1]);
                ok = hi >= 0 && lo >= 0;
                value.m_bytes += char(hi * 16 + lo);
            }
        }
        if (!ok)
        {
            std::snprintf(reason, sizeof(reason), "bad value on line %u", unsigned(lineNumber));
            *error = reason;
            return false;
        }
        (*current)[name] = value;
    }
    return true;
}

SettingsStore::LoadResult SettingsStore::Load(std::string* error)
{
    m_keys.clear();
    std::string reason;
    if (m_path.empty())
    {
        if (error)
            *error = "no configuration folder";
        return kLoadDamaged;
    }
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return kLoadMissing;
        if (error)
            *error = std::string("cannot open: ") + std::strerror(errno);
        return kLoadDamaged;
    }
    std::string text;
    char buffer[4096];
    bool readOk = true;
    for (;;)
    {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            readOk = false;
            reason = std::string("cannot read: ") + std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        if (text.size() + size_t(n) > kMaxFileBytes)
        {
            readOk = false;
            reason = "file too large";
            break;
        }
        text.append(buffer, size_t(n));
    }
    close(fd);
    if (readOk && text.find('\0') != std::string::npos)
    {
        readOk = false;
        reason = "binary data in the file";
    }
    if (!readOk || !Parse(text, &reason))
    {
        m_keys.clear();
        if (error)
            *error = reason;
        return kLoadDamaged;
    }
    return kLoadOk;
}

bool SettingsStore::Save(std::string* error) const
{
    std::string reason;
    if (m_path.empty())
    {
        if (error)
            *error = "no configuration folder";
        return false;
    }
    std::string text;
    for (const auto& key : m_keys)
    {
        text += "[" + key.first + "]\n";
        for (const auto& value : key.second)
        {
            text += value.first + "=" + value.second.m_type + ":";
            if (value.second.m_type == 'b')
            {
                static const char kHex[] = "0123456789abcdef";
                for (unsigned char c : value.second.m_bytes)
                {
                    text += kHex[c >> 4];
                    text += kHex[c & 15];
                }
            }
            else
                text += Escape(value.second.m_bytes);
            text += "\n";
        }
    }

    const std::string temp = m_path + ".tmp";
    if (!MakeParentFolders(m_path))
        reason = std::string("cannot create the folder: ") + std::strerror(errno);
    int fd = reason.empty() ? open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    if (reason.empty() && fd < 0)
        reason = std::string("cannot create the temporary file: ") + std::strerror(errno);
    if (fd >= 0)
    {
        const bool written = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
        if (!written)
            reason = std::string("cannot write: ") + std::strerror(errno);
        if (close(fd) != 0 && reason.empty())
            reason = std::string("cannot close: ") + std::strerror(errno);
        if (reason.empty() && rename(temp.c_str(), m_path.c_str()) != 0)
            reason = std::string("cannot replace the old file: ") + std::strerror(errno);
        if (!reason.empty())
            unlink(temp.c_str());
    }
    if (!reason.empty())
    {
        if (error)
            *error = reason;
        return false;
    }
    return true;
}
} // namespace platform
