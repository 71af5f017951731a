#include "contentbuild/Texts.h"

#include "contentwriter/LocalsWriter.h"

#include <cstdio>
#include <set>

namespace kiv
{
namespace contentbuild
{
int32_t LanguageId(const std::string& name)
{
    static const char* const kNames[] = {"english", "french",  "german",    "italian", "spanish", "japanese",
                                         "portuguese", "polish", "ukenglish", "russian", "czech",   "dutch",
                                         "hungarian", "arabic", "korean",    "chinese"};
    for (int32_t i = 0; i < int32_t(sizeof(kNames) / sizeof(kNames[0])); ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

bool ReadLanguage(const SourceFile& file, LanguageTexts& out, std::string& error)
{
    const std::vector<const SourceBlock*> blocks = file.FindBlocks("language");
    if (blocks.size() != 1 || file.GetBlocks().size() != 1)
    {
        error = file.GetPath() + ": a texts file holds one [language <name>] block";
        return false;
    }
    SourceReader r(file, *blocks[0]);
    out = LanguageTexts();
    out.m_language = blocks[0]->m_name;
    out.m_id = LanguageId(out.m_language);
    if (out.m_id < 0)
        r.Error(0, "unknown language \"" + out.m_language + "\"");
    std::set<std::string> keys;
    for (const SourceLine& line : blocks[0]->m_lines)
    {
        std::string key, text;
        if (line.m_key == "fixed")
        {
            int64_t id = 0;
            if (!r.Expect(line, 3) || !r.ToInt(line, 0, id, 0, 1023))
                break;
            if (out.m_fixed.count(uint32_t(id)))
                r.Error(line.m_line, "fixed id " + std::to_string(id) + " given twice");
            key = line.m_values[1];
            text = line.m_values[2];
            out.m_fixed[uint32_t(id)] = key;
        }
        else if (line.m_key == "text")
        {
            if (!r.Expect(line, 2))
                break;
            key = line.m_values[0];
            text = line.m_values[1];
        }
        else
        {
            r.Error(line.m_line, "unknown key \"" + line.m_key + "\" (fixed, text)");
            break;
        }
        if (!keys.insert(key).second)
            r.Error(line.m_line, "text \"" + key + "\" given twice");
        out.m_texts.push_back({key, text});
    }
    if (!r.Ok())
        error = r.GetError();
    return r.Ok();
}

int32_t TextIndex(const LanguageTexts& reference, const std::string& key)
{
    for (size_t i = 0; i < reference.m_texts.size(); ++i)
        if (reference.m_texts[i].first == key)
            return int32_t(i);
    return -1;
}

bool BuildLocals(const LanguageTexts& reference, const LanguageTexts& language, Bytes& out, std::string& error)
{
    std::map<std::string, std::string> texts(language.m_texts.begin(), language.m_texts.end());
    if (texts.size() != reference.m_texts.size() || language.m_fixed != reference.m_fixed)
    {
        error = "the " + language.m_language + " texts do not list the same texts and fixed ids as the " +
                reference.m_language + " ones";
        return false;
    }
    content::LocalsWriter writer;
    for (const auto& entry : reference.m_texts)
    {
        const auto found = texts.find(entry.first);
        if (found == texts.end())
        {
            error = "the " + language.m_language + " texts lack \"" + entry.first + "\"";
            return false;
        }
        writer.AddString(found->second);
    }
    for (const auto& fixed : reference.m_fixed)
    {
        const int32_t index = TextIndex(reference, fixed.second);
        // An empty text stands for no text: the fixed id stays invalid.
        writer.SetFixed(fixed.first, texts[fixed.second].empty() ? -1 : index);
    }
    out = writer.Build();
    return true;
}

std::string LocalsLoosePath(const std::string& language)
{
    return ContentLayout::DataPath("local/locals_" + language + ".bin");
}

std::string LocalsVariantList(const std::vector<LanguageTexts>& languages)
{
    std::string text;
    for (const LanguageTexts& l : languages)
    {
        char mask[16];
        std::snprintf(mask, sizeof(mask), "%08X", 1u << l.m_id);
        text += std::string(mask) + " " + ContentLayout::GamePath(LocalsLoosePath(l.m_language)) + "\r\n";
    }
    return text;
}

bool BuildTexts(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error)
{
    std::vector<LanguageTexts> languages;
    for (const std::string& path : sources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        LanguageTexts l;
        if (!ReadLanguage(file, l, error))
            return false;
        if (l.m_language != SourceStem(path))
        {
            error = path + ": the texts of " + l.m_language + " are in " + l.m_language + ".txt";
            return false;
        }
        for (const LanguageTexts& other : languages)
            if (other.m_id == l.m_id)
            {
                error = path + ": language " + l.m_language + " given twice";
                return false;
            }
        languages.push_back(l);
    }
    if (languages.empty())
    {
        error = "no language given";
        return false;
    }
    for (const LanguageTexts& l : languages)
    {
        Bytes bytes;
        if (!BuildLocals(languages[0], l, bytes, error) ||
            !WriteIfChanged(outRoot + "/" + LocalsLoosePath(l.m_language), bytes, error))
            return false;
    }
    return WriteIfChanged(outRoot + "/" + ContentLayout::DataPath("local/locals.bin__spec.txt"),
                          LocalsVariantList(languages), error);
}
} // namespace contentbuild
} // namespace kiv
