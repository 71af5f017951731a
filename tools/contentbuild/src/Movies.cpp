#include "contentbuild/Movies.h"

#include "contentwriter/MovieWriter.h"
#include "contentwriter/SubtitleScriptWriter.h"

#include <cstdio>
#include <map>

namespace kiv
{
namespace contentbuild
{
namespace
{
const char* const kSubtitleKeys[] = {"lang_english", "lang_french",    "lang_german",    "lang_italian",
                                     "lang_spanish", "lang_japanese",  "lang_portuguese", "lang_polish",
                                     "lang_ukenglish", "lang_russian", "lang_czech",     "lang_dutch",
                                     "lang_hungarian", "lang_arabic",  "lang_korean",    "lang_chinese"};
} // namespace

std::string SubtitleText(const std::vector<std::pair<float, std::string>>& subtitles)
{
    std::string out;
    for (const auto& s : subtitles)
    {
        char stamp[32];
        std::snprintf(stamp, sizeof(stamp), "\\(%.3f)", double(s.first));
        out += stamp;
        for (char c : s.second)
        {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\uE020";
            else
                out += c;
        }
        out += "\\n";
    }
    return out;
}

bool BuildMovies(const std::string& outRoot, const std::vector<std::string>& textSources,
                 const std::vector<std::string>& movieSources, std::string& error)
{
    std::vector<LanguageTexts> languages;
    for (const std::string& path : textSources)
    {
        SourceFile file;
        LanguageTexts l;
        if (!file.Load(path, error))
            return false;
        if (!ReadLanguage(file, l, error))
            return false;
        languages.push_back(l);
    }
    for (const std::string& path : movieSources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        if (file.GetBlocks().size() != 1 || file.GetBlocks()[0].m_kind != "movie" ||
            file.GetBlocks()[0].m_name != SourceStem(path))
        {
            error = path + ": a movie file holds one [movie <name>] block, <name> its file's name";
            return false;
        }
        const SourceBlock& block = file.GetBlocks()[0];
        SourceReader r(file, block);
        for (const SourceLine& line : block.m_lines)
            if (line.m_key != "size" && line.m_key != "rate" && line.m_key != "seconds" && line.m_key != "colours" &&
                line.m_key != "tone" && line.m_key != "subtitle")
                r.Error(line.m_line, "unknown key \"" + line.m_key + "\"");
        const std::vector<float> size = r.Floats("size", 2, true);
        const std::vector<float> rate = r.Floats("rate", 2, true);
        const float seconds = r.Float("seconds", 1.0f, true);
        const std::vector<float> colours = r.Floats("colours", 6, true);
        const uint32_t width = uint32_t(size[0]), height = uint32_t(size[1]);
        if (width < 8 || height < 8 || width > 1280 || height > 720 || rate[0] < 1 || rate[1] < 1 || seconds <= 0 ||
            seconds > 60)
            r.Error(0, "a movie is 8x8 to 1280x720, at least one frame a second, up to a minute long");
        std::vector<std::pair<float, std::string>> subtitles; // time, key
        for (const SourceLine* line : block.FindAll("subtitle"))
        {
            float at = 0.0f;
            if (!r.Expect(*line, 2) || !r.ToFloat(*line, 0, at))
                break;
            if (languages.empty() || TextIndex(languages[0], line->m_values[1]) < 0)
                r.Error(line->m_line, "unknown text \"" + line->m_values[1] + "\"");
            subtitles.push_back({at, line->m_values[1]});
        }
        if (!r.Ok())
        {
            error = r.GetError();
            return false;
        }
        content::MovieWriter movie(width, height, uint32_t(rate[0]), uint32_t(rate[1]));
        const uint32_t frames = uint32_t(seconds * rate[0] / rate[1] + 0.5f);
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float t = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
            auto mix = [&](int k) { return uint8_t(colours[k] + (colours[k + 3] - colours[k]) * t + 0.5f); };
            movie.AddSolidFrame(mix(0), mix(1), mix(2));
        }
        if (block.Find("tone"))
        {
            const uint32_t hertz = uint32_t(r.Int("tone", 220, false, 20, 20000));
            for (const LanguageTexts& l : languages)
                movie.AddTrack(uint32_t(l.m_id), 22050, 1, content::MovieWriter::MakeTone(22050, hertz, seconds));
        }
        content::SubtitleScriptWriter script;
        for (const LanguageTexts& l : languages)
        {
            const std::map<std::string, std::string> texts(l.m_texts.begin(), l.m_texts.end());
            std::vector<std::pair<float, std::string>> lines;
            for (const auto& s : subtitles)
            {
                const auto found = texts.find(s.second);
                lines.push_back({s.first, found == texts.end() ? std::string() : found->second});
            }
            script.AddLine(kSubtitleKeys[l.m_id], SubtitleText(lines));
        }
        if (!WriteIfChanged(outRoot + "/movies/" + block.m_name + ".bik", movie.Build(), error) ||
            !WriteIfChanged(outRoot + "/local/localization/movies/" + block.m_name + ".sch", script.Build(), error))
            return false;
    }
    return true;
}
} // namespace contentbuild
} // namespace kiv
