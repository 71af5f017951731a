#pragma once
// Movies: one source per movie, written as "movies/<name>.bik" and its
// subtitle script "local/localization/movies/<name>.sch" (both named from
// the game's root folder, where the player looks for them).
//
//   [movie intro]
//   size 64 36                  frame size in pixels
//   rate 30 1                   frames per second as a fraction
//   seconds 2                   length
//   colours 40 60 90  200 180 120   the frames fade from one colour to the other
//   tone 220                    (optional) a sound track per language, a tone
//   subtitle 0.2 text_key       a subtitle from the texts, due at 0.2 s
//
// The subtitle script holds one line per language of the texts.

#include "contentbuild/Texts.h"

namespace kiv
{
namespace contentbuild
{
// The subtitle text of one language: "\(<time>)<text>\n" per subtitle, with
// backslashes doubled and line feeds as the script's line-break escape.
std::string SubtitleText(const std::vector<std::pair<float, std::string>>& subtitles);
bool BuildMovies(const std::string& outRoot, const std::vector<std::string>& textSources,
                 const std::vector<std::string>& movieSources, std::string& error);
} // namespace contentbuild
} // namespace kiv
