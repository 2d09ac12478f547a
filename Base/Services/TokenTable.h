// Token tables: recognise keywords at the start of a text (markup tags, named values),
// case-insensitively. Tokens are hashed with StrHashI over the length of the shortest token
// and placed by linear probing; a second table places them by id. The table keeps pointers
// to the tokens, which must outlive it.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

struct TokenTableItem {
    const char16_t* token;
    u32 id;
};

struct CTokenTable {
    struct TokenSlot {
        const char16_t* token;  // null: empty slot
        u32 id;
        u32 hash;
        u32 length;
    };
    struct IdSlot {
        const char16_t* token;  // null: empty slot
        u32 id;
    };

    u32 m_hashLength = 0;
    u32 m_slotMask = 0;
    TArray<TokenSlot> m_tokenSlots;
    TArray<IdSlot> m_idSlots;
};

// Builds the table from count (non-zero) items, none of them empty.
void TokenTableBuild(CTokenTable* table, u32 count, const TokenTableItem* items);
// The id of a token equal to the whole text; false and -1 when none.
bool TokenTableFind(const CTokenTable* table, const char16_t* text, u32* id);
// Matches a token at the start of *text; on a match the text pointer moves past it. Among
// tokens sharing their first characters the one met first in probe order (build order among
// equal hashes) wins. False and -1 when nothing matches.
bool TokenTableFindPrefix(const CTokenTable* table, const char16_t** text, u32* id);
// The token of an id, or null.
const char16_t* TokenTableGetToken(const CTokenTable* table, u32 id);
