// Arabic letter classes and contextual forms for right-to-left subtitles.
#include "kivMovie/MovieSubtitles.h"

namespace kiv
{
namespace
{
const uint32 kFirstFormLetter = 0x0622;

// Isolated, final, medial and initial forms (Arabic Presentation Forms-B) of
// U+0622..U+064A; 0 where the letter has no such form (the medial and initial
// forms of letters that join only to the right, U+063B..U+0640 entirely).
const uint16 kArabicForms[][4] = {
    {0xFE81, 0xFE82, 0, 0},           // 0622 alef with madda above
    {0xFE83, 0xFE84, 0, 0},           // 0623 alef with hamza above
    {0xFE85, 0xFE86, 0, 0},           // 0624 waw with hamza above
    {0xFE87, 0xFE88, 0, 0},           // 0625 alef with hamza below
    {0xFE89, 0xFE8A, 0xFE8C, 0xFE8B}, // 0626 yeh with hamza above
    {0xFE8D, 0xFE8E, 0, 0},           // 0627 alef
    {0xFE8F, 0xFE90, 0xFE92, 0xFE91}, // 0628 beh
    {0xFE93, 0xFE94, 0, 0},           // 0629 teh marbuta
    {0xFE95, 0xFE96, 0xFE98, 0xFE97}, // 062A teh
    {0xFE99, 0xFE9A, 0xFE9C, 0xFE9B}, // 062B theh
    {0xFE9D, 0xFE9E, 0xFEA0, 0xFE9F}, // 062C jeem
    {0xFEA1, 0xFEA2, 0xFEA4, 0xFEA3}, // 062D hah
    {0xFEA5, 0xFEA6, 0xFEA8, 0xFEA7}, // 062E khah
    {0xFEA9, 0xFEAA, 0, 0},           // 062F dal
    {0xFEAB, 0xFEAC, 0, 0},           // 0630 thal
    {0xFEAD, 0xFEAE, 0, 0},           // 0631 reh
    {0xFEAF, 0xFEB0, 0, 0},           // 0632 zain
    {0xFEB1, 0xFEB2, 0xFEB4, 0xFEB3}, // 0633 seen
    {0xFEB5, 0xFEB6, 0xFEB8, 0xFEB7}, // 0634 sheen
    {0xFEB9, 0xFEBA, 0xFEBC, 0xFEBB}, // 0635 sad
    {0xFEBD, 0xFEBE, 0xFEC0, 0xFEBF}, // 0636 dad
    {0xFEC1, 0xFEC2, 0xFEC4, 0xFEC3}, // 0637 tah
    {0xFEC5, 0xFEC6, 0xFEC8, 0xFEC7}, // 0638 zah
    {0xFEC9, 0xFECA, 0xFECC, 0xFECB}, // 0639 ain
    {0xFECD, 0xFECE, 0xFED0, 0xFECF}, // 063A ghain
    {0, 0, 0, 0},                     // 063B
    {0, 0, 0, 0},                     // 063C
    {0, 0, 0, 0},                     // 063D
    {0, 0, 0, 0},                     // 063E
    {0, 0, 0, 0},                     // 063F
    {0, 0, 0, 0},                     // 0640 tatweel
    {0xFED1, 0xFED2, 0xFED4, 0xFED3}, // 0641 feh
    {0xFED5, 0xFED6, 0xFED8, 0xFED7}, // 0642 qaf
    {0xFED9, 0xFEDA, 0xFEDC, 0xFEDB}, // 0643 kaf
    {0xFEDD, 0xFEDE, 0xFEE0, 0xFEDF}, // 0644 lam
    {0xFEE1, 0xFEE2, 0xFEE4, 0xFEE3}, // 0645 meem
    {0xFEE5, 0xFEE6, 0xFEE8, 0xFEE7}, // 0646 noon
    {0xFEE9, 0xFEEA, 0xFEEC, 0xFEEB}, // 0647 heh
    {0xFEED, 0xFEEE, 0, 0},           // 0648 waw
    {0xFEEF, 0xFEF0, 0, 0},           // 0649 alef maksura
    {0xFEF1, 0xFEF2, 0xFEF4, 0xFEF3}, // 064A yeh
};
static_assert(KIV_ARRAY_COUNT(kArabicForms) == 41, "one row per letter U+0622..U+064A");

enum ArabicFormColumn
{
    kFormIsolated = 0,
    kFormFinal = 1,
    kFormMedial = 2,
    kFormInitial = 3,
};

const uint16* FindArabicForms(uint32 c)
{
    if (c < kFirstFormLetter || c >= kFirstFormLetter + KIV_ARRAY_COUNT(kArabicForms))
        return nullptr;
    return kArabicForms[c - kFirstFormLetter];
}
} // namespace

bool IsArabicLetter(uint32 c)
{
    if (c >= 0x0600 && c <= 0x06FF)
    {
        return !(c == 0x060C || c == 0x060D || c == 0x060F || c == 0x061F || c == 0x0621 ||
                 (c >= 0x064B && c <= 0x0655) || c == 0x066D);
    }
    return (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFF);
}

uint32 GetArabicContextualForm(uint32 c, bool previousJoins, bool nextJoins, uint32 previous)
{
    const uint16* forms = FindArabicForms(c);
    if (!forms)
        return c;
    const uint16* previousForms = FindArabicForms(previous);
    const bool previousConnects = previousJoins && previousForms && previousForms[kFormMedial] != 0;
    int column = kFormIsolated;
    if (previousConnects && nextJoins)
        column = kFormMedial;
    else if (previousConnects)
        column = kFormFinal;
    else if (nextJoins)
        column = kFormInitial;
    return forms[column] ? forms[column] : c;
}
} // namespace kiv
