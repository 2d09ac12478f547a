#include "Tools/ContentBuilder/CbSkillText.h"

#include <array>
#include <iterator>
#include <map>
#include <string>

#include "Kx/Const/ConstAttrib.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Const/ConstTitle.h"

namespace {

constexpr u32 LANGUAGES = 6;  // EN, KO, FR, DE, IT, ES
using Words = std::array<const char16_t*, LANGUAGES>;

struct Fixed {
    u32 id;
    Words words;
};
// The numbers are the cost or recharge of the group; the activation group names its time, and
// the group of one other profession the profession's name.
const Fixed s_fixed[] = {
    // A group's header: its name and how many skills it holds.
    {59833, {u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)",
             u"%str1% (%num1%)"}},
    {886, {u"No attribute", u"속성 없음", u"Sans attribut", u"Ohne Attribut", u"Senza attributo", u"Sin atributo"}},
    {888, {u"Core skills", u"기본 스킬", u"Compétences de base", u"Grundfertigkeiten", u"Abilità di base",
           u"Habilidades básicas"}},
    {892, {u"Free", u"비용 없음", u"Gratuit", u"Kostenlos", u"Gratis", u"Gratis"}},
    {58915, {u"%num1% adrenaline", u"아드레날린 %num1%", u"%num1% d'adrénaline", u"%num1% Adrenalin",
             u"%num1% di adrenalina", u"%num1% de adrenalina"}},
    {58916, {u"%num1% energy", u"에너지 %num1%", u"%num1% d'énergie", u"%num1% Energie", u"%num1% di energia",
             u"%num1% de energía"}},
    {58917, {u"No recharge", u"재사용 대기 없음", u"Sans recharge", u"Keine Aufladung", u"Nessuna ricarica",
             u"Sin recarga"}},
    {58918, {u"Never recharges", u"재사용 불가", u"Ne se recharge jamais", u"Lädt nie auf", u"Non si ricarica mai",
             u"Nunca se recarga"}},
    {58919, {u"Recharge %num1% s", u"재사용 대기 %num1%초", u"Recharge %num1% s", u"Aufladung %num1% s",
             u"Ricarica %num1% s", u"Recarga %num1% s"}},
    {58920, {u"Instant", u"즉시", u"Instantané", u"Sofort", u"Istantaneo", u"Instantáneo"}},
    {58921, {u"Activation %str1%", u"시전 %str1%", u"Activation %str1%", u"Aktivierung %str1%", u"Attivazione %str1%",
             u"Activación %str1%"}},
    {59869, {u"Elite", u"엘리트", u"Élite", u"Elite", u"Élite", u"Élite"}},
    {59870, {u"Not elite", u"일반", u"Non élite", u"Nicht Elite", u"Non élite", u"No élite"}},
    {57818, {u"Common", u"공용", u"Communes", u"Allgemein", u"Comuni", u"Comunes"}},
    {57819, {u"Other professions", u"다른 직업", u"Autres professions", u"Andere Berufe", u"Altre professioni",
             u"Otras profesiones"}},
    {57820, {u"Primary profession", u"주 직업", u"Profession principale", u"Hauptberuf", u"Professione primaria",
             u"Profesión principal"}},
    {57821, {u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%"}},
    {57822, {u"Secondary profession", u"보조 직업", u"Profession secondaire", u"Zweitberuf",
             u"Professione secondaria", u"Profesión secundaria"}},
    // A skill's description: its label, the description and the attribute or title its values
    // follow (10, 11 and 12); without a label the description and the qualifier alone. A value
    // that grows with the attribute reads as its range over the levels shown.
    {876, {u"%str1%. %str2% %str3%", u"%str1%. %str2% %str3%", u"%str1%. %str2% %str3%", u"%str1%. %str2% %str3%",
           u"%str1%. %str2% %str3%", u"%str1%. %str2% %str3%"}},
    {877, {u"%str1% %str2%", u"%str1% %str2%", u"%str1% %str2%", u"%str1% %str2%", u"%str1% %str2%", u"%str1% %str2%"}},
    {878, {u"(%str1%)", u"(%str1%)", u"(%str1%)", u"(%str1%)", u"(%str1%)", u"(%str1%)"}},
    {97702, {u"(%str1% rank)", u"(%str1% 등급)", u"(rang %str1%)", u"(Rang %str1%)", u"(grado %str1%)",
             u"(rango %str1%)"}},
    {859, {u"%num1%...%num2%", u"%num1%...%num2%", u"%num1%...%num2%", u"%num1%...%num2%", u"%num1%...%num2%",
           u"%num1%...%num2%"}},
    // A hero's skill tip: the key that switches the hero's own use of the skill off or on.
    {54515, {u"Press %str1% to keep your hero from using this skill on its own.",
             u"%str1% 키를 누르면 영웅이 이 스킬을 스스로 쓰지 않습니다.",
             u"Appuyez sur %str1% pour que votre héros n'utilise plus cette compétence de lui-même.",
             u"Drücke %str1%, damit dein Held diese Fertigkeit nicht mehr von sich aus nutzt.",
             u"Premi %str1% perché il tuo eroe non usi più questa abilità da solo.",
             u"Pulsa %str1% para que tu héroe deje de usar esta habilidad por su cuenta."}},
    {56680, {u"Press %str1% to let your hero use this skill on its own.",
             u"%str1% 키를 누르면 영웅이 이 스킬을 스스로 씁니다.",
             u"Appuyez sur %str1% pour que votre héros utilise cette compétence de lui-même.",
             u"Drücke %str1%, damit dein Held diese Fertigkeit von sich aus nutzt.",
             u"Premi %str1% perché il tuo eroe usi questa abilità da solo.",
             u"Pulsa %str1% para que tu héroe use esta habilidad por su cuenta."}},
    // The capture dialog: its heading, buttons, status lines and the list's title (both
    // professions, or the primary alone).
    {861, {u"Capture a skill", u"스킬 포획", u"Capturer une compétence", u"Fertigkeit erbeuten", u"Cattura un'abilità",
           u"Capturar una habilidad"}},
    {863, {u"Capture", u"포획", u"Capturer", u"Erbeuten", u"Cattura", u"Capturar"}},
    {864, {u"Decline", u"거절", u"Refuser", u"Ablehnen", u"Rifiuta", u"Rechazar"}},
    {865, {u"Choose a skill to capture.", u"포획할 스킬을 고르세요.", u"Choisissez une compétence à capturer.",
           u"Wähle eine Fertigkeit zum Erbeuten.", u"Scegli un'abilità da catturare.",
           u"Elige una habilidad para capturar."}},
    {866, {u"You already know every skill offered.", u"제시된 스킬을 모두 이미 알고 있습니다.",
           u"Vous connaissez déjà toutes les compétences proposées.", u"Du kennst bereits alle angebotenen Fertigkeiten.",
           u"Conosci già tutte le abilità offerte.", u"Ya conoces todas las habilidades ofrecidas."}},
    {867, {u"No skill can be captured.", u"포획할 수 있는 스킬이 없습니다.", u"Aucune compétence ne peut être capturée.",
           u"Keine Fertigkeit kann erbeutet werden.", u"Nessuna abilità può essere catturata.",
           u"No se puede capturar ninguna habilidad."}},
    {868, {u"%str1% / %str2% skills", u"%str1% / %str2% 스킬", u"Compétences %str1% / %str2%",
           u"Fertigkeiten %str1% / %str2%", u"Abilità %str1% / %str2%", u"Habilidades %str1% / %str2%"}},
    {869, {u"%str1% skills", u"%str1% 스킬", u"Compétences %str1%", u"Fertigkeiten %str1%", u"Abilità %str1%",
           u"Habilidades %str1%"}},
    // The placement dialog for a skill just learned.
    {870, {u"Skill learned", u"스킬 습득", u"Compétence apprise", u"Fertigkeit erlernt", u"Abilità appresa",
           u"Habilidad aprendida"}},
    {871, {u"You have learned a new skill.", u"새 스킬을 배웠습니다.", u"Vous avez appris une nouvelle compétence.",
           u"Du hast eine neue Fertigkeit erlernt.", u"Hai appreso una nuova abilità.",
           u"Has aprendido una habilidad nueva."}},
    {872, {u"Choose a slot of your skill bar for it.", u"스킬 바에서 넣을 칸을 고르세요.",
           u"Choisissez-lui un emplacement de votre barre.", u"Wähle dafür einen Platz deiner Leiste.",
           u"Scegli per essa uno spazio della barra.", u"Elige una casilla de tu barra para ella."}},
    {873, {u"You can also place it later.", u"나중에 넣을 수도 있습니다.", u"Vous pourrez aussi la placer plus tard.",
           u"Du kannst sie auch später platzieren.", u"Puoi anche collocarla più tardi.",
           u"También puedes colocarla más tarde."}},
    {874, {u"Equip", u"장착", u"Équiper", u"Ausrüsten", u"Equipaggia", u"Equipar"}},
    {875, {u"Not now", u"나중에", u"Pas maintenant", u"Nicht jetzt", u"Non ora", u"Ahora no"}},
    // The option menus: an item's text, then its tip.
    {57811, {u"Group skills by attribute", u"속성별로 스킬 묶기", u"Grouper les compétences par attribut",
             u"Fertigkeiten nach Attribut gruppieren", u"Raggruppa le abilità per attributo",
             u"Agrupar habilidades por atributo"}},
    {57812, {u"Chapter", u"챕터", u"Chapitre", u"Kapitel", u"Capitolo", u"Capítulo"}},
    {57813, {u"Group skills by chapter", u"챕터별로 스킬 묶기", u"Grouper les compétences par chapitre",
             u"Fertigkeiten nach Kapitel gruppieren", u"Raggruppa le abilità per capitolo",
             u"Agrupar habilidades por capítulo"}},
    {57814, {u"Cost", u"비용", u"Coût", u"Kosten", u"Costo", u"Coste"}},
    {57815, {u"Group skills by cost", u"비용별로 스킬 묶기", u"Grouper les compétences par coût",
             u"Fertigkeiten nach Kosten gruppieren", u"Raggruppa le abilità per costo",
             u"Agrupar habilidades por coste"}},
    {59867, {u"Elite", u"엘리트", u"Élite", u"Elite", u"Élite", u"Élite"}},
    {59868, {u"Group elite skills apart", u"엘리트 스킬 따로 묶기", u"Séparer les compétences d'élite",
             u"Elitefertigkeiten getrennt gruppieren", u"Separa le abilità d'élite",
             u"Separar las habilidades de élite"}},
    {57816, {u"Profession", u"직업", u"Profession", u"Beruf", u"Professione", u"Profesión"}},
    {57817, {u"Group skills by profession", u"직업별로 스킬 묶기", u"Grouper les compétences par profession",
             u"Fertigkeiten nach Beruf gruppieren", u"Raggruppa le abilità per professione",
             u"Agrupar habilidades por profesión"}},
    {57823, {u"Recharge", u"재사용 대기", u"Recharge", u"Aufladung", u"Ricarica", u"Recarga"}},
    {57824, {u"Group skills by recharge time", u"재사용 대기 시간별로 스킬 묶기",
             u"Grouper les compétences par recharge", u"Fertigkeiten nach Aufladezeit gruppieren",
             u"Raggruppa le abilità per ricarica", u"Agrupar habilidades por recarga"}},
    {57825, {u"Type", u"유형", u"Type", u"Typ", u"Tipo", u"Tipo"}},
    {57826, {u"Group skills by type", u"유형별로 스킬 묶기", u"Grouper les compétences par type",
             u"Fertigkeiten nach Typ gruppieren", u"Raggruppa le abilità per tipo", u"Agrupar habilidades por tipo"}},
    {57827, {u"Activation", u"시전 시간", u"Activation", u"Aktivierung", u"Attivazione", u"Activación"}},
    {57828, {u"Group skills by activation time", u"시전 시간별로 스킬 묶기",
             u"Grouper les compétences par activation", u"Fertigkeiten nach Aktivierungszeit gruppieren",
             u"Raggruppa le abilità per attivazione", u"Agrupar habilidades por activación"}},
    {57753, {u"Large icons", u"큰 아이콘", u"Grandes icônes", u"Große Symbole", u"Icone grandi", u"Iconos grandes"}},
    {57754, {u"Show skills as large icons", u"스킬을 큰 아이콘으로 보기", u"Afficher de grandes icônes",
             u"Fertigkeiten als große Symbole zeigen", u"Mostra icone grandi", u"Mostrar iconos grandes"}},
    {57755, {u"Small icons", u"작은 아이콘", u"Petites icônes", u"Kleine Symbole", u"Icone piccole",
             u"Iconos pequeños"}},
    {57756, {u"Show skills as small icons", u"스킬을 작은 아이콘으로 보기", u"Afficher de petites icônes",
             u"Fertigkeiten als kleine Symbole zeigen", u"Mostra icone piccole", u"Mostrar iconos pequeños"}},
    {57751, {u"Details", u"자세히", u"Détails", u"Details", u"Dettagli", u"Detalles"}},
    {57752, {u"Show skills with their details", u"스킬을 자세히 보기", u"Afficher les compétences en détail",
             u"Fertigkeiten mit Details zeigen", u"Mostra le abilità in dettaglio",
             u"Mostrar las habilidades en detalle"}},
};

// The chapters' names (chapter 0's group is named by the core skills' text).
const Words s_chapters[CHAPTERS - 1] = {
    {u"The Northern Reach", u"북쪽 변경", u"Les Marches du Nord", u"Die Nordmark", u"La Marca del Nord",
     u"La Marca del Norte"},
    {u"The Sunken Isles", u"가라앉은 섬", u"Les Îles englouties", u"Die versunkenen Inseln", u"Le Isole sommerse",
     u"Las Islas hundidas"},
    {u"The Ash Desert", u"잿빛 사막", u"Le Désert de cendre", u"Die Aschewüste", u"Il Deserto di cenere",
     u"El Desierto de ceniza"},
    {u"The Frozen Crown", u"얼어붙은 왕관", u"La Couronne gelée", u"Die gefrorene Krone", u"La Corona gelata",
     u"La Corona helada"},
    {u"The Last Tide", u"마지막 물결", u"La Dernière Marée", u"Die letzte Flut", u"L'ultima marea",
     u"La última marea"},
};

// The generated names (skills, attributes, titles): a modifier and a head word, joined the way
// each language joins them (German as one compound, the Romance languages with "of").
struct Part {
    Words words;
};
const Part s_modifiers[] = {
    {{u"Ember", u"잔불", u"braise", u"Glut", u"brace", u"brasa"}},
    {{u"Frost", u"서리", u"givre", u"Frost", u"brina", u"escarcha"}},
    {{u"Stone", u"바위", u"pierre", u"Stein", u"pietra", u"piedra"}},
    {{u"Storm", u"폭풍", u"tempête", u"Sturm", u"tempesta", u"tormenta"}},
    {{u"Blood", u"피", u"sang", u"Blut", u"sangue", u"sangre"}},
    {{u"Thorn", u"가시", u"ronce", u"Dorn", u"spina", u"espina"}},
    {{u"Smoke", u"연기", u"fumée", u"Rauch", u"fumo", u"humo"}},
    {{u"Wind", u"바람", u"vent", u"Wind", u"vento", u"viento"}},
    {{u"Iron", u"강철", u"fer", u"Eisen", u"ferro", u"hierro"}},
    {{u"Shadow", u"그림자", u"ténèbres", u"Schatten", u"tenebra", u"sombra"}},
    {{u"Light", u"빛", u"lumière", u"Licht", u"luce", u"luz"}},
    {{u"Thunder", u"천둥", u"tonnerre", u"Donner", u"tuono", u"trueno"}},
    {{u"Moon", u"달", u"lune", u"Mond", u"luna", u"luna"}},
    {{u"Venom", u"독", u"venin", u"Gift", u"veleno", u"veneno"}},
    {{u"Root", u"뿌리", u"racine", u"Wurzel", u"radice", u"raíz"}},
    {{u"Dusk", u"황혼", u"crépuscule", u"Dämmer", u"crepuscolo", u"ocaso"}},
};
const Part s_heads[] = {
    {{u"Ward", u"수호", u"Garde", u"wacht", u"Guardia", u"Guarda"}},
    {{u"Strike", u"일격", u"Frappe", u"schlag", u"Colpo", u"Golpe"}},
    {{u"Call", u"부름", u"Appel", u"ruf", u"Richiamo", u"Llamada"}},
    {{u"Veil", u"장막", u"Voile", u"schleier", u"Velo", u"Velo"}},
    {{u"Surge", u"쇄도", u"Vague", u"woge", u"Ondata", u"Oleada"}},
    {{u"Brand", u"낙인", u"Marque", u"mal", u"Marchio", u"Marca"}},
    {{u"Chant", u"성가", u"Chant", u"gesang", u"Canto", u"Canto"}},
    {{u"Grasp", u"손아귀", u"Étreinte", u"griff", u"Presa", u"Agarre"}},
    {{u"Seal", u"봉인", u"Sceau", u"siegel", u"Sigillo", u"Sello"}},
    {{u"Echo", u"메아리", u"Écho", u"hall", u"Eco", u"Eco"}},
    {{u"Stance", u"자세", u"Posture", u"haltung", u"Postura", u"Postura"}},
    {{u"Bolt", u"화살", u"Trait", u"pfeil", u"Dardo", u"Dardo"}},
};
const Part s_attributeHeads[] = {
    {{u"Lore", u"지식", u"Savoir", u"kunde", u"Sapere", u"Saber"}},
    {{u"Craft", u"기술", u"Art", u"kunst", u"Arte", u"Arte"}},
    {{u"Magic", u"마법", u"Magie", u"magie", u"Magia", u"Magia"}},
    {{u"Might", u"힘", u"Force", u"kraft", u"Forza", u"Fuerza"}},
};
const Part s_titleHeads[] = {
    {{u"Seeker", u"탐구자", u"Chercheur", u"sucher", u"Cercatore", u"Buscador"}},
    {{u"Warden", u"파수꾼", u"Gardien", u"wächter", u"Custode", u"Guardián"}},
    {{u"Champion", u"투사", u"Champion", u"kämpfer", u"Campione", u"Campeón"}},
};
constexpr u32 MODIFIERS = std::size(s_modifiers);

template <size_t N>
std::u16string Name(u32 index, const Part (&heads)[N], u32 language) {
    const Words& m = s_modifiers[index % MODIFIERS].words;
    const Words& h = heads[(index / MODIFIERS + index) % N].words;  // each pair once in 16 * N (17 is prime to N)
    switch (language) {
        case 0:
        case 1: return std::u16string(m[language]) + u" " + h[language];
        case 3: return std::u16string(m[3]) + h[3];
        case 4: return std::u16string(h[4]) + u" di " + m[4];
        default: return std::u16string(h[language]) + u" de " + m[language];
    }
}

// The generated names of the tables' skills, attributes and titles by their text id, and the
// chapters' names, built once.
const std::map<u32, std::array<std::u16string, LANGUAGES>>& Names() {
    static const auto names = [] {
        std::map<u32, std::array<std::u16string, LANGUAGES>> out;
        const auto add = [&](u32 id, auto&& word) {
            if (id)
                for (u32 l = 0; l < LANGUAGES; ++l)
                    out[id][l] = word(l);
        };
        for (u32 skill = 0; skill < SKILLS; ++skill)
            add(ConstSkillGet(skill)->name, [&](u32 l) { return Name(skill, s_heads, l); });
        for (u32 attribute = 0; attribute < ATTRIBUTES; ++attribute)
            add(ConstAttribGetNameText(attribute), [&](u32 l) { return Name(attribute, s_attributeHeads, l); });
        for (u32 title = 0; title < TITLES; ++title)
            add(ConstTitleGet(title)->text, [&](u32 l) { return Name(title, s_titleHeads, l); });
        for (u32 chapter = 1; chapter < CHAPTERS; ++chapter)
            add(ConstChapterGet(chapter), [&](u32 l) { return std::u16string(s_chapters[chapter - 1][l]); });
        return out;
    }();
    return names;
}

}  // namespace

const char16_t* CbSkillTextWord(u32 language, u32 textId) {
    if (language >= LANGUAGES)
        return nullptr;
    for (const Fixed& f : s_fixed)
        if (f.id == textId)
            return f.words[language];
    const auto& names = Names();
    const auto it = names.find(textId);
    return it == names.end() ? nullptr : it->second[language].c_str();
}
