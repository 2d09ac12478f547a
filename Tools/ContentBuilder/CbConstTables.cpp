#include "Tools/ContentBuilder/CbConstTables.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Base/Services/Random.h"
#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstColorHair.h"
#include "Kx/Const/ConstColorSkin.h"
#include "Kx/Const/ConstComposite.h"
#include "Kx/Const/ConstCostume.h"
#include "Kx/Const/ConstCountry.h"
#include "Kx/Const/ConstCredit.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Const/ConstGuild.h"
#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstKeyedText.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstObserve.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstStore.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Const/ConstTitle.h"
#include "Kx/Const/ConstWorld.h"
#include "Kx/Const/Programmer/ConstAccount.h"
#include "Kx/Const/Programmer/ConstChar.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Const/Programmer/ConstSealedDeck.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Game/GmWalk.h"
#include "Tools/ContentBuilder/CbRoadWorld.h"

namespace {

// Map flags the generator sets by rule.
constexpr u32 MAP_FLAG_TEAM_COLOURS = 0x40000;
constexpr u32 MAP_FLAG_PORT_ONLY = 0x10000;  // reached only by sailing from a port of another world

// The keys some actions are bound to by default: the movement actions, the game view's action
// that opens the chat to type in it, the first slots of the skill bar and the two maps' actions
// (the map window, the full-screen world map).
struct KeyBinding {
    u32 key, action;
};
constexpr u32 Letter(char c) {
    return KEY_A + (u32)(c - 'A');
}
constexpr u32 Digit(char c) {
    return KEY_0 + (u32)(c - '0');
}
constexpr u32 KEY_ACTION_CHAT = 136;
constexpr u32 KEY_ACTION_SKILL_1 = 164;  // through 171, the skill bar's eight slots
constexpr u32 KEY_ACTION_WORLD_MAP = 140, KEY_ACTION_MAP_WINDOW = 182, KEY_ACTION_INVENTORY = 139;
constexpr KeyBinding FIXED_KEYS[] = {
    {Letter('W'), GM_WALK_FORWARD},      {KEY_UP, GM_WALK_FORWARD},          {Letter('S'), GM_WALK_BACKWARD},
    {KEY_DOWN, GM_WALK_BACKWARD},        {Letter('A'), GM_WALK_TURN_LEFT},   {KEY_LEFT, GM_WALK_TURN_LEFT},
    {Letter('D'), GM_WALK_TURN_RIGHT},   {KEY_RIGHT, GM_WALK_TURN_RIGHT},    {Letter('Q'), GM_WALK_STRAFE_LEFT},
    {Letter('E'), GM_WALK_STRAFE_RIGHT}, {Letter('X'), GM_WALK_ABOUT_FACE},  {Letter('R'), GM_WALK_AUTORUN},
    {KEY_ENTER, KEY_ACTION_CHAT},        {KEY_NUMPAD_ENTER, KEY_ACTION_CHAT},
    {Digit('1'), KEY_ACTION_SKILL_1},     {Digit('2'), KEY_ACTION_SKILL_1 + 1},
    {Digit('3'), KEY_ACTION_SKILL_1 + 2}, {Digit('4'), KEY_ACTION_SKILL_1 + 3},
    {Letter('U'), KEY_ACTION_MAP_WINDOW}, {Letter('P'), KEY_ACTION_WORLD_MAP}, {Letter('I'), KEY_ACTION_INVENTORY},
};

// The products of store category 0; the others are category 1.
constexpr u32 s_storeCategory0[] = {33, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                    18, 43, 65, 64, 66, 36, 0,  48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35};
static_assert(std::size(s_storeCategory0) == 36);

// ISO 3166 alpha-2 codes of the countries the account screens offer.
const char* const s_countries =
    "AF AL DZ AD AO AG AR AM AU AT AZ BS BH BD BB BY BE BZ BJ BT BO BA BW BR BN BG BF BI KH CM CA CV CF TD CL "
    "CN CO KM CG CD CR CI HR CU CY CZ DK DJ DM DO EC EG SV GQ ER EE ET FJ FI FR GA GM GE DE GH GR GD GT GN GW "
    "GY HT HN HU IS IN ID IR IQ IE IL IT JM JP JO KZ KE KI KP KR KW KG LA LV LB LS LR LY LI LT LU MK MG MW MY "
    "MV ML MT MH MR MU MX FM MD MC MN ME MA MZ MM NA NR NP NL NZ NI NE NG NO OM PK PW PA PG PY PE PH PL PT QA "
    "RO RU RW KN LC VC WS SM ST SA SN RS SC SL SG SK SI SB SO ZA SS ES LK SD SR SZ SE CH SY TW TJ TZ TH TL TG "
    "TO TT TN TR TM TV UG UA AE GB US UY UZ VU VA VE VN YE ZM ZW PS";

class Generator {
public:
    explicit Generator(u32 seed) {
        RandomParkMillerSeed(&m_gen, seed);
        RandomParkMillerSeed(&m_pvpGen, seed ^ PVP_SEED_MIX);
        RandomParkMillerSeed(&m_wearerGen, seed ^ WEARER_SEED_MIX);
    }

    void Build(CbConstFiles* files);

private:
    CParkMiller m_gen;
    // The PvP items' types, flags and code words draw from a sequence of their own, so that the
    // tables drawn before them were left as they were when the items gained those fields.
    static constexpr u32 PVP_SEED_MIX = 0x50565031;
    CParkMiller m_pvpGen;
    std::string PvpItem(u32 index);
    // The professions that may wear the PvP items and upgrades draw from another sequence of
    // their own, for the same reason.
    static constexpr u32 WEARER_SEED_MIX = 0x57454152;
    CParkMiller m_wearerGen;
    u32 PvpWearer(u32 index, u32 boundPercent);
    u32 m_nextText = CB_CONST_TEXT_FIRST;
    u32 m_nextFile = CB_CONST_FILE_FIRST;
    std::vector<u32> m_files;  // every file id the tables name, in order
    std::vector<std::vector<u32>> m_professionSkills;

    u32 Next() { return RandomParkMillerNext(&m_gen); }
    u32 Range(u32 lo, u32 hi) { return RandomParkMillerRange(&m_gen, lo, hi); }
    bool Chance(u32 percent) { return Next() % 100 < percent; }

    static bool Reserved(u32 id) {
        if (id == CONST_TEXT_NONE || ConstTextIsSecure(id))
            return true;
        for (const ConstTextRun& r : CONST_FIXED_TEXT_RUNS)
            if (id >= r.first && id < r.first + r.count)
                return true;
        return false;
    }
    u32 Text() {
        while (Reserved(m_nextText))
            ++m_nextText;
        CheckText(m_nextText);
        return m_nextText++;
    }
    // Every text id must have a place in the string files.
    static void CheckText(u32 id) {
        if (id >= CONST_TEXT_FILES * CONST_TEXT_STRINGS_PER_FILE) {
            fprintf(stderr, "const tables: text id %u is past the string files\n", id);
            abort();
        }
    }
    // A run of consecutive text ids.
    u32 TextRun(u32 count) {
        for (;;) {
            bool clear = true;
            for (u32 i = 0; i < count && clear; ++i)
                clear = !Reserved(m_nextText + i);
            if (clear)
                break;
            ++m_nextText;
        }
        const u32 first = m_nextText;
        m_nextText += count;
        CheckText(m_nextText - 1);
        return first;
    }
    u32 TextOrNone(u32 percent) { return Chance(percent) ? Text() : CONST_TEXT_NONE; }
    u32 File() {
        if (m_nextFile >= CB_CONST_FILE_END) {
            fprintf(stderr, "const tables: the file id range is used up\n");
            abort();
        }
        const u32 id = m_nextFile++;
        m_files.push_back(id);
        return id;
    }

    std::string Skills();
    std::string Attribs();
    std::string Store();
    std::string Account();
    std::string SealedDecks();
    std::string Items();
    std::string Missions();
    std::string Worlds();
    std::string Guild();
    std::string Countries();
    std::string Observe();
    std::string Composite();
    std::string Effects();
    std::string KeyedTexts();
    std::string Titles();
    std::string Costumes();
    std::string ColorChoices(u32 colors, u32 flags);
    std::string Times();
    std::string Keys();
    std::string Chars();
    std::string Manifests();
    std::string Credits();
    static std::string Books();
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// "{a, b, c}"
std::string List(const std::vector<u32>& values) {
    std::string s = "{";
    for (size_t i = 0; i < values.size(); ++i)
        s += (i ? ", " : "") + std::to_string(values[i]);
    return s + "}";
}

// A named array of numbers, twelve a line.
std::string Array(const char* type, const char* name, const std::vector<u32>& values) {
    std::string s = Format("constexpr %s %s[%zu] = {\n", type, name, values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        s += (i % 12 ? " " : "    ") + std::to_string(values[i]) + ",";
        if (i % 12 == 11 || i + 1 == values.size())
            s += "\n";
    }
    return s + "};\n";
}

std::string Float(float v) {
    char b[32];
    snprintf(b, sizeof(b), "%.2ff", v);
    return b;
}

const char* const HEADER = "// Generated by the content builder (CbConstTables); do not edit.\n";

std::string Generator::Skills() {
    // Every profession's skills, the fixed deck skills and the common ones placed first.
    std::vector<u32> profession(SKILLS);
    for (u32 i = 0; i < SKILLS; ++i)
        profession[i] = Range(0, 10);
    for (u32 common : SEALED_DECK_COMMON)
        profession[common] = 0;
    for (u32 p = 1; p <= SEALED_DECK_PROFESSIONS; ++p)
        for (u32 fixed : SEALED_DECK_SHAPES[p].fixed)
            if (fixed != SKILL_NONE)
                profession[fixed] = p;
    m_professionSkills.assign(CHAR_PROFESSIONS, {});
    for (u32 i = 0; i < SKILLS; ++i)
        m_professionSkills[profession[i]].push_back(i);

    static const u32 shown[] = {5, 10, 15, 20, 99};
    static const float activation[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f};
    std::string s = HEADER;
    s += "// id, data, chapter, type, flags, flags2, data[3], small, profession, attribute, title, 0,\n"
         "// counterpart, store kind, data[3], shown, energy, shown2, 0, adrenaline, 0, activation, data,\n"
         "// scaleA[2], "
         "data, sequences[2], data, scaleB[2], scaleC[2], data[2], effects[6], files[2],\n"
         "// name, short description, description\n";
    for (u32 i = 0; i < SKILLS; ++i) {
        const u32 p = profession[i];
        u32 flags = 0;
        for (u32 bit : {SKILL_FLAG_SHOWN_A, SKILL_FLAG_SHOWN_B, SKILL_FLAG_SHOWN_C, SKILL_FLAG_NO_STOP})
            if (Chance(20))
                flags |= bit;
        if (Chance(4))
            flags |= SKILL_FLAG_ONE_PER_BAR;
        if (Chance(4))
            flags |= SKILL_FLAG_TWICE_PER_BAR;
        if (Chance(6))
            flags |= SKILL_FLAG_THREE_PER_BAR;
        u32 counterpart = SKILL_NONE;
        if (Chance(3)) {
            flags |= SKILL_FLAG_COUNTERPART;
            counterpart = (i + Range(1, SKILLS - 1)) % SKILLS;
        }
        u32 attribute = ATTRIBUTE_NONE;
        if (p && Chance(85)) {
            std::vector<u32> own;
            for (u32 a = 0; a < ATTRIBUTES; ++a)
                if (ATTRIBUTE_PROFESSIONS[a] == p)
                    own.push_back(a);
            attribute = own[Range(0, (u32)own.size() - 1)];
        }
        u32 title = SKILL_TITLE_NONE;
        if (Chance(8))
            title = Chance(50) ? Range(SKILL_TITLE_EXCLUSIVE_A, SKILL_TITLE_EXCLUSIVE_B) : Range(0, TITLES - 1);
        const u32 adrenaline = Chance(10) ? SKILL_ADRENALINE_STRIKE * Range(1, 10) : 0;
        auto scale = [&](std::string* out) {
            const i32 low = (i32)Range(0, 60) - 10;
            const i32 high = low + (i32)Range(0, 100) - 30;
            *out += Format("%u, %u", (u32)low, (u32)high);
        };
        // Braced lists evaluate in order, so that every draw keeps its place.
        const std::vector<u32> head = {Next() % 1000, Range(0, 5), Range(0, 29), Range(0, 31), Range(0, 9),
                                       Range(0, 9), Range(0, 9), Range(0, 255), Range(0, SKILL_STORE_KINDS - 1),
                                       Range(0, 255), Range(0, 255), Range(0, 255), shown[Range(0, 4)],
                                       Range(0, SKILL_ENERGY_CODES - 1), Range(0, 100)};
        const std::string time = Float(activation[Range(0, 6)]);
        const std::string data3 = Float((float)Range(0, 60));
        std::string a, b, c;
        scale(&a);
        const std::vector<u32> mid = {Range(0, 50), Range(0, 0xFFFF), Range(0, 0xFFFF), Range(0, 7)};
        scale(&b);
        scale(&c);
        const std::string data6a = Float((float)Range(0, 10));
        const std::string data6b = Float((float)Range(0, 10));
        std::vector<u32> effects(SKILL_EFFECTS);
        for (u32& e : effects)
            e = Chance(30) ? Range(0, CONST_EFFECTS - 1) : CONST_EFFECT_NONE;
        const u32 file = File();
        const u32 alternative = Chance(5) ? File() : 0;
        const std::vector<u32> texts = {Text(), Text(), Text()};
        s += Format("{%u, %u, %u, %u, 0x%X, %u, {%u, %u, %u}, %u, %u, %u, %u, 0, %u, %u, {%u, %u, %u}, %u, %u, %u, 0, ",
                    i, head[0], head[1], head[2], flags, head[3], head[4], head[5], head[6], head[7], p, attribute,
                    title, counterpart, head[8], head[9], head[10], head[11], head[12], head[13], head[14]);
        s += Format("%u, 0, %s, %s, {%s}, %u, {%u, %u}, %u, {%s}, {%s}, {%s, %s}, ", adrenaline, time.c_str(),
                    data3.c_str(), a.c_str(), mid[0], mid[1], mid[2], mid[3], b.c_str(), c.c_str(), data6a.c_str(),
                    data6b.c_str());
        s += List(effects);
        s += Format(", {%u, %u}, %u, %u, %u},\n", file, alternative, texts[0], texts[1], texts[2]);
    }
    return s;
}

std::string Generator::Attribs() {
    std::string s = HEADER;
    s += "// name, description\n";
    for (u32 a = 0; a < ATTRIBUTES; ++a)
        s += List({Text(), Text()}) + ",\n";
    return s;
}

// The most of a product one account may buy: one of an unlock, more of the items an account
// keeps several of (character slots, the stackable items, the two packs).
u32 StoreMaxQuantity(u32 product) {
    if (product == 19)
        return 5;
    if (product >= 58 && product <= 62)
        return 10;
    if (product == 87)
        return 8;
    if (product == 88)
        return 2;
    return 1;
}

// The details pane's layout of a product: 3 for the skill packs, whose details list their
// skills; 0, 1 or 2 for the others.
u32 StoreLayoutKind(u32 product, u32 drawn) {
    if ((product >= 27 && product <= 29) || (product >= 49 && product <= 53))
        return 3;
    return drawn % 3;
}

std::string Generator::Store() {
    std::string s = HEADER;
    s += "// product, category, flag, variant, texts and pictures\n";
    for (u32 i = 0; i < STORE_PRODUCTS; ++i) {
        const bool first =
            std::find(std::begin(s_storeCategory0), std::end(s_storeCategory0), i) != std::end(s_storeCategory0);
        (void)Range(0, 1);  // drawn still, so that the tables after this one stay as they were
        const u32 flag = StoreMaxQuantity(i);
        // Drawn in the order the table was first drawn in (the draws fix every later table), and
        // written in the record's order: region, tile name, name, layout kind, description, the
        // three description values (the first a file: the tile's picture) and the picture file.
        const u32 region = Range(0, 3), tileName = Text(), name = Text(), description = TextOrNone(50);
        const u32 tilePicture = File(), picture = File(), extraFile = Chance(30) ? File() : 0;
        const u32 number = Range(0, 9999), kind = Range(0, 5);
        const std::vector<u32> data = {region, tileName, name, StoreLayoutKind(i, kind), description,
                                       tilePicture, extraFile, number, picture};
        s += Format("{%u, %u, %u, ", i, first ? 0 : 1, flag) + List(data) + "},\n";
    }
    return s;
}

std::string Generator::Account() {
    std::string s = HEADER;
    s += "// title, type, name\n";
    for (u32 i = 0; i < ACCOUNT_PROMOTIONS; ++i)
        s += List({Text(), Range(0, 6), Text()}) + ",\n";
    return s;
}

std::string Generator::SealedDecks() {
    std::string s = HEADER;
    std::string lists = "const ConstSealedDeckLists s_lists[SEALED_DECK_PROFESSIONS + 1] = {\n"
                        "    {nullptr, nullptr, nullptr, nullptr},\n";
    for (u32 p = 1; p <= SEALED_DECK_PROFESSIONS; ++p) {
        const ConstSealedDeckShape& shape = SEALED_DECK_SHAPES[p];
        // The profession's skills but the fixed and common ones, dealt without repeats.
        std::vector<u32> pool;
        for (u32 skill : m_professionSkills[p])
            if (skill != shape.fixed[0] && skill != shape.fixed[1])
                pool.push_back(skill);
        auto deal = [&](u32 count) {
            std::vector<u32> out;
            for (u32 i = 0; i < count; ++i) {
                const u32 k = Range(0, (u32)pool.size() - 1);
                out.push_back(pool[k]);
                pool.erase(pool.begin() + k);
            }
            return out;
        };
        const std::string n = std::to_string(p);
        s += Array("u32", ("s_main" + n).c_str(), deal(shape.mainSize));
        std::string b = "nullptr", c = "nullptr";
        if (shape.guaranteedB) {
            s += Array("u32", ("s_guaranteedB" + n).c_str(), deal(shape.guaranteedB));
            b = "s_guaranteedB" + n;
        }
        if (shape.guaranteedC) {
            s += Array("u32", ("s_guaranteedC" + n).c_str(), deal(shape.guaranteedC));
            c = "s_guaranteedC" + n;
        }
        s += Array("u32", ("s_secondary" + n).c_str(), deal(shape.secondarySize));
        lists += "    {s_main" + n + ", " + b + ", " + c + ", s_secondary" + n + "},\n";
    }
    return s + lists + "};\n";
}

// A PvP item's type, item flags (the PvP flag always), and code words: its own index as code
// 630 (hidden from names), often an attribute requirement (code 633: attribute, rank), sometimes
// an element (code 592), then the terminator.
std::string Generator::PvpItem(u32 index) {
    auto range = [this](u32 lo, u32 hi) { return RandomParkMillerRange(&m_pvpGen, lo, hi); };
    auto code = [](u32 id, u32 first, u32 second) { return id << 20 | first << 8 | second; };
    constexpr u32 CODE_HIDDEN = 0x40000;  // not shown in names
    const u32 type = range(1, ITEM_TYPES - 1);
    const u32 flags = ITEM_FLAG_PVP | (range(0, 99) < 20 ? ITEM_FLAG_TWO_HANDED : 0);
    std::vector<u32> words = {code(630, 0, 0) | CODE_HIDDEN | index};
    if (range(0, 99) < 60)
        words.push_back(code(633, range(0, ATTRIBUTES - 1), range(5, 13)));
    if (range(0, 99) < 30)
        words.push_back(code(592, range(0, ITEM_ELEMENTS - 1), 0));
    words.push_back(ITEM_CODE_TERMINATOR);
    const u32 count = (u32)words.size();
    words.resize(ITEM_PVP_CODE_WORDS, 0);
    return Format("%u, 0x%X, %u, ", type, flags, count) + List(words);
}

// The profession that may wear a PvP item or upgrade: boundPercent of them are bound to one of
// professions 1 to 10, the rest (and the none record 0) worn by any (CHAR_PROFESSIONS).
u32 Generator::PvpWearer(u32 index, u32 boundPercent) {
    const bool bound = RandomParkMillerRange(&m_wearerGen, 0, 99) < boundPercent;
    const u32 profession = RandomParkMillerRange(&m_wearerGen, 1, CHAR_PROFESSIONS - 1);
    return index && bound ? profession : CHAR_PROFESSIONS;
}

std::string Generator::Items() {
    std::string s = HEADER;
    s += "const ConstItemPvp s_itemPvp[ITEM_PVP_ITEM_COUNT] = {\n";
    for (u32 i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const std::vector<u32> head = {i, Range(1, 0xFFFFF), Text(), File()};
        s += Format("    {%u, %u, %u, %u, ", head[0], head[1], head[2], head[3]) + PvpItem(i) +
             Format(", %u},\n", PvpWearer(i, 50));
    }
    s += "};\nconst ConstItemPvpUnlock s_itemPvpUnlock[ITEM_PVP_UNLOCK_COUNT] = {\n";
    for (u32 i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        std::vector<u32> unlock = {i, Range(1, 0xFFFFF), Text(), File()};
        unlock.push_back(PvpWearer(i, 30));
        s += "    " + List(unlock) + ",\n";
    }
    std::vector<u32> texts(ITEM_ATTRIBUTES);
    for (u32& t : texts)
        t = Text();
    s += "};\n" + Array("u32", "s_itemAttribute", texts);
    // The books keep the draws of the bytes that stood in their place, so that the tables
    // drawn after them stay as they were.
    for (u32 i = 0; i < ITEM_BOOKS * 7; ++i)
        (void)Range(0, 255);
    s += Books();
    texts.assign(ITEM_DESCRIPTIONS, 0);
    for (u32& t : texts)
        t = Text();
    s += "};\n" + Array("u32", "s_itemDescription", texts);
    s += "const ConstItemElement s_itemElement[ITEM_ELEMENTS] = {\n";
    for (u32 i = 0; i < ITEM_ELEMENTS; ++i) {
        const std::vector<u32> v = {Text(), Range(0, 255), Range(0, 255)};
        s += Format("    {%u, {%u, %u}},\n", v[0], v[1], v[2]);
    }
    s += "};\nconst ConstItemFormula s_itemFormula[ITEM_FORMULAS] = {\n";
    for (u32 i = 0; i < ITEM_FORMULAS; ++i) {
        const std::string value = Float((float)Range(0, 400) / 4.0f);
        const std::vector<u32> v = {Range(0, 99), Range(0, 99), Range(0, 99), Range(0, 63)};
        s += Format("    {%s, {%u, %u, %u}, %u},\n", value.c_str(), v[0], v[1], v[2], v[3]);
    }
    s += "};\nconst StarterItem s_itemStarter[MISSION_CHAPTER_COUNT][ITEM_STARTER_TYPES][CHAR_PROFESSIONS] = {\n";
    for (u32 c = 0; c < MISSION_CHAPTER_COUNT; ++c) {
        s += "    {\n";
        for (u32 t = 0; t < ITEM_STARTER_TYPES; ++t) {
            s += "        {";
            for (u32 p = 0; p < CHAR_PROFESSIONS; ++p) {
                const u32 value = p ? Range(1, 0xFFFFF) : 0;
                const u32 second = p ? Range(0, 3) : 0;
                s += Format("%s{%u, %u}", p ? ", " : "", value, second);
            }
            s += "},\n";
        }
        s += "    },\n";
    }
    // Colour ids 0 and 1 are neutral in every material.
    s += "};\nconst ConstColorBytes s_materialColor[ITEM_COLORS][ITEM_MATERIALS] = {\n";
    for (u32 c = 0; c < ITEM_COLORS; ++c) {
        s += "    {";
        for (u32 m = 0; m < ITEM_MATERIALS; ++m) {
            if (c < 2)
                s += "{{128, 64, 0, 64, 128}}";
            else
                s += "{" + List({Range(96, 160), Range(40, 90), Range(0, 255), Range(16, 96), Range(40, 200)}) + "}";
            s += m + 1 < ITEM_MATERIALS ? ", " : "";
        }
        s += "},\n";
    }
    texts.assign(ITEM_COLORS, 0);
    for (u32& t : texts)
        t = Text();
    return s + "};\n" + Array("u32", "s_colorName", texts);
}

std::string Generator::Missions() {
    std::string s = HEADER;
    std::string chapters = "const ConstMissionChapter s_missionChapterData[MISSION_CHAPTERS] = {\n";
    for (u32 c = 0; c < MISSION_CHAPTERS; ++c) {
        std::vector<u32> maps(Range(3, 20));
        for (u32& m : maps)
            m = Range(0, MISSION_MAPS - 1);
        s += Array("u32", ("s_chapterMaps" + std::to_string(c)).c_str(), maps);
        const std::vector<u32> three = {Range(0, MISSION_MAPS - 1), Range(0, MISSION_MAPS - 1),
                                        Range(0, MISSION_MAPS - 1)};
        chapters += "    {" + List(three) + Format(", %zu, s_chapterMaps%u},\n", maps.size(), c);
    }
    s += chapters + "};\n";
    s += "// word 1 the map type, 2 the type, 3 the region, 4 the flags, 10 the faction threshold, 11 the\n"
         "// faction, 14 the unlock, 29 and 30 texts\n"
         "const u32 s_missionClientData[MISSION_MAPS][MISSION_MAP_WORDS] = {\n";
    for (u32 m = 0; m < MISSION_MAPS; ++m) {
        std::vector<u32> words(MISSION_MAP_WORDS);
        for (u32 w = 0; w < MISSION_MAP_WORDS; ++w)
            words[w] = Range(0, 4096);
        words[0] = m;
        // Shaped from the words drawn above, so that the tables after these draw as before.
        constexpr u32 MAP_TYPES[] = {0, 2, 4, 5, 6};
        words[MISSION_WORD_MAP_TYPE] = MAP_TYPES[words[MISSION_WORD_MAP_TYPE] % 5];
        words[MISSION_WORD_REGION] %= MISSION_REGIONS;
        words[MISSION_WORD_UNLOCK] = words[MISSION_WORD_UNLOCK] >= 3000 ? MISSION_UNLOCK_NONE
                                                                          : words[MISSION_WORD_UNLOCK] % MISSION_UNLOCK_NONE;
        // Words 10 and 11, the guild balance a faction map turns at and the faction that holds
        // it for good: a third held by each of the two factions, a third by neither (4), so
        // that maps of type 2 (the faction world) draw frontiers on the world map.
        constexpr u32 WORD_THRESHOLD = 10, WORD_FACTION = 11, FACTIONS[] = {0, 1, 4};
        words[WORD_FACTION] = FACTIONS[words[WORD_FACTION] % 3];
        if (words[WORD_FACTION] != 4)
            words[WORD_THRESHOLD] = 0;
        words[MISSION_WORD_TYPE] = Range(0, MISSION_MAP_TYPES - 1);
        words[MISSION_WORD_FLAGS] = Next() & 0xFFFF;
        // Every ninth map is a match map whose characters show their team colours.
        if (m % 9 == 4)
            words[MISSION_WORD_FLAGS] |= MAP_FLAG_TEAM_COLOURS;
        // Every sixtieth map is reached only through a port (none of the road's maps).
        if (m % 60 == 37)
            words[MISSION_WORD_FLAGS] |= MAP_FLAG_PORT_ONLY;
        // Words 7, 8 and 9: the party size limit (1 to 8), the smallest party the mission
        // starts with unasked (up to the limit) and the most players of the party (up to the
        // limit).
        constexpr u32 WORD_PARTY_LIMIT = 7, WORD_PARTY_MIN = 8, WORD_PLAYER_LIMIT = 9, PARTY_MAX = 8;
        words[WORD_PARTY_LIMIT] = 1 + words[WORD_PARTY_LIMIT] % PARTY_MAX;
        words[WORD_PARTY_MIN] = 1 + words[WORD_PARTY_MIN] % words[WORD_PARTY_LIMIT];
        words[WORD_PLAYER_LIMIT] = 1 + words[WORD_PLAYER_LIMIT] % words[WORD_PARTY_LIMIT];
        words[MISSION_WORD_TEXT_A] = TextOrNone(90);
        words[MISSION_WORD_TEXT_B] = TextOrNone(40);
        // The road's maps: outposts and an explorable area, none of them special; the outpost
        // and the explorable area side by side in one world of the world map, each one's
        // picture (both of its rectangles) round its icon.
        for (const CbRoadMap& road : CB_ROAD_MAPS) {
            if (road.mapId != m)
                continue;
            words[MISSION_WORD_REGION] = road.region;
            // The road's outpost takes parties of up to four, two of them players, and asks
            // before it starts with fewer than two members (flag 0x100).
            if (road.region == CB_ROAD_OUTPOST_REGION) {
                constexpr u32 MAP_FLAG_PARTY_SIZE_CHECKED = 0x100;
                words[MISSION_WORD_FLAGS] |= MAP_FLAG_PARTY_SIZE_CHECKED;
                words[WORD_PARTY_LIMIT] = 4, words[WORD_PARTY_MIN] = 2, words[WORD_PLAYER_LIMIT] = 2;
            }
            if (!road.iconX && !road.iconY)
                continue;
            words[MISSION_WORD_MAP_TYPE] = CB_ROAD_WORLD;
            constexpr u32 WORD_ICON = 16, WORD_RECTS = 18;
            words[WORD_ICON] = road.iconX, words[WORD_ICON + 1] = road.iconY;
            for (u32 r = 0; r < 2; ++r) {
                u32* rect = &words[WORD_RECTS + 4 * r];
                rect[0] = road.iconX - CB_ROAD_MAP_HALF_WIDTH, rect[1] = road.iconY - CB_ROAD_MAP_HALF_HEIGHT;
                rect[2] = road.iconX + CB_ROAD_MAP_HALF_WIDTH, rect[3] = road.iconY + CB_ROAD_MAP_HALF_HEIGHT;
            }
        }
        s += "    " + List(words) + ",\n";
    }
    s += "};\n";
    std::string worlds = "const ConstMissionWorld s_worldMissions[MISSION_CHAPTERS] = {\n";
    for (u32 w = 0; w < MISSION_CHAPTERS; ++w) {
        std::vector<u32> missions(Range(5, 30));
        for (u32& m : missions)
            m = Range(0, MISSION_MAPS - 1);
        s += Array("u32", ("s_worldMissionList" + std::to_string(w)).c_str(), missions);
        worlds += Format("    {%zu, s_worldMissionList%u},\n", missions.size(), w);
    }
    s += worlds + "};\n";
    for (const char* name : {"s_chapter", "s_chapterA", "s_chapterB"}) {
        std::vector<u32> texts(CHAPTERS);
        for (u32& t : texts)
            t = Text();
        s += Array("u32", name, texts);
    }
    return s;
}

std::string Generator::Worlds() {
    std::string s = HEADER;
    struct Size {
        u32 cx, cy;
    };
    std::vector<std::vector<Size>> sizes(WORLDS);
    std::string data = "const ConstWorld s_worldData[WORLDS] = {\n";
    for (u32 w = 0; w < WORLDS; ++w) {
        Size chunk{Range(2, 8), Range(2, 6)}, parchment{Range(1, 4), Range(1, 4)}, satellite{Range(2, 6), Range(2, 5)};
        sizes[w] = {chunk, parchment, satellite};
        const std::vector<u32> v = {Range(0, 3), Range(0, 4000), Range(0, 4000)};
        // The drawn area lies inside the picture, whose top-left corner is world-map pixel (0, 0): a
        // margin of up to an eighth of the picture on each side, a multiple of 4 pixels.
        const u32 cx = chunk.cx * WORLD_TILE_SIZE, cy = chunk.cy * WORLD_TILE_SIZE;
        const u32 x = v[1] * (cx / 8) / 4000 & ~3u, y = v[2] * (cy / 8) / 4000 & ~3u;
        data += Format("    {%u, %u, %u, %u, %u, WORLD_TILE_SIZE, %u, %u, %d, %d, %u, %u},\n", v[0], chunk.cx, chunk.cy,
                       parchment.cx, parchment.cy, satellite.cx, satellite.cy, (i32)x, (i32)y, cx - 2 * x, cy - 2 * y);
    }
    s += data + "};\n";
    // The tiles' file ids, then the references to them (null for no tile).
    std::vector<u32> files;
    std::string refs;
    std::string table = "const ConstWorldTiles s_worldTiles[WORLD_MAP_WORLDS][3] = {\n";
    for (u32 w = 0; w < WORLD_MAP_WORLDS; ++w) {
        table += "    {";
        for (u32 layer = 0; layer < 3; ++layer) {
            const Size size = sizes[w][layer];
            const std::string name = Format("s_tiles%u_%u", w, layer);
            refs += Format("const u32* const %s[%u] = {", name.c_str(), size.cx * size.cy);
            for (u32 t = 0; t < size.cx * size.cy; ++t) {
                refs += t ? ", " : "";
                if (Chance(15)) {
                    refs += "nullptr";
                } else {
                    refs += Format("&s_tileFile[%zu]", files.size());
                    files.push_back(File());
                }
            }
            refs += "};\n";
            table += Format("%s{%u, %s}", layer ? ", " : "", size.cx * size.cy, name.c_str());
        }
        table += "},\n";
    }
    return s + Array("u32", "s_tileFile", files) + refs + table + "};\n";
}

std::string Generator::Guild() {
    std::string s = HEADER;
    std::vector<u32> emblems(EMBLEMS);
    for (u32& e : emblems)
        e = File();
    s += Array("u32", "s_emblem", emblems);
    s += "const ConstEmblemPair s_emblemSetA[EMBLEM_SET_A] = {\n";
    for (u32 i = 0; i < EMBLEM_SET_A; ++i)
        s += "    {" + List({File(), File()}) + "},\n";
    std::vector<u32> setB(EMBLEM_SET_B + 1);  // and the default entry
    for (u32& e : setB)
        e = File();
    return s + "};\n" + Array("u32", "s_emblemSetB", setB);
}

std::string Generator::Countries() {
    std::string s = HEADER;
    s += Format("constexpr u32 CONST_COUNTRY_NAME_FIRST = %u;\n", TextRun(COUNTRIES));
    s += "constexpr const char* s_countryCode[COUNTRIES] = {\n";
    std::string codes = s_countries;
    for (u32 i = 0; i < COUNTRIES; ++i)
        s += Format("%s\"%s\",%s", i % 16 ? " " : "    ", codes.substr(i * 3, 2).c_str(),
                    i % 16 == 15 || i + 1 == COUNTRIES ? "\n" : "");
    return s + "};\n";
}

std::string Generator::Observe() {
    std::string s = HEADER;
    auto texts = [&](u32 count) {
        std::vector<u32> t(count);
        for (u32& v : t)
            v = Text();
        return t;
    };
    s += Array("u32", "s_categoryName", texts(OBSERVE_CATEGORIES));
    s += Array("u32", "s_modeName", texts(OBSERVE_MODES_LAST - OBSERVE_MODES_FIRST + 1));
    s += Array("u32", "s_modeNameExtra", texts(OBSERVE_MODES_EXTRA_LAST - OBSERVE_MODES_EXTRA_FIRST + 1));
    return s + Array("u32", "s_ticketName", texts(TOURNAMENT_TICKETS));
}

// Where the components' textures go: in the skin texture (blit 0) each component owns a cell of
// a 4 x 2 grid of 128 x 128, in the armour texture (blit 1) one of 128 x 256, and covers it from
// the cell's top left with one to three bands of equal height and random widths. Every edge lies
// on a multiple of 8, a whole DXT block at half resolution too. Profession 0 and the emblem
// texture (blit 2, painted by the tabards) have none.
std::string Generator::Composite() {
    constexpr u32 CELLS_ACROSS = 4, STEP = 8;
    constexpr u32 CELL_WIDTH = 128, CELL_HEIGHT[2] = {128, 256};
    std::string s = HEADER;
    std::vector<ConstCompositeRect> entries;
    std::string table =
        "const ComponentList s_compositeComponents[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES][MODEL_NUM_TEX_BLITIDS]"
        "[COMPOSITE_COMPONENTS] = {\n";
    for (u32 p = 0; p < CHAR_PROFESSIONS; ++p) {
        table += "    {\n";
        for (u32 sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            table += "        {\n";
            for (u32 blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
                table += "            {";
                for (u32 c = 0; c < COMPOSITE_COMPONENTS; ++c) {
                    const u32 count = p && blit < 2 ? Range(1, 3) : 0;
                    table += c ? ", " : "";
                    if (!count) {
                        table += "{0, nullptr}";
                        continue;
                    }
                    table += Format("{%u, &s_componentEntries[%zu]}", count, entries.size());
                    const u32 x = c % CELLS_ACROSS * CELL_WIDTH, y = c / CELLS_ACROSS * CELL_HEIGHT[blit];
                    const u32 band = CELL_HEIGHT[blit] / count / STEP * STEP;
                    for (u32 i = 0; i < count; ++i) {
                        const u32 width = Range(2, CELL_WIDTH / STEP) * STEP;
                        entries.push_back({x, y + i * band, x + width, y + (i + 1) * band});
                    }
                }
                table += "},\n";
            }
            table += "        },\n";
        }
        table += "    },\n";
    }
    s += Format("const ConstCompositeRect s_componentEntries[%zu] = {\n", entries.size());
    for (const ConstCompositeRect& r : entries)
        s += "    " + List({r.x0, r.y0, r.x1, r.y1}) + ",\n";
    return s + "};\n" + table + "};\n";
}

std::string Generator::Effects() {
    std::string s = HEADER;
    s += "const ConstEffect s_effect[CONST_EFFECTS] = {\n";
    for (u32 i = 0; i < CONST_EFFECTS; ++i)
        s += "    " + List({i, File(), Chance(5) ? File() : 0, CONST_EFFECT_WORD}) + ",\n";
    s += "};\nconst ConstAura s_aura[CONST_AURAS] = {\n";
    for (u32 i = 0; i < CONST_AURAS; ++i)
        s += "    " + List({i, File(), Range(0, 255)}) + ",\n";
    s += "};\nconst ConstGlow s_glow[CONST_GLOWS] = {\n";
    for (u32 i = 0; i < CONST_GLOWS; ++i)
        s += Format("    {%u, 0x%06X},\n", i, Next() & 0xFFFFFF);
    s += "};\nconst ConstNpcBang s_npcBang[CONST_NPC_BANGS] = {\n";
    for (u32 i = 0; i < CONST_NPC_BANGS; ++i)
        s += Format("    {%u, ", i) + List({File(), Range(0, 255), Range(0, 255)}) + "},\n";
    s += "};\nconst ConstStreakPair s_streakPair[STREAK_PAIRS] = {\n";
    for (u32 i = 0; i < STREAK_PAIRS; ++i)
        s += "    " + List({Range(0, 255), Range(0, 255)}) + ",\n";
    return s + "};\n";
}

std::string Generator::KeyedTexts() {
    std::string s = HEADER;
    s += "// key, texts (ordered by key; a key may repeat)\n";
    u32 key = Range(1, 20);
    for (u32 i = 0; i < KEYED_TEXTS; ++i) {
        if (i && !Chance(30))
            key += Range(1, 40);
        s += Format("{%u, ", key) + List({Text(), TextOrNone(70), TextOrNone(50), TextOrNone(30)}) + "},\n";
    }
    return s;
}

std::string Generator::Titles() {
    std::string s = HEADER;
    s += "const ConstTitle s_titleClientData[TITLES] = {\n";
    for (u32 i = 0; i < TITLES; ++i)
        s += Format("    {%u, %u},\n", i, Text());
    s += "};\nconst ConstHero s_heroClientData[HEROES] = {\n";
    for (u32 i = 0; i < HEROES; ++i) {
        const std::vector<u32> v = {Range(0, 10), File()};
        s += Format("    {%u, %u, %u, ", i, v[0], v[1]) + List({Text(), Text(), TextOrNone(60)}) + "},\n";
    }
    s += "};\nconst ConstFeat s_featData[FEATS] = {\n";
    for (u32 i = 0; i < FEATS; ++i)
        s += "    " + List({i, Range(0, 99), Text(), Range(1, 10) * 5}) + ",\n";
    return s + "};\n";
}

std::string Generator::Costumes() {
    std::string s = HEADER;
    // Item keys are unique, so that a find answers one set.
    u32 key = 0x1000;
    s += "const BodySet s_costumeBody[COSTUME_BODY_COUNT] = {\n";
    for (u32 i = 0; i < COSTUME_BODY_COUNT; ++i) {
        s += Format("    {%u, {", Range(1, 500));
        for (u32 p = 0; p < CHAR_PROFESSIONS; ++p)
            s += Format("%s{%u, %u, %u, %u}", p ? ", " : "", key + 0, key + 1, key + 2, key + 3), key += 4;
        s += "}},\n";
    }
    s += "};\nconst HatSet s_costumeHat[COSTUME_HAT_COUNT] = {\n";
    for (u32 i = 0; i < COSTUME_HAT_COUNT; ++i) {
        std::vector<u32> keys(CHAR_PROFESSIONS);
        for (u32& k : keys)
            k = key++;
        s += Format("    {%u, ", Range(1, 500)) + List(keys) + "},\n";
    }
    return s + "};\n";
}

std::string Generator::ColorChoices(u32 colors, u32 flags) {
    std::string s = HEADER;
    // Runs inside the list: each race and profession with choices takes a stretch of it.
    s += "const ConstColorRun s_colorInfo[COLOR_CHOICE_RACES][COLOR_CHOICE_PROFESSIONS] = {\n";
    for (u32 race = 0; race < COLOR_CHOICE_RACES; ++race) {
        s += "    {";
        for (u32 p = 0; p < COLOR_CHOICE_PROFESSIONS; ++p) {
            u32 first = 0, count = 0;
            if (race < 3 && p && Chance(80)) {
                count = Range(4, 24);
                first = Range(0, colors - count);
            }
            s += Format("%s{%u, %u}", p ? ", " : "", first, count);
        }
        s += "},\n";
    }
    s += "};\nconst u32 s_colors[COLOR_CHOICE_SEXES][" + std::to_string(colors) + "] = {\n";
    for (u32 sex = 0; sex < COLOR_CHOICE_SEXES; ++sex) {
        std::vector<u32> list(colors);
        for (u32& c : list)
            c = Next() & 0xFFFFFF;
        s += "    " + List(list) + ",\n";
    }
    std::vector<u32> flagList(flags);
    for (u32& f : flagList)
        f = Chance(20) ? 1 : 0;
    return s + "};\n" + Array("u32", "s_flags", flagList);
}

std::string Generator::Times() {
    std::string s = HEADER;
    s += "// long and short names; 0 is not a month\n"
         "const u32 s_monthStr[CONST_TIME_MONTHS][2] = {\n";
    s += Format("    {%u, %u},\n", CONST_TEXT_NONE, CONST_TEXT_NONE);
    for (u32 m = 1; m < CONST_TIME_MONTHS; ++m)
        s += "    " + List({Text(), Text()}) + ",\n";
    std::vector<u32> days(CONST_TIME_DAYS), units(CONST_TIME_UNITS);
    for (u32& d : days)
        d = Text();
    for (u32& u : units)
        u = Text();
    return s + "};\n" + Array("u32", "s_dayStr", days) + Array("u32", "s_unitStrs", units);
}

std::string Generator::Keys() {
    std::string s = HEADER;
    std::vector<u32> names(CONST_KEYS);
    for (u32& n : names)
        n = Text();
    s += Array("u32", "s_keyName", names);
    s += "const ConstKeyInfo s_keyInfo[CONST_KEY_ACTIONS] = {\n";
    for (u32 a = 0; a < CONST_KEY_ACTIONS; ++a)
        s += "    " + List({Text(), TextOrNone(40)}) + ",\n";
    // About half of the keys trigger an action by default, each a different one; the others
    // hold their own code (below CONST_KEYS: no action).
    std::vector<u32> actions;
    for (u32 a = CONST_KEY_FIRST; a < CONST_KEY_TERM; ++a)
        actions.push_back(a);
    std::vector<u32> defaults(CONST_KEYS);
    for (u32 k = 0; k < CONST_KEYS; ++k) {
        defaults[k] = k;
        if (Chance(50)) {
            const u32 i = Range(0, (u32)actions.size() - 1);
            defaults[k] = actions[i];
            actions.erase(actions.begin() + i);
        }
    }
    // Some keys are fixed: a player walks with W A S D (or the arrows), strafes with Q and E,
    // turns about with X, runs on with R, opens the chat with Enter (either one), uses the skill
    // bar's first four slots with 1 to 4, opens the map window with U, the full-screen world
    // map with P and the inventory with I. An action of these drawn for another key leaves that
    // key unbound, so that each has only its own keys.
    for (u32& action : defaults)
        for (const KeyBinding& b : FIXED_KEYS)
            if (action == b.action)
                action = (u32)(&action - defaults.data());
    for (const KeyBinding& b : FIXED_KEYS)
        defaults[b.key] = b.action;
    return s + "};\n" + Array("u32", "s_keyDefaults", defaults);
}

std::string Generator::Chars() {
    std::string s = HEADER;
    auto texts = [&](const char* name, u32 count) {
        std::vector<u32> t(count);
        for (u32& v : t)
            v = Text();
        s += Array("u32", name, t);
    };
    texts("s_charProfession", CHAR_PROFESSIONS);
    texts("s_charProfessionAbbrev", CHAR_PROFESSIONS);
    texts("s_charProfessionTextC", CHAR_PROFESSIONS);
    texts("s_charCondition", CHAR_CONDITIONS);
    s += "const u32 s_charDamage[CHAR_DAMAGE_TYPES][2] = {\n";
    for (u32 i = 0; i < CHAR_DAMAGE_TYPES; ++i)
        s += "    " + List({Text(), Text()}) + ",\n";
    s += "};\n";
    texts("s_charFaction", CHAR_FACTIONS);
    texts("s_charKind", CHAR_KINDS);
    texts("s_charKindSlaying", CHAR_KINDS);
    std::vector<u32> medals(CHAR_MISSION_MEDALS);
    medals[0] = CONST_TEXT_NONE;  // CHAR_MISSION_MEDAL_NONE
    for (u32 i = 1; i < CHAR_MISSION_MEDALS; ++i)
        medals[i] = Text();
    return s + Array("u32", "s_charMissionMedal", medals);
}

std::string Generator::Manifests() {
    // The tables' files, then more of the range, dealt to the manifests in order; manifest 0
    // goes after its head.
    std::set<u32> taken(CONST_MANIFEST0_HEAD.begin(), CONST_MANIFEST0_HEAD.end());
    std::vector<u32> ids;
    for (u32 id : m_files)
        if (taken.insert(id).second)
            ids.push_back(id);
    const u32 wanted = CONST_MANIFEST0_COUNT - (u32)CONST_MANIFEST0_HEAD.size() + CONST_MANIFEST1_COUNT +
                       CONST_MANIFEST2_COUNT;
    while (ids.size() < wanted)
        ids.push_back(File());
    ids.resize(wanted);
    const auto at = ids.begin() + (CONST_MANIFEST0_COUNT - CONST_MANIFEST0_HEAD.size());
    std::string s = HEADER;
    s += Array("u32", "s_manifest0Content", std::vector<u32>(ids.begin(), at));
    s += Array("u32", "s_manifest1", std::vector<u32>(at, at + CONST_MANIFEST1_COUNT));
    return s + Array("u32", "s_manifest2", std::vector<u32>(at + CONST_MANIFEST1_COUNT, ids.end()));
}

// The books and their pages: the records as the book window reads them, each book's run of
// page definitions after the previous one's. Books 8 and 9, 10 and 11, 25 and 26, 27 and 28, 29
// and 30 carry equal runs. The text-only books' pages have no item and consecutive odd pictures.
std::string Generator::Books() {
    struct Book {
        u32 type, flags, caption, picture, pages;
    };
    constexpr u32 N = CONST_TEXT_NONE, EMPTY = 0xFFFFFFFF;
    constexpr Book BOOKS[ITEM_BOOKS] = {
        {0, 1, N, 0, 4},           {3, 0, N, 0, 3},           {2, 0, N, 0, 3},           {1, 0, N, 0, 1},
        {2, 0, N, 0, 7},           {EMPTY, 0, N, 0, 0},       {2, 1, N, 0, 6},           {0, 1, N, 0, 13},
        {0, 0, N, 0, 18},          {0, 0, N, 0, 18},          {0, 0, N, 0, 16},          {0, 0, N, 0, 16},
        {1, 0, N, 0, 9},           {3, 0, N, 0, 1},           {3, 0, N, 0, 1},           {3, 0, N, 0, 1},
        {EMPTY, 0, N, 0, 0},       {EMPTY, 0, N, 0, 0},       {EMPTY, 0, N, 0, 0},       {EMPTY, 0, N, 0, 0},
        {0, 3, 77031, 339651, 6},  {0, 3, 77195, 339653, 6},  {0, 3, 76972, 339655, 6},  {0, 3, 77149, 339657, 6},
        {0, 3, 82779, 346497, 5},  {0, 0, N, 0, 11},          {0, 0, N, 0, 11},          {0, 0, N, 0, 17},
        {0, 0, N, 0, 17},          {0, 0, N, 0, 18},          {0, 0, N, 0, 18},          {0, 0, N, 0, 13},
        {3, 0, N, 0, 1},
    };
    // A book whose run repeats the book before it.
    auto repeats = [](u32 b) { return b == 9 || b == 11 || b == 26 || b == 28 || b == 30; };
    auto textOnly = [](u32 b) { return (b >= 7 && b <= 11) || (b >= 20 && b <= 31); };
    std::string books = "const ConstItemBook s_itemBook[ITEM_BOOKS] = {\n";
    std::string pages = "const ConstItemPage s_itemPage[ITEM_PAGES] = {\n";
    std::vector<std::vector<u32>> run;
    u32 start = 0, picture = 332817, model = 30001, art = 281710;
    for (u32 b = 0; b < ITEM_BOOKS; ++b) {
        const Book& k = BOOKS[b];
        if (k.type == EMPTY) {
            books += "    " + List({ITEM_BOOKS, 4, 0, N, 0, start, start}) + ",\n";
            continue;
        }
        if (!repeats(b)) {
            run.clear();
            for (u32 slot = 0; slot < k.pages; ++slot) {
                if (b == 0) {
                    constexpr u32 PICTURES[4] = {281705, 281702, 281699, 281696};
                    run.push_back({26 + slot, slot, slot == 0 ? 7u : 5u, PICTURES[slot]});
                } else if (b == 12) {
                    run.push_back({27976 + slot / 3, slot, 0x2, 153951});
                } else if (textOnly(b)) {
                    run.push_back({ITEM_PAGE_NO_MODEL, slot, 0, picture});
                    picture += 2;
                } else if (k.type == 2) {  // album pages: 64 x 64 icons that can be taken out
                    run.push_back({model++, slot, 0x6, art});
                    art += 3;
                } else {  // letters and the other device: one page each, no picture
                    run.push_back({model++, slot, 0, 0});
                }
            }
        }
        for (const std::vector<u32>& page : run)
            pages += "    " + List(page) + ",\n";
        books += "    " + List({b, k.type, k.flags, k.caption, k.picture, start, start + k.pages}) + ",\n";
        start += k.pages;
    }
    if (start != ITEM_PAGES)
        abort();
    return books + "};\n" + pages;
}

std::string Generator::Credits() {
    // Categories 2, 3 and 4; a category opens with a heading, and now and then another record
    // starts a section with one. Every record shows something.
    constexpr u32 COUNTS[][2] = {{2, 41}, {3, 85}, {4, 83}};
    std::string s = HEADER;
    s += "const ConstCredit s_creditData[CREDITS] = {\n";
    u32 total = 0;
    for (const auto& [category, count] : COUNTS) {
        for (u32 i = 0; i < count; ++i, ++total) {
            const u32 heading = i == 0 || Chance(15) ? Text() : CONST_TEXT_NONE;
            const u32 subheading = TextOrNone(55);
            const u32 single = TextOrNone(60);
            u32 twoColumn = TextOrNone(45);
            if (heading == CONST_TEXT_NONE && subheading == CONST_TEXT_NONE && single == CONST_TEXT_NONE &&
                twoColumn == CONST_TEXT_NONE)
                twoColumn = Text();
            s += "    " + List({category, heading, subheading, single, twoColumn}) + ",\n";
        }
    }
    if (total != CREDITS)
        abort();
    return s + "};\n";
}

void Generator::Build(CbConstFiles* files) {
    CbConstFiles& f = *files;
    // The order of generation fixes every random draw: append, never reorder.
    f["Kx/Const/ConstSkillData.inc"] = Skills();
    f["Kx/Const/ConstAttribData.inc"] = Attribs();
    f["Kx/Const/Programmer/ConstSealedDeckData.inc"] = SealedDecks();
    f["Kx/Const/ConstStoreData.inc"] = Store();
    f["Kx/Const/Programmer/ConstAccountData.inc"] = Account();
    f["Kx/Const/ConstItemData.inc"] = Items();
    f["Kx/Const/ConstMissionData.inc"] = Missions();
    f["Kx/Const/ConstWorldData.inc"] = Worlds();
    f["Kx/Const/ConstGuildData.inc"] = Guild();
    f["Kx/Const/ConstCountryData.inc"] = Countries();
    f["Kx/Const/ConstObserveData.inc"] = Observe();
    f["Kx/Const/ConstCompositeData.inc"] = Composite();
    f["Kx/Const/ConstEffectData.inc"] = Effects();
    f["Kx/Const/ConstKeyedTextData.inc"] = KeyedTexts();
    f["Kx/Const/ConstTitleData.inc"] = Titles();
    f["Kx/Const/ConstCostumeData.inc"] = Costumes();
    f["Kx/Const/ConstColorHairData.inc"] = ColorChoices(COLOR_HAIR_COLORS, COLOR_HAIR_FLAGS);
    f["Kx/Const/ConstColorSkinData.inc"] = ColorChoices(COLOR_SKIN_COLORS, COLOR_SKIN_FLAGS);
    f["Kx/Const/Programmer/ConstTimeData.inc"] = Times();
    f["Kx/Const/Programmer/ConstKeyData.inc"] = Keys();
    f["Kx/Const/Programmer/ConstCharData.inc"] = Chars();
    f["Kx/Const/ConstManifestData.inc"] = Manifests();
    f["Kx/Const/ConstCreditData.inc"] = Credits();
}

}  // namespace

void CbConstTablesBuild(u32 seed, CbConstFiles* files) {
    files->clear();
    Generator(seed).Build(files);
}

bool CbConstTablesWrite(const char* root, const CbConstFiles& files) {
    for (const auto& [path, text] : files) {
        const std::string full = std::string(root) + "/" + path;
        FILE* f = fopen(full.c_str(), "wb");
        if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) {
            fprintf(stderr, "const tables: cannot write %s\n", full.c_str());
            if (f)
                fclose(f);
            return false;
        }
        if (fclose(f)) {
            fprintf(stderr, "const tables: cannot write %s\n", full.c_str());
            return false;
        }
    }
    return true;
}
