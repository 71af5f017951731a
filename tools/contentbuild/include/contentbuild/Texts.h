#pragma once
// The localisation texts: one source per language,
//
//   [language english]
//   fixed 0 product_name "Velmora"     fixed id 0 names the text product_name
//   text door_opens "The door opens."  a text known by its key
//
// Every language lists the same keys; the first language's order gives the
// string indices, so an index means the same text in every table.

#include "contentbuild/ContentLayout.h"
#include "contentbuild/SourceFile.h"

#include <map>

namespace kiv
{
namespace contentbuild
{
struct LanguageTexts
{
    std::string m_language;                                   // "english"
    int32_t m_id = -1;                                        // 0 english, 1 french ...
    std::vector<std::pair<std::string, std::string>> m_texts; // key, text (file order)
    std::map<uint32_t, std::string> m_fixed;                  // fixed id -> key
};

// The game's id of a language name ("english" 0 ... "chinese" 15), or -1.
int32_t LanguageId(const std::string& name);

// Reads the [language] block of `file`; false with `error` set.
bool ReadLanguage(const SourceFile& file, LanguageTexts& out, std::string& error);
// The string index of `key` (its position in `reference`), or -1.
int32_t TextIndex(const LanguageTexts& reference, const std::string& key);
// "locals.bin" of `language`, its strings in the order of `reference`;
// false when the two do not hold the same keys and fixed ids.
bool BuildLocals(const LanguageTexts& reference, const LanguageTexts& language, Bytes& out, std::string& error);
// The loose name of a language's table ("local/locals_english.bin" below
// the data root) and the variant list that makes "local\locals.bin" pick
// one of them by the file system's specialisation mask (bit = language id).
std::string LocalsLoosePath(const std::string& language);
std::string LocalsVariantList(const std::vector<LanguageTexts>& languages);

// The texts step: `sources` are the language files, the first the reference.
bool BuildTexts(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error);
} // namespace contentbuild
} // namespace kiv
