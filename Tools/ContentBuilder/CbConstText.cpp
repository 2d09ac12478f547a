/*
 * Gives the wording, in six languages, of text ids that the program's own tables tie to a date, a
 * time unit, a key, a key action or a map. The first lookup builds one map from text id to six
 * strings: it walks the constant tables for the ids and takes the words from the arrays here or
 * composes them from parts. Later lookups only read that map. An id it lacks yields null, so a
 * caller can tell that there is no wording here from a text that is found.
 */
#include "Tools/ContentBuilder/CbConstText.h"

#include <array>
#include <map>
#include <string>

#include "Base/Os/Linux/OsKeyCodes.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Const/ConstTextIds.h"
#include "Kx/Const/Programmer/ConstKey.h"
#include "Kx/Const/Programmer/ConstTime.h"

namespace {

// The order of the languages is the column order of every word row below and the index
// CbConstTextWord takes. A row with too few strings still compiles and leaves its last languages
// empty, so a new language needs a column added to each row by hand.
constexpr u32 LANGUAGES = 6;  // EN, KO, FR, DE, IT, ES
using Words = std::array<std::u16string, LANGUAGES>;

// Starts at January in slot 0, while the month numbers Table passes start at 1, hence the m - 1
// there.
const Words s_months[12] = {
    {u"January", u"1월", u"janvier", u"Januar", u"gennaio", u"enero"},
    {u"February", u"2월", u"février", u"Februar", u"febbraio", u"febrero"},
    {u"March", u"3월", u"mars", u"März", u"marzo", u"marzo"},
    {u"April", u"4월", u"avril", u"April", u"aprile", u"abril"},
    {u"May", u"5월", u"mai", u"Mai", u"maggio", u"mayo"},
    {u"June", u"6월", u"juin", u"Juni", u"giugno", u"junio"},
    {u"July", u"7월", u"juillet", u"Juli", u"luglio", u"julio"},
    {u"August", u"8월", u"août", u"August", u"agosto", u"agosto"},
    {u"September", u"9월", u"septembre", u"September", u"settembre", u"septiembre"},
    {u"October", u"10월", u"octobre", u"Oktober", u"ottobre", u"octubre"},
    {u"November", u"11월", u"novembre", u"November", u"novembre", u"noviembre"},
    {u"December", u"12월", u"décembre", u"Dezember", u"dicembre", u"diciembre"},
};
// Same order as s_months, since Table reads both with one index. Korean has no shorter form and
// repeats the full one.
const Words s_monthsShort[12] = {
    {u"Jan", u"1월", u"janv.", u"Jan.", u"gen", u"ene"},  {u"Feb", u"2월", u"févr.", u"Feb.", u"feb", u"feb"},
    {u"Mar", u"3월", u"mars", u"März", u"mar", u"mar"},   {u"Apr", u"4월", u"avr.", u"Apr.", u"apr", u"abr"},
    {u"May", u"5월", u"mai", u"Mai", u"mag", u"may"},     {u"Jun", u"6월", u"juin", u"Juni", u"giu", u"jun"},
    {u"Jul", u"7월", u"juil.", u"Juli", u"lug", u"jul"},  {u"Aug", u"8월", u"août", u"Aug.", u"ago", u"ago"},
    {u"Sep", u"9월", u"sept.", u"Sep.", u"set", u"sept"}, {u"Oct", u"10월", u"oct.", u"Okt.", u"ott", u"oct"},
    {u"Nov", u"11월", u"nov.", u"Nov.", u"nov", u"nov"},  {u"Dec", u"12월", u"déc.", u"Dez.", u"dic", u"dic"},
};
// Sunday is day 0.
const Words s_days[7] = {
    {u"Sunday", u"일요일", u"dimanche", u"Sonntag", u"domenica", u"domingo"},
    {u"Monday", u"월요일", u"lundi", u"Montag", u"lunedì", u"lunes"},
    {u"Tuesday", u"화요일", u"mardi", u"Dienstag", u"martedì", u"martes"},
    {u"Wednesday", u"수요일", u"mercredi", u"Mittwoch", u"mercoledì", u"miércoles"},
    {u"Thursday", u"목요일", u"jeudi", u"Donnerstag", u"giovedì", u"jueves"},
    {u"Friday", u"금요일", u"vendredi", u"Freitag", u"venerdì", u"viernes"},
    {u"Saturday", u"토요일", u"samedi", u"Samstag", u"sabato", u"sábado"},
};
// Indexed directly by unit number, so the order from seconds up to years must stay. One form
// serves singular and plural.
const Words s_units[7] = {
    {u"second(s)", u"초", u"seconde(s)", u"Sekunde(n)", u"secondo/i", u"segundo(s)"},
    {u"minute(s)", u"분", u"minute(s)", u"Minute(n)", u"minuto/i", u"minuto(s)"},
    {u"hour(s)", u"시간", u"heure(s)", u"Stunde(n)", u"ora/e", u"hora(s)"},
    {u"day(s)", u"일", u"jour(s)", u"Tag(e)", u"giorno/i", u"día(s)"},
    {u"week(s)", u"주", u"semaine(s)", u"Woche(n)", u"settimana/e", u"semana(s)"},
    {u"month(s)", u"개월", u"mois", u"Monat(e)", u"mese/i", u"mes(es)"},
    {u"year(s)", u"년", u"an(s)", u"Jahr(e)", u"anno/i", u"año(s)"},
};

struct Fixed {
    u32 id;
    Words words;
};
// A placeholder's number names the argument, not its position, so each language can reorder them
// freely but must keep the numbers. In the short date 2 is the day, 3 the month and 4 the year: 4
// July 2024 gives 7/4/2024 in English and 4.7.2024 in German.
const Fixed s_fixed[] = {
    {CONST_TEXT_CHAR, {u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%"}},
    {CONST_TEXT_TIME_DATE,
     {u"%str1%, %str3% %num2%, %num4%", u"%num4%년 %str3% %num2%일 %str1%", u"%str1% %num2% %str3% %num4%",
      u"%str1%, %num2%. %str3% %num4%", u"%str1% %num2% %str3% %num4%", u"%str1%, %num2% de %str3% de %num4%"}},
    {CONST_TEXT_TIME_DATE_SHORT,
     {u"%num3%/%num2%/%num4%", u"%num4%. %num3%. %num2%.", u"%num2%/%num3%/%num4%", u"%num2%.%num3%.%num4%",
      u"%num2%/%num3%/%num4%", u"%num2%/%num3%/%num4%"}},
    {CONST_TEXT_TIME_DATE_NUMERIC,
     {u"%num4%-%num3%-%num2%", u"%num4%-%num3%-%num2%", u"%num4%-%num3%-%num2%", u"%num4%-%num3%-%num2%",
      u"%num4%-%num3%-%num2%", u"%num4%-%num3%-%num2%"}},
    {CONST_TEXT_TIME_AM, {u"AM", u"오전", u"AM", u"AM", u"AM", u"a. m."}},
    {CONST_TEXT_TIME_PM, {u"PM", u"오후", u"PM", u"PM", u"PM", u"p. m."}},
    {CONST_TEXT_TIME_CLOCK_AM_PM,
     {u"%str1%:%str2% %str3%", u"%str3% %str1%:%str2%", u"%str1%:%str2% %str3%", u"%str1%:%str2% %str3%",
      u"%str1%:%str2% %str3%", u"%str1%:%str2% %str3%"}},
    {CONST_TEXT_TIME_CLOCK,
     {u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%"}},
    {CONST_TEXT_TIME_HMS,
     {u"%str1%:%str2%:%str3%", u"%str1%:%str2%:%str3%", u"%str1%:%str2%:%str3%", u"%str1%:%str2%:%str3%",
      u"%str1%:%str2%:%str3%", u"%str1%:%str2%:%str3%"}},
    {CONST_TEXT_TIME_MS,
     {u"%str2%:%str3%", u"%str2%:%str3%", u"%str2%:%str3%", u"%str2%:%str3%", u"%str2%:%str3%", u"%str2%:%str3%"}},
    {CONST_TEXT_TIME_UNIT,
     {u"%num1% %str1%", u"%num1%%str1%", u"%num1% %str1%", u"%num1% %str1%", u"%num1% %str1%", u"%num1% %str1%"}},
    {CONST_TEXT_TIME_HOURS_MINUTES,
     {u"%num1% %str1% %num2% %str2%", u"%num1%%str1% %num2%%str2%", u"%num1% %str1% %num2% %str2%",
      u"%num1% %str1% %num2% %str2%", u"%num1% %str1% %num2% %str2%", u"%num1% %str1% %num2% %str2%"}},
    {CONST_TEXT_TIME_MINUTES, {u"min", u"분", u"min", u"Min.", u"min", u"min"}},
    {CONST_TEXT_TIME_HOURS, {u"h", u"시간", u"h", u"Std.", u"h", u"h"}},
};

// Keys by their English name; a name not listed reads the same in every language.
const Words s_keyWords[] = {
    {u"Ctrl", u"Ctrl", u"Ctrl", u"Strg", u"Ctrl", u"Ctrl"},
    {u"Shift", u"Shift", u"Maj", u"Umschalt", u"Maiusc", u"Mayús"},
    {u"Caps Lock", u"Caps Lock", u"Verr. Maj", u"Feststell", u"Bloc Maiusc", u"Bloq Mayús"},
    {u"Esc", u"Esc", u"Échap", u"Esc", u"Esc", u"Esc"},
    {u"Num Lock", u"Num Lock", u"Verr. Num", u"Num", u"Bloc Num", u"Bloq Num"},
    {u"Print Screen", u"Print Screen", u"Impr. écran", u"Druck", u"Stamp", u"Impr Pant"},
    {u"Backspace", u"백스페이스", u"Retour arrière", u"Rücktaste", u"Backspace", u"Retroceso"},
    {u"Delete", u"Delete", u"Suppr", u"Entf", u"Canc", u"Supr"},
    {u"Enter", u"Enter", u"Entrée", u"Eingabe", u"Invio", u"Intro"},
    {u"Space", u"스페이스", u"Espace", u"Leertaste", u"Spazio", u"Espacio"},
    {u"End", u"End", u"Fin", u"Ende", u"Fine", u"Fin"},
    {u"Home", u"Home", u"Origine", u"Pos1", u"Home", u"Inicio"},
    {u"Insert", u"Insert", u"Inser", u"Einfg", u"Ins", u"Insert"},
    {u"Page Down", u"Page Down", u"Page suiv.", u"Bild ab", u"Pag giù", u"Av Pág"},
    {u"Page Up", u"Page Up", u"Page préc.", u"Bild auf", u"Pag su", u"Re Pág"},
    {u"Down", u"아래쪽", u"Bas", u"Unten", u"Giù", u"Abajo"},
    {u"Left", u"왼쪽", u"Gauche", u"Links", u"Sinistra", u"Izquierda"},
    {u"Right", u"오른쪽", u"Droite", u"Rechts", u"Destra", u"Derecha"},
    {u"Up", u"위쪽", u"Haut", u"Oben", u"Su", u"Arriba"},
    {u"Right Alt", u"오른쪽 Alt", u"Alt droite", u"Alt rechts", u"Alt destro", u"Alt derecho"},
    {u"Right Ctrl", u"오른쪽 Ctrl", u"Ctrl droite", u"Strg rechts", u"Ctrl destro", u"Ctrl derecho"},
    {u"Unknown", u"알 수 없음", u"Inconnue", u"Unbekannt", u"Sconosciuto", u"Desconocida"},
    // Brackets and the backslash are markup in strings: named in words.
    {u"\\", u"백슬래시", u"Barre oblique inverse", u"Backslash", u"Barra rovesciata", u"Barra invertida"},
    {u"[", u"왼쪽 대괄호", u"Crochet gauche", u"Eckige Klammer auf", u"Parentesi quadra aperta", u"Corchete izquierdo"},
    {u"]", u"오른쪽 대괄호", u"Crochet droit", u"Eckige Klammer zu", u"Parentesi quadra chiusa", u"Corchete derecho"},
};
// The prefixes here and in s_key and s_command end in a space because Each joins the tail on
// directly.
const Words s_numpad = {u"Numpad ", u"숫자 패드 ", u"Pavé num. ", u"Ziffernblock ", u"Tastierino ", u"Teclado num. "};
const Words s_mouse = {u"Mouse Button %num1%", u"마우스 버튼 %num1%", u"Bouton de souris %num1%",
                       u"Maustaste %num1%",    u"Pulsante del mouse %num1%", u"Botón del ratón %num1%"};
const Words s_key = {u"Key ", u"키 ", u"Touche ", u"Taste ", u"Tasto ", u"Tecla "};
const Words s_command = {u"Command ", u"명령 ", u"Commande ", u"Befehl ", u"Comando ", u"Comando "};
// The # is filled in by ActionName while the table is built; %num1% stays in the finished text as
// a parameter. Each language needs its #, as the replacement throws when none is found.
const Words s_setCommand = {u"Set # command %num1%",        u"세트 # 명령 %num1%",
                            u"Commande %num1% de l'ensemble #", u"Befehl %num1% von Satz #",
                            u"Comando %num1% dell'insieme #", u"Comando %num1% del conjunto #"};
// Both numbers stay parameters, so one wording serves every group.
const Words s_groupCommand = {u"Command %num1% of group %num2%", u"그룹 %num2%의 명령 %num1%",
                              u"Commande %num1% du groupe %num2%", u"Befehl %num1% der Gruppe %num2%",
                              u"Comando %num1% del gruppo %num2%", u"Comando %num1% del grupo %num2%"};

// Turns each byte into one UTF-16 unit, which is right for ASCII but would split a multi-byte
// UTF-8 character. The text must not be null.
std::u16string Widen(const char* text) {
    std::u16string out;
    // The cast through u8 stops sign extension where char is signed: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    while (*text)
        out += (char16_t)(u8)*text++;
    return out;
}

std::u16string Number(u32 n) {
    return Widen(std::to_string(n).c_str());
}

// Appends the same tail in all languages. Passing {} for the first argument gives six empty
// strings, so the result is the tail alone in each language.
Words Each(const Words& a, const std::u16string& tail) {
    Words w;
    for (u32 l = 0; l < LANGUAGES; ++l)
        w[l] = a[l] + tail;
    return w;
}

// Goes from the general wordings to the particular ones: runs of keys that differ only by a
// number, then keys without a system name, then numpad keys, then single names.
Words KeyName(u32 key) {
    // The number is left as %num1%, so all twelve keys get identical words. The numpad digits and
    // mouse buttons below work the same way.
    if (key >= KEY_F1 && key <= KEY_F12)
        return Each({}, u"F%num1%");
    if (key >= KEY_NUMPAD_0 && key <= KEY_NUMPAD_9)
        return Each(s_numpad, u"%num1%");
    if (key >= KEY_MOUSE_BASE && key <= 111)
        return s_mouse;
    const char* english = OsKeyGetName(key);
    // Every key number gets some text: a nameless key 200 would read "Key 200" in English and
    // "Taste 200" in German.
    if (!english)
        return Each(s_key, Number(key));
    std::u16string name = Widen(english);
    // Must come before the whole-name search, since s_keyWords lists no name with this prefix. The
    // prefix is 7 characters long; "Numpad Enter" leaves "Enter", which gives "Ziffernblock
    // Eingabe" in German.
    if (name.rfind(u"Numpad ", 0) == 0) {
        const std::u16string rest = name.substr(7);
        for (const Words& w : s_keyWords) {
            if (w[0] != rest)
                continue;
            Words out;
            for (u32 l = 0; l < LANGUAGES; ++l)
                out[l] = s_numpad[l] + w[l];
            return out;
        }
        // A remainder without a translation, such as a sign, keeps its form and only the prefix is
        // translated.
        return Each(s_numpad, rest);
    }
    // The match is exact, case included, so the English column has to spell names as OsKeyGetName
    // does. A mismatch shows up only as an untranslated name.
    for (const Words& w : s_keyWords)
        if (w[0] == name)
            return w;
    return Each({}, name);
}

Words ActionName(u32 action) {
    // Both ends are inclusive, and the position in the list gives the set number: action 150 lies
    // in the second run and reads "Set 2 command %num1%".
    static const u32 runs[][2] = {{129, 132}, {150, 157}, {164, 171}, {180, 181}, {198, 201}};
    // First actions of blocks of eight: action 240 falls in the block 237 to 244. The gap from 253
    // to 261 belongs to no block and gets the plain numbered wording.
    static const u32 blocks[] = {229, 237, 245, 262, 270, 278, 286};
    for (u32 r = 0; r < std::size(runs); ++r) {
        if (action < runs[r][0] || action > runs[r][1])
            continue;
        Words w = s_setCommand;
        for (std::u16string& s : w)
            s.replace(s.find(u'#'), 1, Number(r + 1));
        return w;
    }
    for (u32 block : blocks)
        if (action >= block && action < block + 8)
            return s_groupCommand;
    return Each(s_command, Number(action));
}

// The maps' names (word 29 of each map record): a place name of two parts, and past their
// pairs the same names with a landmark after them, so that no two maps share a name. Place
// names stand as they are in every language.
constexpr const char16_t* s_placeHeads[] = {u"Ash",   u"Bram",  u"Cold",  u"Dun",   u"Elder", u"Fern",
                                            u"Grey",  u"Hollow", u"Iron", u"Kings", u"Lark",  u"Marsh",
                                            u"North", u"Oak",   u"Raven", u"Stone", u"Thorn", u"Wolf",
                                            u"Willow", u"Amber", u"Briar", u"Copper", u"Frost"};
constexpr const char16_t* s_placeTails[] = {u"ford",  u"moor",  u"vale",  u"wick",   u"field", u"haven", u"crest",
                                            u"march", u"reach", u"gate",  u"hollow", u"watch", u"mere",  u"stead",
                                            u"fall",  u"brook", u"keep",  u"barrow", u"rock"};
// The empty first entry leaves the first 437 maps (23 heads times 19 tails) with bare names.
constexpr const char16_t* s_placeLandmarks[] = {u"", u" Crossing", u" Heights"};
constexpr u32 PLACE_HEADS = std::size(s_placeHeads), PLACE_TAILS = std::size(s_placeTails);
// MapName indexes the landmarks without a modulo, so this check is what keeps that index in range.
// The lists allow 1311 names.
static_assert(PLACE_HEADS * PLACE_TAILS * std::size(s_placeLandmarks) >= MISSION_MAPS);

// Reads the map number as mixed-radix digits, the head changing fastest. Map 500 gives head 17,
// tail 21 % 19 = 2 and landmark 500 / 437 = 1: "Wolfvale Crossing".
std::u16string MapName(u32 map) {
    return std::u16string(s_placeHeads[map % PLACE_HEADS]) + s_placeTails[map / PLACE_HEADS % PLACE_TAILS] +
           s_placeLandmarks[map / (PLACE_HEADS * PLACE_TAILS)];
}

// Built once, on the first call, and constant afterwards. That call must come after this file's
// arrays are constructed, so not from another file's static initialiser.
const std::map<u32, Words>& Table() {
    static const std::map<u32, Words> s_table = [] {
        // Later steps overwrite earlier ones on the same id, so the order of the loops decides
        // which words stand when ids are shared.
        std::map<u32, Words> t;
        for (const Fixed& f : s_fixed)
            t[f.id] = f.words;
        // Month 0 has no words and is skipped.
        for (u32 m = 1; m < CONST_TIME_MONTHS; ++m) {
            t[ConstTimeGetMonthName(m, false)] = s_months[m - 1];
            t[ConstTimeGetMonthName(m, true)] = s_monthsShort[m - 1];
        }
        for (u32 d = 0; d < CONST_TIME_DAYS; ++d)
            t[ConstTimeGetDayName(d)] = s_days[d];
        for (u32 u = 0; u < CONST_TIME_UNITS; ++u)
            t[ConstTimeGetUnitName(u)] = s_units[u];
        // When keys share a text id the last one's words stand, which makes no difference within
        // the numbered runs, as their words are the same.
        for (u32 k = 0; k < CONST_KEYS; ++k)
            t[ConstKeyGetNameText(k)] = KeyName(k);
        for (u32 a = CONST_KEY_FIRST; a < CONST_KEY_TERM; ++a)
            t[ConstKeyGetInfo(a)->name] = ActionName(a);
        for (u32 m = 0; m < MISSION_MAPS; ++m) {
            const u32 name = ConstMissionGet(m)[MISSION_WORD_TEXT_A];
            // Maps without a name are left out; otherwise they would all write to the id that
            // means no text.
            if (name != CONST_TEXT_NONE)
                t[name].fill(MapName(m));
        }
        return t;
    }();
    return s_table;
}

}  // namespace

// Returns null for a language outside the six or an id not in the table. The pointer refers to a
// string inside the static table, so the caller must not free it and can keep it while the program
// runs.
const char16_t* CbConstTextWord(u32 language, u32 textId) {
    if (language >= LANGUAGES)
        return nullptr;
    const auto& table = Table();
    const auto it = table.find(textId);
    return it == table.end() ? nullptr : it->second[language].c_str();
}
