/*
 * Looks a text up by scanning a fixed table from the top, so the ids need no sorting and the first
 * of two equal ids would win. The returned pointers refer to string literals, which last as long
 * as the program and are not freed.
 */
#include "Tools/ContentBuilder/CbBookText.h"

namespace {

struct BookText {
    u32 id;
    const char16_t* text;
};

constexpr BookText BOOK_TEXTS[] = {
    {69950, u"Take out"},
    {31437, u"Use"},
    {69948, u"You carry this page."},
    {69949, u"This page is missing."},
    {71972, u"Contents"},
    {72194, u"Place a page in the slot to read what it holds."},
    {77603, u"The page in the slot reads:"},
    {77031, u"The Lanternwright's Almanac"},
    {77195, u"Songs of the Hollow Vale"},
    {76972, u"A Field Guide to the Greywick Moors"},
    {77149, u"The Ferryman's Ledger"},
    {82779, u"Tales Told at Kettleby"},
};

}  // namespace

const char16_t* CbBookTextWord(u32 language, u32 textId) {
    if (language != 0)
        return nullptr;
    for (const BookText& t : BOOK_TEXTS)
        if (t.id == textId)
            return t.text;
    return nullptr;
}
