// The grammatical fix-ups: tags in square brackets resolved for the decode's language.
#include "Engine/Text/TextFixup.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"

namespace {

// Turns text with bracketed tags into its final form for one language. Split cuts the source into
// spans of word, text, markup and tag; ResolveTags finds a table row for each tag and makes
// unknown ones plain text; Write then goes through the spans in order, copying characters and
// letting Tag add articles, endings and alternative forms. The language methods choose a form by
// searching the neighbouring spans for markers, so the rows must be resolved before writing
// starts. Some tags also change the end of what is already written. The span array belongs to the
// text context and must be empty between runs.
enum Gender : u32 { GENDER_M, GENDER_F, GENDER_N };

// Every code unit from 0xC0 up counts as part of a word. This takes in accented Latin letters and
// also Hangul, which Korean needs to find the word before a particle.
bool IsWordChar(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch >= 0xC0;
}

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

// Used for Italian. The 0 that NextWord gives as second character of a one-letter word is not a
// vowel here.
bool IsVowel(char16_t ch) {
    switch (CharToLower(ch)) {
        case u'a': case u'e': case u'i': case u'o': case u'u':
        case 0xE0: case 0xE4: case 0xE8: case 0xEB: case 0xEC:
        case 0xEF: case 0xF2: case 0xF6: case 0xF9: case 0xFC:
            return true;
        default:
            return false;
    }
}

// One step of the escape countdown; true when the character is written (not a marker and
// not a backslash that escapes the next character).
bool EscapeStep(char16_t ch, u32* escape) {
    // Markers leave the countdown alone, so one standing between a backslash and its character
    // does not use up the escape.
    if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL)
        return false;
    if (*escape)
        --*escape;
    if (ch == u'\\' && !*escape) {
        *escape = 2;
        return false;
    }
    return true;
}

class CFixupPass {
public:
    CFixupPass(TextBuffer* dest, const char16_t* source, u32 language, bool female, TArray<TextSpan>* spans)
        : m_dest(dest), m_source(source), m_language(language), m_female(female), m_spans(*spans) {}

    // The order matters: Write reads rows that ResolveTags sets on the spans from Split. Clearing
    // the array at the end is what lets the next run pass the check in TextFixupRun.
    void Run() {
        Split();
        ResolveTags();
        Write();
        m_dest->Add(0);
        m_spans.SetCount(0);
    }

private:
    // Span ends are inclusive and point into the source, which must stay unchanged until Write is
    // done. The escape countdown here has to match EscapeStep, or Write would see different
    // escapes than the ones used for cutting.
    void Split() {
        u32 escape = 0;
        bool inTag = false, inMarkup = false;
        for (const char16_t* p = m_source; *p; ++p) {
            char16_t ch = *p;
            u32 type;
            bool start = false;
            if (ch == TERM_INTERMEDIATE || ch == CONCAT_LITERAL) {
                type = SPAN_TYPE_TEXT;
            } else {
                if (escape)
                    --escape;
                if (ch == u'\\' && !escape) {
                    escape = 2;
                    type = SPAN_TYPE_TEXT;
                } else if (escape) {
                    // An escaped character is text whatever it is, so an escaped bracket neither
                    // opens nor closes a tag.
                    type = SPAN_TYPE_TEXT;
                } else if (inTag) {
                    type = SPAN_TYPE_FIXUP;
                    inTag = ch != u']';
                } else if (inMarkup) {
                    type = SPAN_TYPE_MARKUP;
                    inMarkup = ch != u'>';
                } else if (ch == u'[') {
                    type = SPAN_TYPE_FIXUP;
                    // The start flag forces a new span, because two adjacent tags such as [a][b]
                    // have the same type and would otherwise merge into one.
                    inTag = start = true;
                } else if (ch == u'<') {
                    type = SPAN_TYPE_MARKUP;
                    inMarkup = true;
                } else {
                    type = IsWordChar(ch) ? SPAN_TYPE_WORD : SPAN_TYPE_TEXT;
                }
            }
            // A span grows while the type stays the same; adjacent markup therefore shares one
            // span.
            if (!m_spans.Count() || start || m_spans.Top()->type != type)
                m_spans.Add(TextSpan{p, p, type, nullptr});
            // Outside tags, markup and escapes, the plain characters of the same kind that
            // follow join the span at once.
            if (!escape && !inTag && !inMarkup && ch >= STRING_CHAR_FIRST &&
                (type == SPAN_TYPE_WORD || type == SPAN_TYPE_TEXT)) {
                bool word = type == SPAN_TYPE_WORD;
                // A word run ends at brackets and backslashes by itself, as they are not word
                // characters; a text run has to test for them.
                while (p[1] >= STRING_CHAR_FIRST && IsWordChar(p[1]) == word &&
                       (word || (p[1] != u'[' && p[1] != u'<' && p[1] != u'\\')))
                    ++p;
            }
            // Set after the run above, so that last also covers the characters it took in.
            m_spans.Top()->last = p;
        }
    }

    // The characters between the brackets.
    static void Inside(const TextSpan& span, const char16_t** first, u32* count) {
        const char16_t* a = span.first;
        const char16_t* b = span.last;
        if (*a == u'[')
            ++a;
        // The closing bracket may be absent, as in an unclosed tag. For [] b steps back before a
        // and the count is 0; for [s] both point at the s and the count is 1.
        if (*b == u']' && b >= a)
            --b;
        *first = a;
        *count = b >= a ? (u32)(b - a + 1) : 0;
    }

    void ResolveTags() {
        // Part of the lookup key: 0 when the tag follows a word, 1 after text or markup and at the
        // start. A resolved tag leaves it as it is, so in word[a][b] both tags are looked up with
        // 0.
        u32 position = 1;
        for (TextSpan& span : m_spans) {
            if (span.type != SPAN_TYPE_FIXUP) {
                position = span.type == SPAN_TYPE_WORD ? 0 : 1;
                continue;
            }
            const char16_t* name;
            u32 count;
            Inside(span, &name, &count);
            // A tag with a quoted form is looked up by the part up to its first quote, as the form
            // itself varies: f:"actress" has the quote at index 2, so the three characters f:" are
            // hashed.
            if (count >= 2 && name[count - 1] == u'"')
                count = (u32)(StrChr(name, u'"', count) - name) + 1;
            u32 fixup = count ? StrHashI(name, count) : 0;
            const TextFixupRow* row = TextFixupLookup(fixup, m_language, position);
            // Falls back to the rows of language 0. Tag later dispatches on the language of the
            // row, so a tag found this way gets the English handling whatever the decode's
            // language.
            if (!row && m_language)
                row = TextFixupLookup(fixup, 0, position);
            if (!row) {
                char16_t shown[16];
                u32 n = (u32)(span.last - span.first + 1);
                StrCopy(shown, span.first, n + 1 < 16 ? n + 1 : 16);
                LogMsg(2, "Invalid text fixup %S hash %u language %u position %u", shown, fixup, m_language, position);
                LogMsg(2, "in text string \"%S\"", m_source);
                // The tag is then written out as it stands. This also keeps the rule that a span
                // still typed as fix-up has a row, which the searches below use without a null
                // test.
                span.type = SPAN_TYPE_TEXT;
                position = 1;
                continue;
            }
            span.row = row;
        }
    }

    bool IsMarker(const TextSpan& span, u32 fixup) const {
        return span.type == SPAN_TYPE_FIXUP && span.row->type == FIXUP_TYPE_MARKER && span.row->fixup == fixup;
    }
    // Ends the searches for number, gender and markers, so that an article or ending does not pick
    // up markers that belong to another phrase.
    bool IsStop(const TextSpan& span) const {
        return span.type == SPAN_TYPE_FIXUP &&
               (span.row->type == FIXUP_TYPE_BOUNDARY || span.row->type == FIXUP_TYPE_ARTICLE);
    }
    u32 MarkerOf(const TextSpan& span) const {
        return span.type == SPAN_TYPE_FIXUP && span.row->type == FIXUP_TYPE_MARKER ? span.row->fixup : 0;
    }

    // Number for endings, from the nearest number marker before the tag. Other markers are passed
    // over, and reaching a stop or the beginning means singular.
    bool PluralBack(u32 index) const {
        for (u32 j = index; j--;) {
            const TextSpan& span = m_spans[j];
            if (IsStop(span))
                return false;
            switch (MarkerOf(span)) {
                case FIXUP_PN: case FIXUP_PF: case FIXUP_PM: case FIXUP_P: case FIXUP_PLUR:
                    return true;
                case FIXUP_SING:
                    return false;
                default:
                    break;
            }
        }
        return false;
    }

    // Number for articles, from the markers after the tag. FIXUP_PLUR counts while nothing but
    // numbers stands in between: behind the word 12 it makes the article plural, behind a word
    // starting with a letter it gives singular.
    bool PluralAhead(u32 index) const {
        bool nonDigitWord = false;
        for (u32 j = index + 1; j < m_spans.Count(); ++j) {
            const TextSpan& span = m_spans[j];
            if (span.type == SPAN_TYPE_WORD && !IsDigit(*span.first))
                nonDigitWord = true;
            if (IsStop(span))
                return false;
            switch (MarkerOf(span)) {
                case FIXUP_PN: case FIXUP_PF: case FIXUP_PM: case FIXUP_P:
                    return true;
                case FIXUP_PLUR:
                    return !nonDigitWord;
                case FIXUP_SING:
                    return false;
                default:
                    break;
            }
        }
        return false;
    }

    // The first gender marker before a stop decides; GENDER_N also stands for no marker found.
    // French and German use the result as a table index, so the order of the enum must match their
    // columns.
    Gender GenderAhead(u32 index) const {
        for (u32 j = index + 1; j < m_spans.Count(); ++j) {
            const TextSpan& span = m_spans[j];
            if (IsStop(span))
                break;
            switch (MarkerOf(span)) {
                case FIXUP_M: case FIXUP_PM:
                    return GENDER_M;
                case FIXUP_F: case FIXUP_PF:
                    return GENDER_F;
                case FIXUP_N: case FIXUP_PN:
                    return GENDER_N;
                default:
                    break;
            }
        }
        return GENDER_N;
    }

    // Gender and number ahead: the gender, and whether plural.
    Gender GenderNumberAhead(u32 index, bool* plural) const {
        bool found = false, nonDigitWord = false;
        Gender gender = GENDER_N;
        *plural = false;
        for (u32 j = index + 1; j < m_spans.Count(); ++j) {
            const TextSpan& span = m_spans[j];
            if (span.type == SPAN_TYPE_WORD && !IsDigit(*span.first))
                nonDigitWord = true;
            if (IsStop(span))
                break;
            u32 marker = MarkerOf(span);
            // The first gender marker fixes the gender, yet the loop goes on, because a later
            // marker can still set or clear the number. The last number marker that counts wins.
            if (!found && (marker == FIXUP_M || marker == FIXUP_F || marker == FIXUP_N || marker == FIXUP_PM ||
                           marker == FIXUP_PF || marker == FIXUP_PN)) {
                found = true;
                gender = marker == FIXUP_M || marker == FIXUP_PM ? GENDER_M
                         : marker == FIXUP_F || marker == FIXUP_PF ? GENDER_F
                                                                   : GENDER_N;
                // A marker of plain gender leaves the number alone, so a plural found before it
                // stays.
                if (marker == FIXUP_PM || marker == FIXUP_PF || marker == FIXUP_PN)
                    *plural = true;
            } else if (marker == FIXUP_P || (marker == FIXUP_PLUR && !nonDigitWord)) {
                *plural = true;
            } else if (marker == FIXUP_SING) {
                *plural = false;
            }
        }
        return gender;
    }

    bool MarkerAhead(u32 index, u32 fixup) const {
        for (u32 j = index + 1; j < m_spans.Count(); ++j) {
            if (IsStop(m_spans[j]))
                return false;
            if (IsMarker(m_spans[j], fixup))
                return true;
        }
        return false;
    }
    bool NoArticle(u32 index) const { return MarkerAhead(index, FIXUP_U); }
    bool ProperAhead(u32 index) const { return MarkerAhead(index, FIXUP_PROPER); }

    // The first two characters of the next word, lower-cased; false when none follows.
    bool NextWord(u32 index, char16_t* c, char16_t* d) const {
        // Passes over tags, markup and text, and does not end at a stop. When it returns false, c
        // and d are left unset.
        for (u32 j = index + 1; j < m_spans.Count(); ++j) {
            const TextSpan& span = m_spans[j];
            if (span.type == SPAN_TYPE_WORD) {
                *c = CharToLower(span.first[0]);
                *d = span.first < span.last ? CharToLower(span.first[1]) : 0;
                return true;
            }
        }
        return false;
    }

    void Put(const char16_t* text) { m_dest->Add(text, StrLen(text)); }
    // For elided articles: after l' the space in front of the next word is dropped, giving l'ami.
    void PutSkip(const char16_t* text) {
        Put(text);
        m_skipSpace = true;
    }
    // For an article that is left out: its following space goes too, so that no double space
    // remains.
    void Skip() { m_skipSpace = true; }

    // Both ends are inclusive. The countdown belongs to the caller because it can still be 1 at
    // the end of a span and is then brought to 0 by the next character.
    void WriteChars(const char16_t* first, const char16_t* last, u32* escape) {
        const char16_t* p = first;
        while (p <= last) {
            // Outside an escape, a run without markers and backslashes goes in at once.
            const char16_t* run = p;
            if (!*escape) {
                while (p <= last && *p >= STRING_CHAR_FIRST && *p != u'\\')
                    ++p;
                if (p > run)
                    m_dest->Add(run, (u32)(p - run));
                if (p > last)
                    break;
            }
            if (EscapeStep(*p, escape)) {
                ASSERTMSG(*p >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
                m_dest->Add(*p);
            }
            ++p;
        }
    }

    // Removes the word characters at the end of the output, back to the first other character:
    // after co-star only star goes.
    void DeleteWord() {
        while (m_dest->Count() && IsWordChar(*m_dest->Top()))
            m_dest->Truncate(m_dest->Count() - 1);
    }

    // The quoted form of [f:"..."], ["..."] and [pl:"..."] in place of the word just written.
    void WriteForm(const TextSpan& span) {
        const char16_t* name;
        u32 count;
        Inside(span, &name, &count);
        const char16_t* open = StrChr(name, u'"', count);
        DeleteWord();
        u32 escape = 0;
        // The bounds leave out both quotes. With an empty form nothing is written, but the word
        // before the tag is gone all the same. The countdown is a fresh one, separate from that of
        // the source.
        if (open + 1 <= name + count - 2)
            WriteChars(open + 1, name + count - 2, &escape);
    }

    void Write() {
        m_genderMarker = 0;
        // The first male or female marker anywhere in the text decides for all gender forms,
        // including those in front of it. Without one, m_female does.
        for (const TextSpan& span : m_spans) {
            if (IsMarker(span, FIXUP_MALE_FORM) || IsMarker(span, FIXUP_FEMALE_FORM)) {
                m_genderMarker = span.row->fixup;
                break;
            }
        }
        u32 escape = 0;
        for (u32 i = 0; i < m_spans.Count(); ++i) {
            const TextSpan& span = m_spans[i];
            // The request lasts for one span: if the next one is a tag, markup or a word, it
            // lapses without effect.
            bool skip = m_skipSpace;
            m_skipSpace = false;
            if (span.type != SPAN_TYPE_FIXUP) {
                const char16_t* first = span.first;
                // Drops a single space. If the span was just that space, first passes last and
                // WriteChars writes nothing.
                if (skip && span.type == SPAN_TYPE_TEXT && *first == u' ') {
                    EscapeStep(*first, &escape);
                    ++first;
                }
                WriteChars(first, span.last, &escape);
                continue;
            }
            // Tag characters are not written, but the countdown steps over them so that it stays
            // level with the one in Split.
            for (const char16_t* p = span.first; p <= span.last; ++p)
                EscapeStep(*p, &escape);
            Tag(i);
        }
    }

    // Runs two switches in turn: the first for tags common to all languages, the second for those
    // of the row's language. A tag handled in the first falls through the default of the second.
    void Tag(u32 i) {
        const TextSpan& span = m_spans[i];
        const TextFixupRow* row = span.row;
        switch (row->fixup) {
            case FIXUP_RBRACKET:
                Put(u"]");
                break;
            case FIXUP_LBRACKET:
                Put(u"[");
                break;
            case FIXUP_SEP:
                if (row->type == FIXUP_TYPE_ESCAPE && !NoSeparator(i))
                    Put(m_language >= 2 && m_language <= 5 ? u"." : u",");
                break;
            case FIXUP_GENDER_FORM:
                if (m_genderMarker ? m_genderMarker == FIXUP_FEMALE_FORM : m_female)
                    WriteForm(span);
                break;
            case FIXUP_PLURAL_FORM:
            case FIXUP_PLURAL_FORM_PL:
                if (PluralBack(i))
                    WriteForm(span);
                break;
            default:
                break;
        }
        switch (row->language) {
            case 0: English(i, row->fixup); break;
            case 1: Korean(i, row->fixup); break;
            case 2: French(i, row->fixup); break;
            case 3: German(i, row); break;
            case 4: Italian(i, row); break;
            case 5: Spanish(i, row->fixup); break;
            default: break;
        }
    }

    // Looks back over words and other tags for FIXUP_NOSEP. The digit groups of a number are
    // words, so one marker in front of it suppresses each of its separators; a text span or a
    // boundary ends the search.
    bool NoSeparator(u32 index) const {
        for (u32 j = index; j--;) {
            const TextSpan& span = m_spans[j];
            if (span.type == SPAN_TYPE_TEXT)
                return false;
            if (span.type == SPAN_TYPE_FIXUP) {
                if (span.row->type == FIXUP_TYPE_BOUNDARY)
                    return false;
                if (IsMarker(span, FIXUP_NOSEP))
                    return true;
            }
        }
        return false;
    }

    void English(u32 i, u32 fixup) {
        char16_t c, d;
        switch (fixup) {
            case FIXUP_S:
                if (PluralBack(i))
                    Put(u"s");
                break;
            case FIXUP_THE:
                if (NoArticle(i) || ProperAhead(i))
                    Skip();
                else
                    Put(u"the");
                break;
            case FIXUP_AN:
                // Both markers drop the article together with the space after it.
                if (NoArticle(i) || ProperAhead(i))
                    Skip();
                else if (!NextWord(i, &c, &d))
                    Put(u"a(n)");
                else if (c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'8')
                    Put(u"an");
                else
                    Put(u"a");
                break;
            default:
                break;
        }
    }

    void Korean(u32 i, u32 fixup) {
        // 0: consonant, 1: vowel, 2: unknown.
        u32 sound = 2;
        // Only the nearest word before the particle counts, by its last character.
        for (u32 j = i; j--;) {
            if (m_spans[j].type != SPAN_TYPE_WORD)
                continue;
            char16_t ch = *m_spans[j].last;
            if (ch >= 0xAC00 && ch <= 0xD7A3)
                sound = (ch - 0xAC00) % 28 ? 0 : 1;
            else if (IsDigit(ch))
                sound = (ch == u'2' || ch == u'4' || ch == u'5' || ch == u'9') ? 1 : 0;
            break;
        }
        static const struct {
            u32 fixup;
            const char16_t* forms[3];
        } s_particles[] = {
            {FIXUP_KO_I, {u"이", u"가", u"이(가)"}},
            {FIXUP_KO_EUN, {u"은", u"는", u"은(는)"}},
            {FIXUP_KO_EUL, {u"을", u"를", u"을(를)"}},
            {FIXUP_KO_GWA, {u"과", u"와", u"과(와)"}},
            {FIXUP_KO_EURO, {u"으로", u"로", u"(으)로"}},
        };
        for (const auto& particle : s_particles) {
            if (particle.fixup == fixup)
                Put(particle.forms[sound]);
        }
    }

    void French(u32 i, u32 fixup) {
        // Indexed by Gender. The third form names both genders, for a noun whose gender no marker
        // gives.
        static const char16_t* const s_frenchUn[3] = {u"un", u"une", u"un(e)"};
        static const char16_t* const s_frenchLe[3] = {u"le", u"la", u"le(la)"};
        char16_t c, d;
        switch (fixup) {
            case FIXUP_S:
            case FIXUP_X:
                if (PluralBack(i))
                    Put(fixup == FIXUP_S ? u"s" : u"x");
                break;
            case FIXUP_AL:
                // -al becomes -aux: the l gives way to "ux" after the a already written.
                if (PluralBack(i) && m_dest->Count() && *m_dest->Top() == u'l') {
                    m_dest->Truncate(m_dest->Count() - 1);
                    Put(u"ux");
                }
                break;
            case FIXUP_UN:
                if (NoArticle(i))
                    Skip();
                else if (ProperAhead(i))
                    French(i, FIXUP_LE);
                else if (PluralAhead(i))
                    Put(u"des");
                else
                    Put(s_frenchUn[GenderAhead(i)]);
                break;
            case FIXUP_LE:
                if (NoArticle(i))
                    Skip();
                else if (PluralAhead(i))
                    Put(u"les");
                else if (NextWord(i, &c, &d) &&
                         (c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u' || c == u'y'))
                    PutSkip(u"l'");
                else
                    Put(s_frenchLe[GenderAhead(i)]);
                break;
            default:
                break;
        }
    }

    void German(u32 i, const TextFixupRow* row) {
        if (row->type == FIXUP_TYPE_PLURAL) {
            static const struct {
                u32 fixup;
                const char16_t* ending;
            } s_endings[] = {{FIXUP_E, u"e"}, {FIXUP_S, u"s"}, {FIXUP_EN, u"en"}, {FIXUP_ER, u"er"}, {FIXUP_N, u"n"}};
            for (const auto& ending : s_endings) {
                if (ending.fixup == row->fixup && PluralBack(i))
                    Put(ending.ending);
            }
            return;
        }
        // Columns: plural, masculine, feminine, neuter; null: left out.
        static const struct {
            u32 fixup;
            u32 definite;  // the definite article of the same case
            const char16_t* forms[4];
        } s_articles[] = {
            {FIXUP_DER, FIXUP_DER, {u"die", u"der", u"die", u"das"}},
            {FIXUP_DEN, FIXUP_DEN, {u"die", u"den", u"die", u"das"}},
            {FIXUP_DEM, FIXUP_DEM, {u"den", u"dem", u"der", u"dem"}},
            {FIXUP_DES, FIXUP_DES, {u"der", u"des", u"der", u"des"}},
            {FIXUP_EIN, FIXUP_DER, {nullptr, u"ein", u"eine", u"ein"}},
            {FIXUP_EINEN, FIXUP_DEN, {nullptr, u"einen", u"eine", u"ein"}},
            {FIXUP_EINEM, FIXUP_DEM, {nullptr, u"einem", u"einer", u"einem"}},
            {FIXUP_EINES, FIXUP_DES, {nullptr, u"eines", u"einer", u"eines"}},
        };
        u32 fixup = row->fixup;
        if (NoArticle(i)) {
            Skip();
            return;
        }
        // The second pass serves the switch to the definite article: FIXUP_EINEN before a proper
        // name becomes FIXUP_DEN in the first pass and finds its row in the second. A definite row
        // names itself, so it does not switch again.
        for (u32 pass = 0; pass < 2; ++pass) {
            for (const auto& article : s_articles) {
                if (article.fixup != fixup)
                    continue;
                if (article.definite != fixup && ProperAhead(i)) {
                    fixup = article.definite;
                    break;
                }
                // The plural column comes first, hence the offset of 1 for gender. With no gender
                // marker the neuter form is used.
                const char16_t* form = PluralAhead(i) ? article.forms[0] : article.forms[1 + GenderAhead(i)];
                if (form)
                    Put(form);
                else
                    Skip();
                return;
            }
        }
    }

    // The class of the next word for Italian articles.
    u32 ItalianClass(u32 i) const {
        char16_t c, d;
        if (!NextWord(i, &c, &d))
            return 3;
        if (IsVowel(c) || c == u'h' || c == u'y')
            return ((c == u'i' || c == 0xEC || c == 0xEF) && IsVowel(d)) ? 2 : 1;
        if ((c == u'g' && d == u'n') || (c == u'p' && (d == u'n' || d == u's')) || (c == u's' && !IsVowel(d)) ||
            c == u'x' || c == u'z')
            return 2;
        return 0;
    }

    void Italian(u32 i, const TextFixupRow* row) {
        if (row->type == FIXUP_TYPE_PLURAL) {
            // The ending replaces the final vowel of the word just written: libro loses its o and
            // gets i for libri, lago gets hi for laghi. If the output does not end in a vowel, it
            // stays as it is.
            if (!PluralBack(i) || !m_dest->Count() || !IsVowel(*m_dest->Top()))
                return;
            m_dest->Truncate(m_dest->Count() - 1);
            switch (row->fixup) {
                case FIXUP_E: Put(u"e"); break;
                case FIXUP_A: Put(u"a"); break;
                case FIXUP_I: Put(u"i"); break;
                case FIXUP_HI: Put(u"hi"); break;
                default: break;  // _ removes the vowel
            }
            return;
        }
        if (NoArticle(i)) {
            Skip();
            return;
        }
        bool plural;
        Gender gender = GenderNumberAhead(i, &plural);
        // What none of these flags covers takes the last form in the chains below, the masculine
        // singular. That includes a plural without a known gender.
        bool pm = plural && gender == GENDER_M, pf = plural && gender == GENDER_F;
        bool f = !plural && gender == GENDER_F;
        u32 cls = ItalianClass(i);
        // A proper name takes the definite forms here as well. With studente marked masculine the
        // class is 2, which gives lo, or gli in the plural.
        if (row->fixup == FIXUP_IL || ProperAhead(i)) {
            switch (cls) {
                case 0: Put(pf ? u"le" : f ? u"la" : pm ? u"i" : u"il"); break;
                case 1:
                    if (pf || pm)
                        Put(pf ? u"le" : u"gli");
                    else
                        PutSkip(u"l'");
                    break;
                case 2: Put(pf ? u"le" : f ? u"la" : pm ? u"gli" : u"lo"); break;
                default: break;
            }
            return;
        }
        switch (cls) {
            case 0: Put(pm ? u"dei" : pf ? u"delle" : f ? u"una" : u"un"); break;
            case 1:
                if (f)
                    PutSkip(u"un'");
                else
                    Put(pm ? u"degli" : pf ? u"delle" : u"un");
                break;
            case 2: Put(pf ? u"delle" : f ? u"una" : pm ? u"degli" : u"uno"); break;
            default: break;
        }
    }

    void Spanish(u32 i, u32 fixup) {
        switch (fixup) {
            case FIXUP_S:
            case FIXUP_ES:
                if (PluralBack(i))
                    Put(fixup == FIXUP_S ? u"s" : u"es");
                return;
            case FIXUP_UN:
            case FIXUP_EL: {
                if (NoArticle(i)) {
                    Skip();
                    return;
                }
                bool plural;
                Gender gender = GenderNumberAhead(i, &plural);
                bool definite = fixup == FIXUP_EL || ProperAhead(i);
                static const char16_t* const s_forms[2][2][3] = {
                    {{u"un", u"una", u"un"}, {u"unos", u"unas", u"un"}},
                    {{u"el", u"la", u"el"}, {u"los", u"las", u"el"}},
                };
                // The two flags serve as indices 0 and 1: indefinite, plural and feminine is
                // [0][1][1], unas. The third column is the same in singular and plural.
                Put(s_forms[definite][plural][gender]);
                return;
            }
            default:
                return;
        }
    }

    TextBuffer* m_dest;
    const char16_t* m_source;
    u32 m_language;
    bool m_female;
    TArray<TextSpan>& m_spans;
    // 0 means that the text has no such marker and m_female applies.
    u32 m_genderMarker = 0;
    bool m_skipSpace = false;
};

}  // namespace

// Output is added behind whatever dest already holds. The check on the shared span array means
// that a run must not start while another on the same context is under way.
void TextFixupRun(TextBuffer* dest, const char16_t* source, u32 language, bool female) {
    TextContext* context = TextContextGet();
    ASSERTMSG(!context->spans.Count(), "!m_spanArray.Count()");
    CFixupPass pass(dest, source, language, female, &context->spans);
    pass.Run();
}
