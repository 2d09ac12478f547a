// The item-text composer. Every text is a coded string of the text module, never literal text;
// the builder keeps the name parts (prefix, suffix, upgrade name) and three description lines,
// each line flushed into its buffer in its colour. Code words whose argument lies outside its
// table are skipped and logged.
#include "Kx/Item/ItemName.h"

#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Item/ItemTextTable.h"

namespace {

using Str = std::u16string;

// Serves as the "no text" value: upgrade and type names are compared with it before they are
// shown.
constexpr u32 TEXTSTRS = 100298;
constexpr u32 TEXT_BREAK = 2;
// Also serves as the "no attribute" value of m_attrib, since valid indices end at 50.
constexpr u32 ATTRIBS = 51;
constexpr u32 NUM = TEXT_PARAM_NUM1;        // 1
constexpr u32 NUM2 = TEXT_PARAM_NUM1 + 1;   // 2
constexpr u32 SEG = TEXT_PARAM_SEGMENT1;    // 10
constexpr u32 SEG2 = TEXT_PARAM_SEGMENT1 + 1;
constexpr u32 SEG3 = TEXT_PARAM_SEGMENT1 + 2;

// Indexed by the colour given to Emit. Entry 2 is a placeholder: Flush replaces colour 2 with one
// of 3 to 7, chosen by the item flags, before it reads the table.
const u32 s_colorText[] = {2366, 2363, TEXTSTRS, 2364, 2370, 2368, 2371, 65820, 71727};

// Builder flags.
enum : u32 {
    // Set by Flush once a line has used the item's colour. Name reads it to choose between wraps
    // 2367 and 2365, so the lines must be built before the names.
    B_OWN_COLOUR = 0x1,
    B_DAMAGE_PREFIX = 0x2,
    B_MARKUP = 0x4,
    B_QUANTITY_FORM = 0x8,
    // This flag and the next two record that an upgrade of that sort was met, so only the first of
    // each sort can supply its text.
    B_NAMED = 0x10,
    B_PREFIX = 0x20,
    B_SUFFIX = 0x40,
    B_SKIP_CODE = 0x80,
    B_VALUE = 0x100,
    B_CLAUSE_ALT = 0x200,
    // Belongs to the line being built: it marks the pending clause as a requirement, and Flush
    // clears it after writing the line.
    B_REQUIREMENT = 0x400,
    B_FOOTER = 0x800,
    B_IGNORE_UPGRADES = 0x1000,
    B_DYE_SUFFIX = 0x2000,
};

// Tells the word after an upgrade which part of the name it may refine.
enum Marker { NONE, NAMED, PREFIX, SUFFIX };

// Parameters come as pairs of slot and value, and the closing 0 is added here. The result is
// copied into a string of its own, so it can be nested as a segment of another text.
template <class... A>
Str Enc(u32 id, A... params) {
    return Str(TextEncode(id, params..., 0u));
}

Str Id(u32 id) {
    return Str(TextEncodeId(id));
}

// a, then a line break and b; b alone when a is empty.
Str Lines(const Str& a, const Str& b) {
    if (a.empty())
        return b;
    return Str(TextConcat(TextConcat(a.c_str(), TextEncodeId(TEXT_BREAK)), b.c_str()));
}

// Joins without a line break; Lines is the variant that adds one.
Str Concat(const Str& a, const Str& b) {
    return a.empty() ? b : Str(TextConcat(a.c_str(), b.c_str()));
}

// Returns 0 for a kind without a row, such as 13; the caller then shows no clause.
u32 ItemKindText(u32 kind) {
    static const u32 s_kinds[][2] = {{1, 34036},  {2, 931},    {3, 956},    {4, 948},    {5, 946},   {6, 950},
                                     {7, 936},    {8, 940},    {9, 32224},  {10, 960},   {11, 32222}, {12, 952},
                                     {14, 911},   {15, 944},   {16, 942},   {19, 923},   {20, 938},   {21, 958},
                                     {23, 32219}, {24, 32220}, {25, 954},   {26, 38863}, {27, 36382}, {28, 18450},
                                     {29, 51773}};
    for (const auto& k : s_kinds) {
        if (k[0] == kind)
            return k[1];
    }
    return 0;
}

// Turns an item's code words into texts. A word may store a clause, emit a line or set a name
// part; Flush joins the pending clause to the pending line and appends both to one of three
// buffers. Compose resets this state, scans for the requirement, walks the code and only then
// builds the names, which depend on parts and flags left by the walk.
class CBuilder {
public:
    void Compose(const ItemNameInput& in, ItemNameOutput* out);

private:
    // The constant false lets a caller log and leave in one statement. The walk goes on with the
    // next word.
    bool Skip(u32 word, const char* what, u32 value) {
        LogMsg(2, "Item text: code word %#x skipped (%s %u out of its table)", word, what, value);
        return false;
    }
    // Text for the same line and colour is appended to what is pending; a change of either flushes
    // the old text first, so a line never mixes colours.
    void Emit(u32 line, u32 colour, const Str& text) {
        if (!m_line.empty() && (m_lineIndex != line || m_colour != colour))
            Flush();
        m_lineIndex = line;
        m_colour = colour;
        m_line = m_line.empty() ? text : Concat(m_line, text);
    }
    void EmitAndFlush(u32 line, u32 colour, const Str& text) {
        Emit(line, colour, text);
        Flush();
    }
    // Only one clause can be pending. A second one before the flush replaces the first.
    void Clause(const Str& clause) { m_clause = clause; }
    void Flush();
    Str Name(u32 n);
    void Walk(const u32* words, u32 count);
    bool Word(const u32* words, u32 i, u32 count, Marker* marker);
    Str StatLine(u32 label, i32 number, bool isSigned);
    bool Row(const ItemStatRow& row, u32 word);
    bool Skill(u32 word, u32 skill, u32 level, Marker mark, bool refine);
    // Whether a word may name the item's prefix or suffix: an item flagged 0x10 without
    // 0x10000000 has none; a part is set once, except that the word an upgrade marks refines
    // the part that upgrade has just set.
    bool MayName(const Str& part, bool refine) const {
        return !((m_in.itemFlags & 0x10) && !(m_in.itemFlags & 0x10000000)) && (part.empty() || refine);
    }
    void Requirement();

    ItemNameInput m_in{};
    u32 m_flags = 0;
    u32 m_lineIndex = 2;
    u32 m_colour = 1;
    u32 m_attrib = ATTRIBS;
    u32 m_attribValue = 0;
    u32 m_damage = 14;
    u32 m_upgradeName = TEXTSTRS;
    u32 m_kind = 0;
    u32 m_skill = SKILLS;  // remembered by code 600 for a later 601 of its group
    Marker m_skillMark = NONE;
    bool m_skillRefine = false;
    bool m_refine = false;  // the upgrade word just before set the part its marker names
    // m_lines is indexed by the line number given to Emit, and the buffers are shown in the order
    // 0, 1, 2.
    Str m_baseName, m_clause, m_prefix, m_suffix, m_line, m_lines[3];
};

// Without pending text, the clause is dropped, so a clause word that no line follows shows
// nothing.
void CBuilder::Flush() {
    if (m_line.empty()) {
        m_clause.clear();
        return;
    }
    Str& target = m_lines[m_lineIndex];
    u32 colour = m_colour;
    if (colour == 2) {
        const u32 f = m_in.itemFlags;
        // Flag 0x10 outranks the others, then 0x400000, then 0x20000. An item with none of them
        // gets colour 3, text 2364.
        colour = (f & 0x10) ? ((f & 0x10000000) ? 7 : 6) : (f & 0x400000) ? 4 : (f & 0x20000) ? 5 : 3;
        m_flags |= B_OWN_COLOUR;
    }
    Str line = m_line;
    if (m_flags & B_MARKUP)
        line = Enc(s_colorText[colour], SEG, line.c_str());
    if (!m_clause.empty()) {
        Str clause = Enc(2472, SEG, m_clause.c_str());
        // The clause is coloured apart from its line. Text 2369 needs both the caller's choice and
        // a requirement clause; otherwise 2366 is used.
        if (m_flags & B_MARKUP)
            clause = Enc((m_flags & B_CLAUSE_ALT) && (m_flags & B_REQUIREMENT) ? 2369 : 2366, SEG, clause.c_str());
        line = Concat(line, clause);
    }
    target = Lines(target, line);
    m_flags &= ~B_REQUIREMENT;
    m_clause.clear();
    m_line.clear();
}

// The signed form carries the sign in the text and passes the magnitude: -5 gives text 2430 with
// 5, and 5 gives 2436 with 5.
Str CBuilder::StatLine(u32 label, i32 number, bool isSigned) {
    if (isSigned)
        return Enc(number < 0 ? 2430 : 2436, SEG, Id(label).c_str(), NUM, (u32)(number < 0 ? -number : number));
    // An unsigned line has no sign to show: 100 minus an argument past 100 shows 0, not the
    // negative number read as unsigned.
    return Enc(2431, SEG, Id(label).c_str(), NUM, (u32)(number < 0 ? 0 : number));
}

// The clause of the item's attribute requirement (code 633), when it has one.
void CBuilder::Requirement() {
    // Leaves an already pending clause in place when the item has no requirement.
    if (m_attrib >= ATTRIBS)
        return;
    Clause(Enc(2473, SEG, Id(ConstAttribGetNameText(m_attrib)).c_str(), NUM, m_attribValue));
    m_flags |= B_REQUIREMENT;
}

// A shown word without a rule of its own: its clause, then its stat line.
bool CBuilder::Row(const ItemStatRow& row, u32 word) {
    const u32 a1 = (word >> 8) & 0x3FF;
    const u32 v18 = word & 0x3FFFF;
    i32 number = 0;
    switch (row.number) {
        case ITEM_STAT_ARG2: number = (i32)(word & 0xFF); break;
        case ITEM_STAT_ARG1: number = (i32)a1; break;
        case ITEM_STAT_HUNDRED_LESS: number = 100 - (i32)a1; break;
        // Bit 9 is the sign of the 10-bit argument: 0x3FB is 1019, and 1019 - 1024 gives -5. The
        // 18-bit form below works the same way with bit 17.
        case ITEM_STAT_ARG1_SIGNED10: number = (a1 & 0x200) ? (i32)a1 - 0x400 : (i32)a1; break;
        case ITEM_STAT_VALUE_SIGNED18: number = (v18 & 0x20000) ? (i32)v18 - 0x40000 : (i32)v18; break;
    }
    // A row with clause 0 keeps the clause set by an earlier word, which is how separate clause
    // words reach this line.
    if (row.clause == ITEM_TEXT_CLAUSE_REQUIREMENT)
        Requirement();
    else if (row.clause)
        Clause(Id(row.clause));
    u32 line = row.line;
    u32 shown = (u32)(number < 0 ? -number : number);
    // A plus row turns into a minus row for a negative number and shows its magnitude. On other
    // rows, an argument of 120 under ITEM_STAT_HUNDRED_LESS gives -20 and shows 0.
    if (line == ITEM_TEXT_STAT_PLUS && number < 0)
        line = ITEM_TEXT_STAT_MINUS;
    else if (line != ITEM_TEXT_STAT_PLUS && number < 0)
        shown = 0;  // as StatLine: an unsigned line shows no negative number
    EmitAndFlush(1, 2, Enc(line, SEG, Id(row.label).c_str(), NUM, shown));
    return true;
}

// A skill's clause (by its elite bit) and description line; with the suffix marker its name,
// with a level of 1 to 3 after it, becomes the suffix.
bool CBuilder::Skill(u32 word, u32 skill, u32 level, Marker mark, bool refine) {
    // Checked before the lookup, because the skill number comes straight from the code word.
    if (skill >= SKILLS)
        return Skip(word, "skill", skill);
    const ConstSkill* record = ConstSkillGet(skill);
    if (mark == SUFFIX && MayName(m_suffix, refine)) {
        Str name = Id(record->name);
        // Levels 1 to 3 map to texts 2394 to 2396. Level 0 means that no level was given, and the
        // name stands alone.
        if (level >= 1 && level <= 3)
            name = Enc(2443, SEG, name.c_str(), SEG2, Id(2393 + level).c_str());
        m_suffix = Enc(8, SEG, name.c_str());
    }
    Clause(Id((record->flags & SKILL_FLAG_ONE_PER_BAR) ? 2482 : 2481));
    EmitAndFlush(1, 2, Id(record->description));
    return true;
}

// One word; false when it was skipped. *marker is what an upgrade-naming word left for the next.
bool CBuilder::Word(const u32* words, u32 i, u32 count, Marker* marker) {
    // The marker and m_refine are taken and cleared before anything else, so they reach only the
    // word directly after an upgrade.
    const u32 w = words[i];
    const Marker mark = *marker;
    *marker = NONE;
    const bool refine = m_refine;
    m_refine = false;
    // Bits 20 to 29 hold the id, bits 8 to 17 the first argument and bits 0 to 7 the second; v18
    // spans both arguments. For example, 0x20F00A00 has id 527 and first argument 10, which shows
    // text 2436 with 10.
    const u32 id = (w >> 20) & 0x3FF;
    const u32 a1 = (w >> 8) & 0x3FF;
    const u32 a2 = w & 0xFF;
    const i32 signed10 = (a1 & 0x200) ? (i32)a1 - 0x400 : (i32)a1;
    const u32 v18 = w & 0x3FFFF;
    const i32 signed18 = (v18 & 0x20000) ? (i32)v18 - 0x40000 : (i32)v18;
    const bool names = !((m_in.itemFlags & 0x10) && !(m_in.itemFlags & 0x10000000));
    switch (id) {
        case 7:
        case 595: {
            // Here the low 18 bits are split differently: bit 17 marks a named upgrade, bit 0
            // tells suffix from prefix, and bits 1 to 16 hold the attribute. Low bits 0x15 give
            // attribute 10 as a suffix.
            const u32 attr = (w >> 1) & 0xFFFF;
            if (attr >= ITEM_ATTRIBUTES)
                return Skip(w, "upgrade attribute", attr);
            const u32 text = ConstItemGetAttributeText(attr);
            if (w & 0x20000) {
                *marker = NAMED;
                if (!(m_flags & B_NAMED)) {
                    m_upgradeName = text;
                    // A component gets no line for this, because Name makes the upgrade's text its
                    // whole name.
                    if (m_in.type != ITEM_TYPE_COMPONENT && text != TEXTSTRS)
                        EmitAndFlush(1, 2, Enc(56261, SEG, Id(text).c_str()));
                }
                m_flags |= B_NAMED;
            } else if (w & 1) {
                *marker = SUFFIX;
                // An existing suffix, such as one from a dye, is kept. m_refine is set only when
                // this upgrade supplied the text, so the word after a rejected upgrade cannot
                // overwrite another's suffix.
                if (!(m_flags & B_SUFFIX) && names && m_suffix.empty()) {
                    m_suffix = Id(text);
                    m_refine = true;
                }
                m_flags |= B_SUFFIX;
            } else {
                *marker = PREFIX;
                if (!(m_flags & B_PREFIX) && names && m_prefix.empty()) {
                    m_prefix = Id(text);
                    m_refine = true;
                }
                m_flags |= B_PREFIX;
            }
            return true;
        }
        case 1:
        case 14:
            if (a1 >= ATTRIBS)
                return Skip(w, "attribute", a1);
            Clause(Enc(id == 1 ? 2473 : 2483, SEG, Id(ConstAttribGetNameText(a1)).c_str(), NUM, a2));
            m_flags |= B_REQUIREMENT;
            return true;
        case 3: Clause(Id(2477)); return true;
        case 4: Clause(Id(2480)); return true;
        case 5:
            // A damage type of 14 or more falls back to text 3 here, whereas codes 529 and 587
            // skip the word.
            Clause(Enc(2476, SEG, Id(a1 >= 14 ? 3 : ConstCharGetDamageName(a1)).c_str()));
            return true;
        case 6:
            // The top two bits choose the form: with value 2 the number becomes a clause for a
            // later line, otherwise it gets a line of its own in the last buffer.
            if ((w >> 30) == 2)
                Clause(Enc(2473, SEG, Id(2390).c_str(), NUM, a1));
            else
                EmitAndFlush(2, 0, Enc(2474, SEG, Id(2389).c_str(), NUM, a1));
            return true;
        case 8:
            if (a1 >= CHAR_KINDS)
                return Skip(w, "character kind", a1);
            // Kept for a slaying suffix, which codes 546 and 548 may build two words later.
            m_kind = a1;
            Clause(Enc(2479, SEG, Id(ConstCharGetKindName(a1)).c_str()));
            return true;
        case 9: Clause(Id(2484)); return true;
        case 10: Clause(Id(2496)); return true;
        case 12: Clause(Id(2489)); return true;
        case 13: Clause(Id(2495)); return true;
        case 15: Clause(Enc(27726, NUM, a1)); return true;
        case 16: Clause(Enc(31874, NUM, a1)); return true;
        case 17: Clause(Id(2490)); return true;
        case 18: Clause(Id(52062)); return true;
        case 19: Clause(Id(52064)); return true;
        case 11:
        case 20: {
            const u32 kind = ItemKindText(a1);
            // A kind without a text is left out silently, with no log entry.
            if (!kind)
                return false;
            Clause(Enc(id == 11 ? 52124 : 52125, SEG, Id(kind).c_str()));
            m_flags |= B_REQUIREMENT;
            return true;
        }
        case 513:
            Clause(Id(2484));
            EmitAndFlush(1, 2, Enc(2430, SEG, Id(2372).c_str(), NUM, a2));
            return true;
        case 514:
            Clause(Id(2485));
            EmitAndFlush(1, 2, Enc(2430, SEG, Id(2372).c_str(), NUM, a2));
            return true;
        case 515: EmitAndFlush(1, 2, StatLine(2374, 100 - (i32)a1, false)); return true;
        case 516: EmitAndFlush(1, 2, StatLine(2375, 100 - (i32)a1, false)); return true;
        case 517: EmitAndFlush(1, 2, StatLine(2379, a2, false)); return true;
        case 518: EmitAndFlush(1, 2, StatLine(2380, a2, false)); return true;
        case 527: EmitAndFlush(1, 2, StatLine(2372, signed10, true)); return true;
        case 529:
            if (a1 >= 14)
                return Skip(w, "damage type", a1);
            Clause(Enc(2476, SEG, Id(ConstCharGetDamageName(a1)).c_str()));
            EmitAndFlush(1, 2, Enc(2436, SEG, Id(2372).c_str(), NUM, a2));
            return true;
        case 542:
        case 543:
        case 577:
            // Without the suffix marker the word is an ordinary stat, and break leads to the row
            // lookup below the switch. With it, the word only names the suffix and adds no line.
            if (mark != SUFFIX)
                break;  // its stat line
            if (a1 >= ATTRIBS)
                return Skip(w, "attribute", a1);
            if (MayName(m_suffix, refine)) {
                const Str attr = Id(ConstAttribGetNameText(a1));
                if (id != 577 && a2 >= 1 && a2 <= 3)
                    m_suffix = Enc(2443, SEG, attr.c_str(), SEG2, Id(2393 + a2).c_str());
                else
                    m_suffix = attr;
            }
            return true;
        case 546:
        case 548:
            // Matches the sequence kind word, suffix upgrade, this word. The test i >= 2 keeps the
            // look back inside the array.
            if (mark == SUFFIX && i >= 2 && ((words[i - 2] >> 20) & 0x3FF) == 8) {
                if (MayName(m_suffix, refine))
                    m_suffix = Id(ConstCharGetKindSlayingName(m_kind));
                return true;
            }
            if (id == 548) {
                EmitAndFlush(1, 2,
                             Enc(signed10 < 0 ? 2431 : 2437, SEG, Id(2382).c_str(), NUM,
                                 (u32)(signed10 < 0 ? -signed10 : signed10)));
                return true;
            }
            break;  // its stat line
        case 555: EmitAndFlush(1, 2, Enc(2466, NUM, a2)); return true;
        case 573: {
            const u32 low = a2, high = a1;
            // A known value is interpolated between both arguments in twentieths, rounding toward
            // zero: low 15, high 22 and value 10 give 15 + 70 / 20 = 18. The signed casts allow
            // high to be below low. Value 0 shows the whole range instead.
            if (m_in.value)
                Emit(0, 1, Enc(2438, SEG, Id(2372).c_str(), NUM, (u32)(low + (i32)m_in.value * ((i32)high - (i32)low) / 20)));
            else
                Emit(0, 1, Enc(2440, SEG, Id(2372).c_str(), NUM, low, NUM2, high));
            Clause(Id(51163));
            Flush();
            return true;
        }
        case 587:
            if (a1 >= 14)
                return Skip(w, "damage type", a1);
            m_damage = a1;
            // Only the word after a prefix upgrade may put the damage name into the prefix.
            if (mark == PREFIX && MayName(m_prefix, refine)) {
                m_prefix = Id(ConstCharGetDamageNameB(a1));
                m_flags |= B_DAMAGE_PREFIX;
            }
            if (m_in.type == ITEM_TYPE_COMPONENT)
                EmitAndFlush(1, 2, Enc(2443, SEG, Id(2380).c_str(), SEG2, Id(ConstCharGetDamageName(a1)).c_str()));
            return true;
        case 589:
            if (a1 >= ITEM_COLORS)
                return Skip(w, "colour", a1);
            // Colour 0 adds nothing and still counts as handled.
            if (!a1)
                return true;
            if (a1 == 1)
                EmitAndFlush(0, 1, Enc(2442, SEG, Id(2378).c_str(), SEG2, Id(ConstItemGetColorName(a1)).c_str()));
            // A dye names the suffix only if nothing has done so yet. The flag makes Name use the
            // text variants for a dye suffix.
            if (m_suffix.empty() && names) {
                m_suffix = Enc(8, SEG, Id(ConstItemGetColorName(a1)).c_str());
                m_flags |= B_DYE_SUFFIX;
            }
            return true;
        case 603:
            if (a1 < ITEM_TYPES && ItemTypeGetNameText(a1) != TEXTSTRS) {
                const Str type = Id(ItemTypeGetNameText(a1));
                if (m_in.type == ITEM_TYPE_COMPONENT && (m_in.itemFlags & 0x4000000))
                    EmitAndFlush(2, 0, Enc(37404, SEG, Enc(56363, SEG, type.c_str()).c_str()));
                else
                    EmitAndFlush(2, 0, Enc(37404, SEG, type.c_str()));
            }
            return true;
        case 578:
        case 638:
            if (mark == SUFFIX) {
                if (v18 >= SKILLS)
                    return Skip(w, "skill", v18);
                if (MayName(m_suffix, refine))
                    m_suffix = Enc(8, SEG, Id(ConstSkillGet(v18)->name).c_str());
                return true;
            }
            break;  // its stat line
        case 600: {
            // Remembered when a later word of the group gives its level.
            for (u32 j = i + 1; j < count && !(words[j - 1] & 0x80000); ++j) {
                if (((words[j] >> 20) & 0x3FF) == 601) {
                    m_skill = v18;
                    m_skillMark = mark;
                    m_skillRefine = refine;
                    return true;
                }
            }
            return Skill(w, v18, 0, mark, refine);
        }
        case 601: {
            if (m_skill == SKILLS)
                return false;  // no skill to give a level to
            const u32 skill = m_skill;
            m_skill = SKILLS;
            // The level is stored less one, so 0 means level 1. A suffix marker directly before
            // this word takes precedence; otherwise the marker remembered from the 600 word
            // applies.
            if (mark == SUFFIX)
                return Skill(w, skill, v18 + 1, mark, refine);
            return Skill(w, skill, v18 + 1, m_skillMark, m_skillRefine);
        }
        case 606:
            if (!(m_flags & B_FOOTER))
                return false;
            if (a1 >= ITEM_TEXT_606_ROWS)
                return Skip(w, "row", a1);
            EmitAndFlush(2, 0, Id(ItemTextGet606(a1)));
            return true;
        case 649: EmitAndFlush(1, 2, StatLine(2069, signed18, true)); return true;
        default: break;
    }
    // Reached by ids without a case and by cases that break out because their suffix rule did not
    // apply.
    const ItemStatRow* row = ItemTextGetStatRow(id);
    return row ? Row(*row, w) : false;  // no row: hidden, or a word this client shows nothing of
}

void CBuilder::Walk(const u32* words, u32 count) {
    Marker marker = NONE;
    for (u32 i = 0; i < count; ++i) {
        const u32 w = words[i];
        // Hidden words are not shown and also cancel the marker, so a later word cannot refine the
        // upgrade before them. Their group-end bit still counts below.
        if ((w >> 30) == 3 || (w & 0x40000)) {
            marker = NONE;
        } else if ((m_flags & B_IGNORE_UPGRADES) && (((w >> 20) & 0x3FF) == 7 || ((w >> 20) & 0x3FF) == 595)) {
            ++i;  // this word and the next
            marker = NONE;
        } else {
            Word(words, i, count, &marker);
        }
        if (w & 0x80000) {
            // Also drops a clause that found no line and forgets the remembered skill, so neither
            // leaks into the next group.
            Flush();  // the end of a group
            m_skill = SKILLS;
        }
    }
    // Covers a last group without the end bit.
    Flush();
}

Str CBuilder::Name(u32 n) {
    const Str& base = m_baseName;
    Str name;
    // A component is named by its upgrade alone: base name, prefix, suffix, count and colour wrap
    // are not used.
    if (m_in.type == ITEM_TYPE_COMPONENT && m_upgradeName != TEXTSTRS) {
        name = Enc(56261, SEG, Id(m_upgradeName).c_str());
        return (m_flags & B_VALUE) ? Concat(name, Id(71729)) : name;
    }
    const bool dye = m_flags & B_DYE_SUFFIX;
    const bool p = !m_prefix.empty(), s = !m_suffix.empty();
    // The count forms apply above 1, or at any count when the caller asks for them. Three items
    // with prefix and suffix use text 2359, or 2360 if the suffix is a dye.
    if (n > 1 || (m_flags & B_QUANTITY_FORM)) {
        if (p && s)
            name = Enc(dye ? 2360 : 2359, NUM, n, SEG, base.c_str(), SEG2, m_prefix.c_str(), SEG3, m_suffix.c_str());
        else if (p)
            name = Enc(2358, NUM, n, SEG, base.c_str(), SEG2, m_prefix.c_str());
        else if (s)
            name = Enc(dye ? 2362 : 2361, NUM, n, SEG, base.c_str(), SEG2, m_suffix.c_str());
        else
            name = Enc(2357, NUM, n, SEG, base.c_str());
    } else {
        if (p && s)
            name = Enc(dye ? 2354 : 2353, SEG, base.c_str(), SEG2, m_prefix.c_str(), SEG3, m_suffix.c_str());
        else if (p)
            name = Enc(2352, SEG, base.c_str(), SEG2, m_prefix.c_str());
        else if (s)
            name = Enc(dye ? 2356 : 2355, SEG, base.c_str(), SEG2, m_suffix.c_str());
        else
            name = base;
    }
    if (m_flags & B_MARKUP) {
        const u32 f = m_in.itemFlags;
        // Here 0x20000 is tested before 0x400000, the reverse of Flush: an item with both gets
        // name wrap 2368 and lines in 2370.
        const u32 wrap = (f & 0x10)         ? ((f & 0x10000000) ? 65820 : 2371)
                         : (f & 0x20000)    ? 2368
                         : (f & 0x400000)   ? 2370
                         : (m_flags & B_OWN_COLOUR) ? 2367
                                                    : 2365;
        name = Enc(wrap, SEG, name.c_str());
    }
    // Appended after the wrap, so it lies outside the name's colour.
    if (m_flags & B_VALUE)
        name = Concat(name, Id(71729));
    return name;
}

// Starts from a fresh builder, so nothing carries over from the previous item. Header lines are
// emitted before the walk and footer lines after it, which fixes their order within each buffer.
// The input's code array must stay valid until the call returns.
void CBuilder::Compose(const ItemNameInput& in, ItemNameOutput* out) {
    *this = CBuilder{};
    m_in = in;
    // A null or empty base name is replaced by the coded text of id 0.
    m_baseName = in.baseName && *in.baseName ? Str(in.baseName) : Id(0);
    const u32 cf = in.callerFlags;
    if (cf & 0x1)
        m_flags |= B_MARKUP;
    if (cf & 0x200)
        m_flags |= B_CLAUSE_ALT;
    if (cf & 0x400)
        m_flags |= B_QUANTITY_FORM;
    if (cf & 0x100)
        m_flags |= B_IGNORE_UPGRADES;
    // Header.
    if ((cf & 0x8) && in.itemValue)
        m_flags |= B_VALUE;
    if (cf & 0x20)
        m_flags |= B_FOOTER;
    const u32 f = in.itemFlags;
    if (f & 0x800000)
        EmitAndFlush(1, 2, Id(2453));
    // True only when 0x8000000 is set and 0x4000000 is clear.
    if ((f & 0xC000000) == 0x8000000)
        EmitAndFlush(2, 2, Id(55327));
    if ((f & 0x2) && (f & 0x4000) && in.type)
        EmitAndFlush(2, 1, Id(70534));
    if (cf & 0x40) {
        u32 text = 0;
        switch (in.type) {
            case 0:
            case 17: text = 2461; break;
            case 8: text = 2454; break;
            case 11: text = (f & 0x20100) ? 0 : (f & 0x20) ? 2458 : 2457; break;
            case 21: text = 2460; break;
            default: break;
        }
        if (text)
            EmitAndFlush(0, 1, Id(text));
    }
    if (in.type == 17)
        m_flags |= B_SKIP_CODE;
    if ((f & 0x200000) && in.type != 5)
        EmitAndFlush(2, 0, Id(in.type == 32 ? 2451 : 2452));
    // Done before the walk because a stat row may ask for the requirement ahead of its own word.
    // If several valid 633 words exist, the last one wins, even if bit 0x40000 hides it from Walk.
    for (u32 i = 0; i < in.codeCount; ++i) {
        const u32 w = in.code[i];
        if ((w >> 30) != 3 && ((w >> 20) & 0x3FF) == 633) {
            const u32 attrib = (w >> 8) & 0x3FF;
            if (attrib >= ATTRIBS) {
                Skip(w, "attribute", attrib);
                continue;
            }
            m_attribValue = w & 0xFF;
            m_attrib = attrib;
        }
    }
    // Item code.
    if (!(m_flags & B_SKIP_CODE)) {
        u32 n = in.codeCount;
        // Strips terminators only from the end; those between other words still go through Walk.
        while (n && in.code[n - 1] == ITEM_CODE_TERMINATOR)
            --n;
        Walk(in.code, n);
    }
    // Footer.
    if ((cf & 0x80) && in.unitValue && in.type != 20 && in.type != 3 && (f & 0x1))
        EmitAndFlush(2, 0,
                     Enc(2442, SEG, Id(2393).c_str(), SEG2,
                         ItemNameFormatAmount(in.quantity * in.unitValue, 1).c_str()));
    if (m_flags & B_VALUE)
        EmitAndFlush(2, 8, Enc(2442, SEG, Id(71728).c_str(), SEG2, ItemNameFormatAmount(in.itemValue, 1).c_str()));
    if (m_flags & B_FOOTER) {
        u32 text = 0;
        switch (in.type) {
            case 0:
            case 17: text = 2462; break;
            case 8: text = 2455; break;
            case 10: text = 2456; break;
            case 14: text = 2459; break;
            case 31: text = 2463; break;
            case 33: text = 771; break;
            case 34: text = 770; break;
            default: break;
        }
        if (text)
            EmitAndFlush(2, 0, Id(text));
    }
    Flush();
    // Outputs.
    out->name = Name(in.type == 20 ? in.unitValue : in.quantity);
    // Uses count 1 with the same prefix, suffix and colour; the quantity form still applies if the
    // caller asked for it.
    out->single = Name(1);
    Str extra;
    for (const Str& line : m_lines) {
        // Empty buffers are left out, so no blank line appears between the others.
        if (!line.empty())
            extra = Lines(extra, line);
    }
    out->hasExtra = !extra.empty();
    out->extra = extra;
}

}  // namespace

void ItemNameCompose(const ItemNameInput& in, ItemNameOutput* out) {
    // One builder is shared by all calls, so calls must not overlap, for instance from two
    // threads.
    static CBuilder s_builder;
    s_builder.Compose(in, out);
}

// Splits at 1000 and leaves out a zero part: 12345 passes 12 and 345, 7000 passes only 7, and 0
// passes 0 with text 2498. The flag matters only when both parts are nonzero.
std::u16string ItemNameFormatAmount(u32 amount, u32 flag) {
    const u32 thousands = amount / 1000, rest = amount % 1000;
    if (!thousands)
        return Enc(2498, NUM, rest);
    if (!rest)
        return Enc(2499, NUM, thousands);
    return Enc(flag ? 2500 : 2501, NUM, thousands, NUM2, rest);
}
