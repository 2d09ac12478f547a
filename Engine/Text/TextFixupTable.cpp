// The fix-up tags: one row per tag name, language and position, sorted by the name's hash.
#include "Engine/Text/TextContext.h"
#include "Engine/Text/TextFixup.h"

// Resolves a tag hash, a language and a position to one fix-up row, by binary search over a
// constant table and a short scan through the rows that share the hash. Table and search depend on
// each other: rows stay in ascending hash order, so rows with one hash stand side by side. ROW
// takes the hash first and puts the values into the order of the struct's fields.
#define ROW(hash, language, type, position) {language, FIXUP_TYPE_##type, hash, position}
constexpr u32 ANY = TEXT_LANGUAGE_ANY;

// Within one hash the order of rows is their priority, as the scan returns the first fit. With
// FIXUP_N in language 3, position 0 gives the PLURAL row, position 1 passes on to the MARKER row,
// and position 2 fits both, so PLURAL wins.
const TextFixupRow TEXT_FIXUP_TABLE[TEXT_FIXUP_ROWS] = {
    ROW(FIXUP_MALE_FORM, ANY, MARKER, 1),     // erosdane
    ROW(FIXUP_M, ANY, MARKER, 1),
    ROW(FIXUP_PROPER, ANY, MARKER, 1),
    ROW(FIXUP_U, ANY, MARKER, 1),
    ROW(FIXUP_E, 4, PLURAL, 0),
    ROW(FIXUP_E, 3, PLURAL, 0),
    ROW(FIXUP_KO_GWA, 1, PARTICLE, 2),        // 과와
    ROW(FIXUP_EINEM, 3, ARTICLE, 2),
    ROW(FIXUP_PN, ANY, MARKER, 1),
    ROW(FIXUP_PF, ANY, MARKER, 1),
    ROW(FIXUP_DEN, 3, ARTICLE, 2),
    ROW(FIXUP_AN, 0, ARTICLE, 2),
    ROW(FIXUP_NOSEP, ANY, MARKER, 1),
    ROW(FIXUP_S, 5, PLURAL, 0),
    ROW(FIXUP_S, 0, PLURAL, 0),
    ROW(FIXUP_S, 2, PLURAL, 0),
    ROW(FIXUP_S, 3, PLURAL, 0),
    ROW(FIXUP_UNDERSCORE, 4, PLURAL, 0),
    ROW(FIXUP_F, ANY, MARKER, 1),
    ROW(FIXUP_RBRACKET, ANY, ESCAPE, 2),
    ROW(FIXUP_KO_EUN, 1, PARTICLE, 2),        // 은는
    ROW(FIXUP_EN, 3, PLURAL, 0),
    ROW(FIXUP_UN, 5, ARTICLE, 2),
    ROW(FIXUP_UN, 2, ARTICLE, 2),
    ROW(FIXUP_UN, 4, ARTICLE, 2),
    ROW(FIXUP_PLUR, ANY, MARKER, 2),
    ROW(FIXUP_A, 4, PLURAL, 0),
    ROW(FIXUP_EINES, 3, ARTICLE, 2),
    ROW(FIXUP_EL, 5, ARTICLE, 2),
    ROW(FIXUP_LBRACKET, ANY, ESCAPE, 2),
    ROW(FIXUP_HI, 4, PLURAL, 0),
    ROW(FIXUP_I, 4, PLURAL, 0),
    ROW(FIXUP_KO_EURO, 1, PARTICLE, 2),       // 으로로
    ROW(FIXUP_ER, 3, PLURAL, 0),
    ROW(FIXUP_SEP, ANY, ESCAPE, 2),
    ROW(FIXUP_DER, 3, ARTICLE, 2),
    ROW(FIXUP_FEMALE_FORM, ANY, MARKER, 1),   // unkuzav
    ROW(FIXUP_GENDER_FORM, ANY, GENDER, 0),   // f:"
    ROW(FIXUP_DES, 3, ARTICLE, 2),
    ROW(FIXUP_EINEN, 3, ARTICLE, 2),
    ROW(FIXUP_NULL, ANY, ESCAPE, 2),
    ROW(FIXUP_N, 3, PLURAL, 0),
    ROW(FIXUP_N, ANY, MARKER, 1),
    ROW(FIXUP_SING, ANY, MARKER, 2),
    ROW(FIXUP_LE, 2, ARTICLE, 2),
    ROW(FIXUP_P, ANY, MARKER, 1),
    ROW(FIXUP_ES, 5, PLURAL, 0),
    ROW(FIXUP_EIN, 3, ARTICLE, 2),
    ROW(FIXUP_THE, 0, ARTICLE, 2),
    ROW(FIXUP_AL, 2, PLURAL, 0),
    ROW(FIXUP_PM, ANY, MARKER, 1),
    ROW(FIXUP_DEM, 3, ARTICLE, 2),
    ROW(FIXUP_KO_I, 1, PARTICLE, 2),          // 이가
    ROW(FIXUP_IL, 4, ARTICLE, 2),
    ROW(FIXUP_PLURAL_FORM, ANY, PLURAL, 0),   // "
    ROW(FIXUP_B, ANY, BOUNDARY, 2),
    ROW(FIXUP_KO_EUL, 1, PARTICLE, 2),        // 을를
    ROW(FIXUP_PLURAL_FORM_PL, ANY, PLURAL, 0),  // pl:"
    ROW(FIXUP_X, 2, PLURAL, 0),
};

#undef ROW

const TextFixupRow* TextFixupLookup(u32 fixup, u32 language, u32 position) {
    u32 lo = 0, hi = TEXT_FIXUP_ROWS;
    // Stops at the first row whose hash is not below fixup, which is the head of its group; a hash
    // above the last row leaves lo at TEXT_FIXUP_ROWS.
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (TEXT_FIXUP_TABLE[mid].fixup < fixup)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (u32 i = lo; i < TEXT_FIXUP_ROWS && TEXT_FIXUP_TABLE[i].fixup == fixup; ++i) {
        const TextFixupRow& row = TEXT_FIXUP_TABLE[i];
        bool languageOk = row.language == language || row.language == ANY || language == ANY;
        // Position 2 is a wildcard on both sides, in the row and in the request.
        bool positionOk = row.position == position || row.position == 2 || position == 2;
        if (languageOk && positionOk)
            return &row;
    }
    return nullptr;
}
