// Whole decodes over the string files of the content builder, checked against texts
// written by hand from the grammar rules of each language.
#include "Base/Rtl/ByteOrder.h"
#include "Engine/Text/TextContext.h"
#include "Tests/Engine/Text/TextTestUtil.h"

namespace {

const char16_t* Keyed(TextId id, const char16_t* literal = nullptr) {
    TextBuffer* buffer = TextBufferGet();
    TextWriteValue(buffer, id);
    u64 key = ConstTextGetSandboxKey(id);
    if (key < TEXT_VALUE_RADIX)
        buffer->Add((char16_t)(WORD_VALUE_BASE | WORD_BIT_MORE));  // a key takes two words at least
    TextWriteValue(buffer, key);
    if (literal) {
        buffer->Add((char16_t)(WORD_VALUE_BASE + TEXT_PARAM_LITERAL1));
        buffer->Add(literal, StrLen(literal));
        buffer->Add(TERM_INTERMEDIATE);
    }
    buffer->Add(TERM_FINAL);
    return buffer->Ptr();
}

const char16_t* Found(TextId item) {
    return TextEncode(906, 10, TextEncodeId(item), 0);
}
const char16_t* Here(TextId item) {
    return TextEncode(907, 10, TextEncodeId(item), 0);
}
const char16_t* Coins(u32 n) {
    return TextEncode(12, 1, n, 0);
}

struct Golden {
    u32 language;
    bool female;
    const char16_t* coded;
    const char16_t* text;
};

TEST_F(TextFilesTest, GoldenDecodesInSixLanguages) {
    const char16_t* welcome = TextEncode(1501, 7, u"Ayla", 0);
    const Golden cases[] = {
        {0, false, Coins(1234), u"1,234 gold coins"},
        {0, false, Coins(1), u"1 gold coin"},
        {0, false, Found(20), u"You found an apple."},
        {0, false, Found(21), u"You found a pear."},
        {0, false, Found(903), u"You found gold."},
        {0, false, Here(22), u"the sword is here."},
        {0, false, welcome, u"Welcome, hero Ayla!"},
        {0, true, welcome, u"Welcome, heroine Ayla!"},
        // Texts 10 and 11 are the gender markers appended after a name: they write nothing, and
        // the first marker in a text decides its gendered forms over the female flag.
        {0, false, TextAppendId(TextEncodeId(17850), 11), u"Healer"},
        {0, false, TextAppendId(welcome, 10), u"Welcome, heroine Ayla!"},
        {0, true, TextAppendId(welcome, 11), u"Welcome, hero Ayla!"},
        {0, false, TextEncode(905, 10, Found(20), 11, TextEncodeId(1500), 0), u"You found an apple. and The gate opens."},
        {0, false, Keyed(900), u"Secret of the vault"},
        {0, false, Keyed(70000), u"Ancient words"},
        {0, false, TextEncode(5, 1, 17u, 0), u"-17"},
        {1, false, Coins(1234), u"금화 1,234개"},
        {1, false, Found(20), u"사과를 찾았습니다."},
        {1, false, Found(22), u"검을 찾았습니다."},
        {1, false, Here(22), u"검이 여기 있습니다."},
        {1, false, Here(20), u"사과가 여기 있습니다."},
        {1, false, TextEncode(905, 10, TextEncodeId(20), 11, TextEncodeId(22), 0), u"사과와 검"},
        {1, false, TextEncode(5, 1, 1234u, 0), u"-1,234"},
        {1, false, Keyed(901, u"북쪽"), u"북쪽의 열쇠"},
        {2, false, Coins(1234), u"1.234 pièces d'or"},
        {2, false, Found(20), u"Vous avez trouvé une pomme."},
        {2, false, Found(904), u"Vous avez trouvé des bottes."},
        {2, false, Found(903), u"Vous avez trouvé or."},
        {2, false, Here(21), u"la poire est ici."},
        {2, true, welcome, u"Bienvenue, héroïne Ayla !"},
        {2, false, Keyed(902), u"Le sceau se brise."},
        {3, false, Coins(1234), u"1.234 Goldmünzen"},
        {3, false, Found(20), u"Du hast einen Apfel gefunden."},
        {3, false, Found(904), u"Du hast Stiefel gefunden."},
        {3, false, Here(21), u"die Birne ist hier."},
        {3, false, Here(22), u"das Schwert ist hier."},
        {3, true, welcome, u"Willkommen, Heldin Ayla!"},
        {4, false, Coins(2), u"2 monete d'oro"},
        {4, false, Coins(1), u"1 moneta d'oro"},
        {4, false, Found(20), u"Hai trovato una mela."},
        {4, false, Found(904), u"Hai trovato degli stivali."},
        {4, false, Here(22), u"la spada è qui."},
        {4, true, welcome, u"Benvenuta, Ayla!"},
        {5, false, Coins(1234), u"1.234 monedas de oro"},
        {5, false, Found(21), u"Has encontrado una pera."},
        {5, false, Found(904), u"Has encontrado unas botas."},
        {5, false, Here(22), u"la espada está aquí."},
        {5, true, welcome, u"¡Bienvenida, Ayla!"},
        {5, false, Keyed(70000), u"Palabras antiguas"},
    };
    for (const Golden& g : cases)
        EXPECT_EQ(Narrow(DecodeIn(g.language, g.coded, g.female)), Narrow(g.text)) << g.language;
}

// The character client shows every player's name through text 2729 (the chat log's senders
// among others): it reads as the name, in every language.
TEST_F(TextFilesTest, APlayersDisplayNameReadsAsTheName) {
    for (u32 language = 0; language < 6; ++language)
        EXPECT_EQ(Narrow(DecodeIn(language, TextEncode(2729, 7, u"Ann Lee", 0), false)), "Ann Lee") << language;
}

// The record of an id in a built file.
const u8* RecordOf(const TArray<u8>& file, u32 index) {
    const u8* p = file.Ptr();
    for (u32 i = 0; i < index; ++i)
        p += LoadLe16(p);
    return p;
}

TEST(TextStringFileWriter, BuildsWholeFilesInTheirSmallerForms) {
    TArray<u8> en, ko, again;
    CbStringFileBuild(0, 0, CONST_TEXT_STRINGS_PER_FILE, nullptr, nullptr, &en);
    CbStringFileBuild(1, 0, CONST_TEXT_STRINGS_PER_FILE, nullptr, nullptr, &ko);
    CbStringFileBuild(0, 0, CONST_TEXT_STRINGS_PER_FILE, nullptr, nullptr, &again);
    EXPECT_EQ(en.Count(), again.Count());
    EXPECT_EQ(MemCmp(en.Ptr(), again.Ptr(), en.Count()), 0);
    // Every record is there; those without text are 6 bytes.
    EXPECT_EQ(LoadLe16(RecordOf(en, 0)), 6u);
    EXPECT_EQ(LoadLe16(RecordOf(en, 999)), 6u);
    EXPECT_EQ(RecordOf(en, CONST_TEXT_STRINGS_PER_FILE), en.Ptr() + en.Count());
    // English packs; the Korean wording mixing scripts stays plain; secure ids are enciphered.
    const u8* enName = RecordOf(en, 457);
    const u8* koName = RecordOf(ko, 457);
    EXPECT_NE(LoadLe16(enName + 2), 0u);
    EXPECT_LT(enName[4], 16);
    EXPECT_EQ(LoadLe16(koName + 2), 0u);
    EXPECT_EQ(koName[4], 16);
    EXPECT_EQ(LoadLe16(koName), 6u + 2u * 7u);
    EXPECT_EQ(std::u16string(TextReadRecord(koName, 0)), u"PvP 캐릭터");
    const u8* secret = RecordOf(en, 900);
    EXPECT_NE(std::u16string(TextReadRecord(secret, 0)), u"Secret of the vault");
    EXPECT_EQ(std::u16string(TextReadRecord(secret, ConstTextGetSandboxKey(900))), u"Secret of the vault");
}

}  // namespace
