/*
 * Checks the pass that turns bracket tags in decoded game text into final wording: number
 * separators, plural endings, articles, particles and gendered forms. One test covers the tag
 * table itself, that names hash to its constants, rows are sorted and lookups respect language and
 * position. The others send whole texts through Fix and compare the result, so they see the table
 * and the run working together. Language numbers follow the string files: 0 English, 1 Korean, 2
 * French, 3 German, 4 Italian, 5 Spanish.
 */
#include "Engine/Text/TextFixup.h"
#include "Tests/Engine/Text/TextTestUtil.h"

namespace {

std::u16string Fix(const std::u16string& text, u32 language, bool female = false) {
    TextBuffer dest;
    TextFixupRun(&dest, text.c_str(), language, female);
    // The count includes the terminator, so this holds only if the single zero is the last unit. A
    // zero written in the middle would shorten StrLen and fail here, even where the visible text
    // looks right.
    EXPECT_EQ(dest.Count(), StrLen(dest.Ptr()) + 1);
    // The returned string copies the characters before dest is destroyed.
    return dest.Ptr();
}

// A plain TEST is enough, because only the hash and the constant table are touched and no text
// context is needed.
TEST(TextFixupTable, NamesHashToTheRowsInOrder) {
    struct Name {
        const char16_t* name;
        u32 fixup;
    } names[] = {
        {u"erosdane", FIXUP_MALE_FORM}, {u"unkuzav", FIXUP_FEMALE_FORM}, {u"m", FIXUP_M}, {u"proper", FIXUP_PROPER},
        {u"u", FIXUP_U}, {u"e", FIXUP_E}, {u"과와", FIXUP_KO_GWA}, {u"einem", FIXUP_EINEM}, {u"pn", FIXUP_PN},
        {u"pf", FIXUP_PF}, {u"den", FIXUP_DEN}, {u"an", FIXUP_AN}, {u"nosep", FIXUP_NOSEP}, {u"s", FIXUP_S},
        {u"_", FIXUP_UNDERSCORE}, {u"f", FIXUP_F}, {u"rbracket", FIXUP_RBRACKET}, {u"은는", FIXUP_KO_EUN},
        {u"en", FIXUP_EN}, {u"un", FIXUP_UN}, {u"plur", FIXUP_PLUR}, {u"a", FIXUP_A}, {u"eines", FIXUP_EINES},
        {u"el", FIXUP_EL}, {u"lbracket", FIXUP_LBRACKET}, {u"hi", FIXUP_HI}, {u"i", FIXUP_I},
        {u"으로로", FIXUP_KO_EURO}, {u"er", FIXUP_ER}, {u"sep", FIXUP_SEP}, {u"der", FIXUP_DER},
        {u"f:\"", FIXUP_GENDER_FORM}, {u"des", FIXUP_DES}, {u"einen", FIXUP_EINEN}, {u"null", FIXUP_NULL},
        {u"n", FIXUP_N}, {u"sing", FIXUP_SING}, {u"le", FIXUP_LE}, {u"p", FIXUP_P}, {u"es", FIXUP_ES},
        {u"ein", FIXUP_EIN}, {u"the", FIXUP_THE}, {u"al", FIXUP_AL}, {u"pm", FIXUP_PM}, {u"dem", FIXUP_DEM},
        {u"이가", FIXUP_KO_I}, {u"il", FIXUP_IL}, {u"\"", FIXUP_PLURAL_FORM}, {u"b", FIXUP_B},
        {u"을를", FIXUP_KO_EUL}, {u"pl:\"", FIXUP_PLURAL_FORM_PL}, {u"x", FIXUP_X},
    };
    for (const Name& n : names)
        EXPECT_EQ(StrHashI(n.name), n.fixup) << Narrow(n.name);
    EXPECT_EQ(StrHashI(u"NoSep"), FIXUP_NOSEP);  // case-insensitive
    // Equal neighbours are allowed because one name can have several rows, such as the German n,
    // which is both a plural ending and a marker.
    for (u32 i = 1; i < TEXT_FIXUP_ROWS; ++i)
        EXPECT_LE(TEXT_FIXUP_TABLE[i - 1].fixup, TEXT_FIXUP_TABLE[i].fixup);
    // The position picks between rows of one name: German n after a word is the ending.
    EXPECT_EQ(TextFixupLookup(FIXUP_N, 3, 0)->type, FIXUP_TYPE_PLURAL);
    // Position 1 is that of a tag after a space, as the log test below shows for "a [bogus] b".
    // This row lets "[der] [n]Kind" become "das Kind".
    EXPECT_EQ(TextFixupLookup(FIXUP_N, 3, 1)->type, FIXUP_TYPE_MARKER);
    // Italian has no [s] ending and does not borrow the English one, whereas language 7 in the
    // cases below does.
    EXPECT_EQ(TextFixupLookup(FIXUP_S, 4, 0), nullptr);
    // French, Italian and Spanish all use [un], so the lookup has to return the row of the
    // language asked for.
    EXPECT_EQ(TextFixupLookup(FIXUP_UN, 4, 1)->language, 4u);
}

// One run with the female flag off: the text with its tags, and the exact text expected, spaces
// included.
struct FixCase {
    u32 language;
    const char16_t* in;
    const char16_t* out;
};

// Endings look back to the last number, articles look ahead to the noun's markers, and Korean
// particles look at the sound before them. So [der] before [f] gives "die", and 검, which ends in a
// consonant, takes 을 where 사과 takes 를. When nothing decides, both forms are written, as in "le(la)
// truc" or "x이(가)". A [u] noun drops its article together with the space after it.
TEST_F(TextTest, FixupsByLanguage) {
    // Tracing "2[plur] cheval[al]": [plur] writes nothing but marks the number as plural, then
    // [al] replaces the final l with ux, giving "chevaux". After [sing] the same tag writes
    // nothing. The tag [_] only removes a letter, so "re[_]" ends as "r".
    const FixCase cases[] = {
        // Numbers: the separator of the language; none after nosep; agreement.
        {0, u"1[sep]234[plur]", u"1,234"},
        {2, u"1[sep]234[plur]", u"1.234"},
        {3, u"12[sep]345[sep]678[plur]", u"12.345.678"},
        {1, u"1[sep]234[plur]", u"1,234"},
        {0, u"[nosep]1[sep]234[plur]", u"1234"},
        {0, u"[nosep] 1[sep]234[plur]", u" 1,234"},  // nosep must touch the number
        {0, u"5[plur] coin[s]", u"5 coins"},
        {0, u"1[sing] coin[s]", u"1 coin"},
        {0, u"2[plur] x[b] coin[s]", u"2 x coin"},  // the boundary ends the search
        {7, u"2[plur] coin[s]", u"2 coins"},        // other languages fall back to English rows
        // English articles.
        {0, u"[an] apple", u"an apple"},
        {0, u"[an] pear", u"a pear"},
        {0, u"[an] Eel", u"an Eel"},
        {0, u"[an] 8[plur] rings", u"an 8 rings"},
        {0, u"[an]", u"a(n)"},
        {0, u"[an] [u]gold", u"gold"},
        {0, u"[the] sword", u"the sword"},
        {0, u"[the] [proper]Ayla", u"Ayla"},
        // Escapes, markup and the coded-string markers.
        {0, u"a[lbracket]b[rbracket][null]c", u"a[b]c"},
        {0, u"\\[f\\] name \\\\", u"[f] name \\"},
        {0, u"<c=@Quest>hi</c>", u"<c=@Quest>hi</c>"},
        {0, u"\x03" u"abc\x01" u" d", u"abc d"},
        // Plural forms.
        {0, u"2[plur] mouse[\"mice\"]", u"2 mice"},
        {0, u"1[sing] mouse[\"mice\"]", u"1 mouse"},
        {0, u"[p]child[pl:\"children\"] play", u"children play"},
        // Korean particles.
        {1, u"\uAC00[이가]", u"\uAC00가"},
        {1, u"3[이가]", u"3이"},
        {1, u"2[이가]", u"2가"},
        {1, u"x[이가]", u"x이(가)"},
        {1, u"검[을를] 검[은는] 검[과와] 검[으로로]", u"검을 검은 검과 검으로"},
        {1, u"사과[을를] 사과[은는] 사과[과와] 사과[으로로]", u"사과를 사과는 사과와 사과로"},
        {1, u"[으로로]", u"(으)로"},
        // French.
        {2, u"[le] [f]hache", u"la hache"},
        {2, u"[le] [m]héros", u"le héros"},
        {2, u"[le] [m]yacht", u"l'yacht"},
        {2, u"[le] arbre", u"l'arbre"},
        {2, u"[le] objet", u"l'objet"},
        {2, u"[le] [pm]héros", u"les héros"},
        {2, u"[le] truc", u"le(la) truc"},
        {2, u"[un] [pf]bottes", u"des bottes"},
        {2, u"[un] [f]pomme", u"une pomme"},
        {2, u"[un] truc", u"un(e) truc"},
        {2, u"[un] [u]or", u"or"},
        {2, u"2[plur] cheval[al]", u"2 chevaux"},  // -al becomes -aux
        {2, u"1[sing] cheval[al]", u"1 cheval"},
        {2, u"2[plur] jeu[x]", u"2 jeux"},
        // German.
        {3, u"[der] [f]Frau", u"die Frau"},
        {3, u"[der] [pm]Männer", u"die Männer"},
        {3, u"[der] [n]Kind", u"das Kind"},
        {3, u"[ein] [pf]Frauen", u"Frauen"},
        {3, u"[ein] [m]Mann", u"ein Mann"},
        {3, u"[einem] [f]Frau", u"einer Frau"},
        {3, u"[eines] [m]Mannes", u"eines Mannes"},
        {3, u"[des] [p]Kinder", u"der Kinder"},
        {3, u"[den] [m]Mann", u"den Mann"},
        {3, u"[dem] [pn]Kindern", u"den Kindern"},
        {3, u"[ein] [proper][m]Rhein", u"der Rhein"},
        {3, u"[der] [u]Gold", u"Gold"},
        {3, u"2[plur] Tag[e]", u"2 Tage"},
        {3, u"1[sing] Tag[e]", u"1 Tag"},
        {3, u"2[plur] Frau[en] Kind[er] Auto[s]", u"2 Frauen Kinder Autos"},
        // Italian.
        {4, u"[il] [m]libro", u"il libro"},
        {4, u"[il] [m]studente", u"lo studente"},
        {4, u"[il] [m]gnomo", u"lo gnomo"},
        {4, u"[il] [m]zaino", u"lo zaino"},
        {4, u"[il] [m]amico", u"l'amico"},
        {4, u"[il] [pm]amici", u"gli amici"},
        {4, u"[il] [pm]libri", u"i libri"},
        {4, u"[il] [f]casa", u"la casa"},
        {4, u"[il] [pf]case", u"le case"},
        {4, u"[il]", u""},
        {4, u"[un] [f]amica", u"un'amica"},
        {4, u"[un] [m]zaino", u"uno zaino"},
        {4, u"[un] [pm]libri", u"dei libri"},
        {4, u"[un] [pm]amici", u"degli amici"},
        {4, u"[un] [f]casa", u"una casa"},
        {4, u"2[plur] libro[i]", u"2 libri"},
        {4, u"2[plur] casa[e]", u"2 case"},
        {4, u"2[plur] amico[hi]", u"2 amichi"},
        {4, u"2[plur] re[_]", u"2 r"},
        {4, u"1[sing] libro[i]", u"1 libro"},
        // Spanish.
        {5, u"[el] [f]casa", u"la casa"},
        {5, u"[el] [pm]libros", u"los libros"},
        {5, u"[el] [pf]casas", u"las casas"},
        {5, u"[un] [pf]casas", u"unas casas"},
        {5, u"[un] [pm]libros", u"unos libros"},
        {5, u"[un] [m]libro", u"un libro"},
        {5, u"[un] [proper][f]Ana", u"la Ana"},
        {5, u"[el] [u]oro", u"oro"},
        {5, u"2[plur] casa[s] flor[es]", u"2 casas flores"},
    };
    // A mismatch does not stop the loop, so one run reports each failing case with its language
    // and input.
    for (const FixCase& c : cases)
        EXPECT_EQ(Narrow(Fix(c.in, c.language)), Narrow(c.out)) << c.language << " " << Narrow(c.in);
}

// The [f:"..."] tag replaces the whole word before it, so "hero" becomes "heroine" and the "!"
// stays. The flag decides only when the text has no gender marker.
TEST_F(TextTest, FemaleFormsByFlagAndMarker) {
    const char16_t* hero = u"hero[f:\"heroine\"]!";
    EXPECT_EQ(Fix(hero, 0, false), u"hero!");
    EXPECT_EQ(Fix(hero, 0, true), u"heroine!");
    EXPECT_EQ(Fix(std::u16string(u"[unkuzav]") + hero, 0, false), u"heroine!");
    // The marker counts even after the word it governs, so the whole text must be searched before
    // the form is chosen. It writes nothing itself, which leaves the space before it at the end.
    EXPECT_EQ(Fix(std::u16string(hero) + u" [erosdane]", 3, true), u"hero! ");
    // The first marker in the text decides.
    EXPECT_EQ(Fix(std::u16string(u"[erosdane][unkuzav]") + hero, 0, true), u"hero!");
}

TEST_F(TextTest, UnknownTagsAreWrittenAsTheyStandWithTwoLogs) {
    // The capture has to exist before the first Fix call, whose messages are counted below.
    CLogCapture log;
    EXPECT_EQ(Fix(u"a [bogus] b", 2), u"a [bogus] b");
    EXPECT_EQ(log.Count("Invalid text fixup [bogus] hash"), 1u);
    // Position 1 because the tag follows a space rather than a letter.
    EXPECT_EQ(log.Count("language 2 position 1"), 1u);
    EXPECT_EQ(log.Count("in text string \"a [bogus] b\""), 1u);
    // Rows of another language are not found.
    EXPECT_EQ(Fix(u"Tag[e]", 0), u"Tag[e]");
    EXPECT_EQ(Fix(u"x [the", 0), u"x the");  // an unclosed tag runs to the end
    // An empty name matches no row, so the brackets are kept like those of an unknown tag.
    EXPECT_EQ(Fix(u"[]", 0), u"[]");
}

}  // namespace
