/*
 * Looks up the text of a skill-related text id in one of six languages. CbSkillTextWord first
 * scans a table of fixed interface texts; if the id is not there, it turns to a map of generated
 * texts. That map is built once, on the first such miss, by walking the constant tables for their
 * text ids and composing words for them from the small word lists here. It is the only state kept
 * between calls, and it is not changed after it is built. Placeholders such as %str1% and %num1%
 * come back unfilled, since nothing here replaces them.
 */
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

// The language number is the column in each Words row, so the order EN, KO, FR, DE, IT, ES holds
// for every table below. LabelForm and Name also test languages by number, so moving a column
// means changing both of them. Raising the count still compiles with rows that are too short: the
// missing columns become null pointers, and the string building in Names would then read them.
constexpr u32 LANGUAGES = 6;  // EN, KO, FR, DE, IT, ES
using Words = std::array<const char16_t*, LANGUAGES>;

// One interface text under its id. The rows need no sorting, because the lookup walks them from
// the top and stops at the first match; if an id stood twice, the upper row would win.
struct Fixed {
    u32 id;
    // Pointers to string literals, which last as long as the program, so the lookup can hand them
    // out directly without a copy.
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
    // A figure in hundredths (a skill's health sacrifice).
    {858, {u"%str1%%%", u"%str1%%%", u"%str1% %%", u"%str1% %%", u"%str1%%%", u"%str1%%%"}},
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
    // The tome dialog: its learn button, its heading and the list's title (an elite tome's, then
    // a plain one's), with the tome's profession.
    {58763, {u"Learn", u"배우기", u"Apprendre", u"Erlernen", u"Impara", u"Aprender"}},
    {58764, {u"Choose a skill to learn from this tome.", u"이 서적에서 배울 스킬을 고르세요.",
             u"Choisissez une compétence à apprendre de ce tome.", u"Wähle eine Fertigkeit, die du aus diesem Band lernst.",
             u"Scegli un'abilità da apprendere da questo tomo.", u"Elige una habilidad que aprender de este tomo."}},
    {58898, {u"Elite %str1% skills", u"%str1% 엘리트 스킬", u"Compétences d'élite %str1%", u"Elitefertigkeiten %str1%",
             u"Abilità d'élite %str1%", u"Habilidades de élite %str1%"}},
    {58899, {u"%str1% skills", u"%str1% 스킬", u"Compétences %str1%", u"Fertigkeiten %str1%", u"Abilità %str1%",
             u"Habilidades %str1%"}},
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

// The skills' type labels: a word per kind of skill, and the elite, touch and half-range forms
// made from it the way each language makes them.
const Words s_labelWords[] = {
    {u"Skill", u"스킬", u"Compétence", u"Fertigkeit", u"Abilità", u"Habilidad"},                    // 0
    {u"Ward", u"결계", u"Garde", u"Bann", u"Guardia", u"Guarda"},                                   // 1
    {u"Spell", u"주문", u"Sort", u"Zauber", u"Incantesimo", u"Hechizo"},                             // 2
    {u"Charm", u"부여", u"Charme", u"Segen", u"Incanto", u"Encanto"},                                // 3
    {u"Curse", u"저주", u"Malédiction", u"Fluch", u"Maledizione", u"Maldición"},                     // 4
    {u"Sign", u"표식", u"Signe", u"Zeichen", u"Segno", u"Signo"},                                    // 5
    {u"Blessed Sign", u"축복의 표식", u"Signe béni", u"Gesegnetes Zeichen", u"Segno benedetto",
     u"Signo bendito"},                                                                              // 6
    {u"Cry", u"외침", u"Cri", u"Ruf", u"Grido", u"Grito"},                                           // 7
    {u"Stance", u"자세", u"Posture", u"Haltung", u"Postura", u"Postura"},                            // 8
    {u"Preparation", u"준비", u"Préparation", u"Vorbereitung", u"Preparazione", u"Preparación"},     // 9
    {u"Snare", u"올가미", u"Piège", u"Schlinge", u"Laccio", u"Lazo"},                                // 10
    {u"Rite", u"의식", u"Rite", u"Ritus", u"Rito", u"Rito"},                                         // 11
    {u"Rune", u"룬", u"Rune", u"Rune", u"Runa", u"Runa"},                                            // 12
    {u"Form", u"형상", u"Forme", u"Gestalt", u"Forma", u"Forma"},                                    // 13
    {u"Hymn", u"찬가", u"Hymne", u"Hymne", u"Inno", u"Himno"},                                       // 14
    {u"Aura", u"오라", u"Aura", u"Aura", u"Aura", u"Aura"},                                          // 15
    {u"Spring", u"샘", u"Source", u"Quelle", u"Fonte", u"Fuente"},                                   // 16
    {u"Flash", u"섬광", u"Éclair", u"Blitz", u"Lampo", u"Destello"},                                 // 17
    {u"Song", u"노래", u"Chanson", u"Lied", u"Canzone", u"Canción"},                                 // 18
    {u"Bond", u"결속", u"Lien", u"Band", u"Legame", u"Vínculo"},                                     // 19
    {u"Weapon Rite", u"무기 의식", u"Rite d'arme", u"Waffenritus", u"Rito d'arma", u"Rito de arma"},  // 20
    {u"Item Rite", u"물건 의식", u"Rite d'objet", u"Gegenstandsritus", u"Rito d'oggetto",
     u"Rito de objeto"},                                                                             // 21
    {u"Totem", u"토템", u"Totem", u"Totem", u"Totem", u"Tótem"},                                     // 22
    {u"Scroll", u"두루마리", u"Parchemin", u"Schriftrolle", u"Pergamena", u"Pergamino"},             // 23
    {u"Companion Attack", u"동료 공격", u"Attaque de compagnon", u"Gefährtenangriff",
     u"Attacco del compagno", u"Ataque de compañero"},                                               // 24
    {u"Trial", u"시련", u"Épreuve", u"Prüfung", u"Prova", u"Prueba"},                                // 25
    {u"Attack", u"공격", u"Attaque", u"Angriff", u"Attacco", u"Ataque"},                             // 26
    {u"Axe Attack", u"도끼 공격", u"Attaque à la hache", u"Axtangriff", u"Attacco d'ascia",
     u"Ataque de hacha"},                                                                            // 27
    {u"Bow Attack", u"활 공격", u"Attaque à l'arc", u"Bogenangriff", u"Attacco d'arco",
     u"Ataque de arco"},                                                                             // 28
    {u"Hammer Attack", u"망치 공격", u"Attaque au marteau", u"Hammerangriff", u"Attacco di martello",
     u"Ataque de martillo"},                                                                         // 29
    {u"Knife Attack", u"단검 공격", u"Attaque au couteau", u"Messerangriff", u"Attacco di coltello",
     u"Ataque de cuchillo"},                                                                         // 30
    {u"Sickle Attack", u"낫 공격", u"Attaque à la faucille", u"Sichelangriff", u"Attacco di falce",
     u"Ataque de hoz"},                                                                              // 31
    {u"Pike Attack", u"창 공격", u"Attaque à la pique", u"Pikenangriff", u"Attacco di picca",
     u"Ataque de pica"},                                                                             // 32
    {u"Blade Attack", u"칼날 공격", u"Attaque à la lame", u"Klingenangriff", u"Attacco di lama",
     u"Ataque de hoja"},                                                                             // 33
    {u"Close Attack", u"근접 공격", u"Attaque rapprochée", u"Nahangriff", u"Attacco ravvicinato",
     u"Ataque cercano"},                                                                             // 34
    {u"Opening Strike", u"선제 일격", u"Frappe d'ouverture", u"Eröffnungsschlag", u"Colpo d'apertura",
     u"Golpe inicial"},                                                                              // 35
    {u"Follow-up Strike", u"연계 일격", u"Frappe de suite", u"Folgeschlag", u"Colpo di seguito",
     u"Golpe de seguimiento"},                                                                       // 36
    {u"Twin Strike", u"쌍 일격", u"Frappe jumelle", u"Zwillingsschlag", u"Colpo gemello",
     u"Golpe gemelo"},                                                                               // 37
    {u"Title Skill", u"칭호 스킬", u"Compétence de titre", u"Titelfertigkeit", u"Abilità del titolo",
     u"Habilidad de título"},                                                                        // 38
    {u"Order Skill", u"결사 스킬", u"Compétence d'ordre", u"Ordensfertigkeit", u"Abilità dell'ordine",
     u"Habilidad de orden"},                                                                         // 39
    {u"Pact Skill", u"맹약 스킬", u"Compétence de pacte", u"Paktfertigkeit", u"Abilità del patto",
     u"Habilidad de pacto"},                                                                         // 40
};
// Bits, so that one number can hold several forms: half-range and elite together are 4 | 1 = 5.
// LabelText takes them apart again and hands LabelForm one at a time.
enum : u32 { LABEL_ELITE = 1, LABEL_TOUCH = 2, LABEL_HALF_RANGE = 4 };
// Ties a text id to a word and the forms laid over it. Keeping the word once and deriving its
// forms means that a corrected translation in s_labelWords reaches each label made from that word.
struct Label {
    // The word is a position in s_labelWords, the number noted at the end of each row there, and
    // is used without a range check. A word inserted in the middle would shift the labels behind
    // it, so new words belong at the end. Forms of 0 leave the word as it stands: {931, 1, 0}
    // reads "Ward".
    u32 id, word, forms;
};
// By the text ids the skill helpers give for each type, attack and global kind.
const Label s_labels[] = {
    {34036, 0, 0}, {931, 1, 0}, {956, 2, 0}, {957, 2, LABEL_ELITE},
    {948, 3, 0}, {949, 3, LABEL_ELITE}, {64890, 3, LABEL_HALF_RANGE}, {71977, 3, LABEL_HALF_RANGE | LABEL_ELITE},
    {64891, 3, LABEL_TOUCH}, {64889, 3, LABEL_TOUCH | LABEL_ELITE},
    {946, 4, 0}, {947, 4, LABEL_ELITE}, {64887, 4, LABEL_HALF_RANGE}, {71976, 4, LABEL_HALF_RANGE | LABEL_ELITE},
    {64888, 4, LABEL_TOUCH}, {64886, 4, LABEL_TOUCH | LABEL_ELITE},
    {950, 5, 0}, {951, 5, LABEL_ELITE}, {92313, 6, 0}, {92312, 6, LABEL_ELITE},
    {936, 7, 0}, {937, 7, LABEL_ELITE}, {82819, 7, LABEL_HALF_RANGE}, {82818, 7, LABEL_HALF_RANGE | LABEL_ELITE},
    {64885, 7, LABEL_TOUCH}, {64884, 7, LABEL_TOUCH | LABEL_ELITE},
    {940, 8, 0}, {941, 8, LABEL_ELITE}, {32224, 9, 0}, {32225, 9, LABEL_ELITE},
    {960, 10, 0}, {961, 10, LABEL_ELITE}, {71979, 10, LABEL_HALF_RANGE}, {71978, 10, LABEL_HALF_RANGE | LABEL_ELITE},
    {64895, 10, LABEL_TOUCH}, {64894, 10, LABEL_TOUCH | LABEL_ELITE},
    {32222, 11, 0}, {32223, 11, LABEL_ELITE}, {952, 12, 0}, {953, 12, LABEL_ELITE}, {52243, 13, 0},
    {944, 14, 0}, {945, 14, LABEL_ELITE}, {942, 15, 0}, {943, 15, LABEL_ELITE},
    {923, 16, 0}, {924, 16, LABEL_ELITE}, {938, 17, 0}, {939, 17, LABEL_ELITE}, {958, 18, 0}, {959, 18, LABEL_ELITE},
    {32219, 19, 0}, {32220, 20, 0}, {32221, 20, LABEL_ELITE}, {954, 21, 0}, {955, 21, LABEL_ELITE},
    {38863, 22, 0}, {39729, 22, LABEL_ELITE}, {36382, 23, 0}, {36383, 23, LABEL_ELITE},
    {18450, 24, 0}, {18451, 24, LABEL_ELITE}, {51773, 25, 0},
    // Attack skills by the weapons they take, then by the combo state they give.
    {911, 26, 0}, {912, 26, LABEL_ELITE}, {913, 27, 0}, {914, 27, LABEL_ELITE},
    {915, 28, 0}, {916, 28, LABEL_ELITE}, {64883, 28, LABEL_HALF_RANGE}, {71973, 28, LABEL_HALF_RANGE | LABEL_ELITE},
    {917, 29, 0}, {918, 29, LABEL_ELITE}, {36630, 30, 0}, {36631, 30, LABEL_ELITE},
    {36632, 31, 0}, {36633, 31, LABEL_ELITE}, {71975, 31, LABEL_TOUCH}, {71974, 31, LABEL_TOUCH | LABEL_ELITE},
    {40705, 32, 0}, {40706, 32, LABEL_ELITE}, {921, 33, 0}, {922, 33, LABEL_ELITE}, {919, 34, 0}, {920, 34, LABEL_ELITE},
    {927, 35, 0}, {928, 35, LABEL_ELITE}, {929, 36, 0}, {930, 36, LABEL_ELITE}, {925, 37, 0}, {926, 37, LABEL_ELITE},
    // Global skills, by title and profession.
    {73526, 38, 0}, {73527, 38, LABEL_ELITE}, {932, 39, 0}, {933, 39, LABEL_ELITE}, {934, 40, 0}, {935, 40, LABEL_ELITE},
};

// A form of a label: the word with the prefix or the suffix the language gives it.
std::u16string LabelForm(const std::u16string& word, u32 form, u32 language) {
    // Each affix carries its own space or hyphen, after a prefix and before a suffix, because the
    // joining below adds nothing between the two parts. Without the space in u"Touch " the label
    // would read "TouchCurse".
    static const Words touch = {u"Touch ", u"접촉 ", u" de contact", u"Berührungs-", u" a contatto", u" de contacto"};
    static const Words half = {u"Half-Range ", u"근거리 ", u" à mi-portée", u"Nah-", u" a mezza gittata",
                               u" de medio alcance"};
    static const Words elite = {u"Elite ", u"엘리트 ", u" d'élite", u"Elite-", u" d'élite", u" de élite"};
    // Expects exactly one flag. Anything other than touch or half-range counts as elite, so a
    // combined value such as 5 would lose its half-range part; that is why LabelText splits the
    // flags before it calls.
    const Words& affix = form == LABEL_TOUCH ? touch : form == LABEL_HALF_RANGE ? half : elite;
    // English, Korean and German put the word after the affix; the Romance languages before.
    if (language == 0 || language == 1 || language == 3)
        return std::u16string(affix[language]) + word;
    // A suffix goes behind whatever the text already holds, so forms added one after another line
    // up outwards from the word, just as the prefixes do in the other languages.
    return word + affix[language];
}

// Builds a label by starting from the bare word and wrapping it in one affix after another, each
// step working on the result of the one before.
std::u16string LabelText(const Label& label, u32 language) {
    std::u16string text = s_labelWords[label.word][language];
    // The order decides how the label reads: elite comes last and so ends up outermost. For
    // {71976, 4, LABEL_HALF_RANGE | LABEL_ELITE}, "Curse" becomes "Half-Range Curse" and then
    // "Elite Half-Range Curse"; in French it becomes "Malédiction à mi-portée d'élite". With elite
    // first, the English label would read "Half-Range Elite Curse".
    for (u32 form : {LABEL_TOUCH, LABEL_HALF_RANGE, LABEL_ELITE})
        if (label.forms & form)
            text = LabelForm(text, form, language);
    return text;
}

// The generated names (skills, attributes, titles): a modifier and a head word, joined the way
// each language joins them (German as one compound, the Romance languages with "of").
struct Part {
    // The spelling of a part depends on its place in the joined name. German heads are in lower
    // case because they close a compound, while French, Italian and Spanish modifiers are in lower
    // case because they follow "de" or "di". A part moved from one role to the other needs its
    // capitals changed.
    Words words;
};
// Name picks a row by position, so inserting, removing or reordering rows renames skills,
// attributes and titles alike. No French or Italian modifier here starts with a vowel, and Name
// relies on that: it writes a plain "de" or "di" and does not shorten it to "d'".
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
// Twelve heads with sixteen modifiers give 192 different skill names; skill 192 gets the same name
// as skill 0. Changing the number of rows changes which head nearly every skill gets, not just
// those that would use the new row.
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
// Four heads give 64 different attribute names. Attribute 0 is "Ember Lore", and attribute 16,
// which has the same modifier, moves on to the next head and becomes "Ember Craft".
const Part s_attributeHeads[] = {
    {{u"Lore", u"지식", u"Savoir", u"kunde", u"Sapere", u"Saber"}},
    {{u"Craft", u"기술", u"Art", u"kunst", u"Arte", u"Arte"}},
    {{u"Magic", u"마법", u"Magie", u"magie", u"Magia", u"Magia"}},
    {{u"Might", u"힘", u"Force", u"kraft", u"Forza", u"Fuerza"}},
};
// Three heads give 48 different title names. Title 4 is "Blood Warden"; title 20 has the same
// modifier, but its head is (1 + 20) % 3 = 0, which gives "Blood Seeker".
const Part s_titleHeads[] = {
    {{u"Seeker", u"탐구자", u"Chercheur", u"sucher", u"Cercatore", u"Buscador"}},
    {{u"Warden", u"파수꾼", u"Gardien", u"wächter", u"Custode", u"Guardián"}},
    {{u"Champion", u"투사", u"Champion", u"kämpfer", u"Campione", u"Campeón"}},
};
// Name avoids early repeats only while this count plus one shares no factor with the number of
// heads. With 16 modifiers that sum is 17, which suits 12, 4 and 3 heads. A seventeenth modifier
// would make it 18, which shares the factor 6 with the twelve skill heads, so each modifier would
// meet only two of them before the names repeat.
constexpr u32 MODIFIERS = std::size(s_modifiers);

// The skills' descriptions, full and concise, in four kinds that the skills take in turn; each
// reads the skill's three values (its first, second and third scaled value, already written as
// numbers or ranges) as %str1% to %str3%.
struct Description {
    // Both wordings must use a placeholder for the same value: in the first kind %str3% is the
    // burning time in the full text and in the concise one. The numbers also leave each language
    // free to place the values where its grammar wants them.
    Words full, concise;
};
// The kind follows from the skill's number alone, not from its type or effect, so a text here need
// not match what the skill does. The number of rows is the divisor: a fifth kind would move skill
// 4 from the first kind to the new one and shift the skills after it too.
const Description s_descriptions[] = {
    {{u"Deals %str1% damage to the target foe and %str2% damage to foes next to it. The foe burns for %str3% seconds.",
      u"대상 적에게 %str1%의 피해를, 주변 적에게 %str2%의 피해를 줍니다. 적은 %str3%초 동안 불탑니다.",
      u"Inflige %str1% points de dégâts à l'ennemi ciblé et %str2% aux ennemis voisins. L'ennemi brûle pendant %str3% secondes.",
      u"Fügt dem Zielfeind %str1% Schaden und benachbarten Feinden %str2% Schaden zu. Der Feind brennt %str3% Sekunden lang.",
      u"Infligge %str1% danni al nemico bersaglio e %str2% ai nemici vicini. Il nemico brucia per %str3% secondi.",
      u"Inflige %str1% de daño al enemigo objetivo y %str2% a los enemigos cercanos. El enemigo arde durante %str3% segundos."},
     {u"%str1% damage; %str2% to adjacent foes. Burning: %str3% s.", u"피해 %str1%, 주변 적 %str2%. 화상: %str3%초.",
      u"%str1% dégâts ; %str2% aux voisins. Brûlure : %str3% s.", u"%str1% Schaden; %str2% an Nachbarn. Brennen: %str3% s.",
      u"%str1% danni; %str2% ai vicini. Ustione: %str3% s.", u"%str1% de daño; %str2% a los cercanos. Quemadura: %str3% s."}},
    {{u"For %str1% seconds, the target ally heals %str2% health each second and takes %str3% less damage.",
      u"%str1%초 동안 대상 아군은 매초 체력을 %str2% 회복하고 받는 피해가 %str3% 줄어듭니다.",
      u"Pendant %str1% secondes, l'allié ciblé récupère %str2% points de santé par seconde et subit %str3% dégâts de moins.",
      u"%str1% Sekunden lang heilt der Zielverbündete %str2% Gesundheit pro Sekunde und erleidet %str3% weniger Schaden.",
      u"Per %str1% secondi, l'alleato bersaglio recupera %str2% salute al secondo e subisce %str3% danni in meno.",
      u"Durante %str1% segundos, el aliado objetivo recupera %str2% de salud por segundo y recibe %str3% menos de daño."},
     {u"%str1% s: heals %str2% each second; %str3% less damage.", u"%str1%초: 매초 %str2% 회복, 피해 %str3% 감소.",
      u"%str1% s : %str2% de soins par seconde ; %str3% dégâts de moins.",
      u"%str1% s: heilt %str2% pro Sekunde; %str3% weniger Schaden.",
      u"%str1% s: cura %str2% al secondo; %str3% danni in meno.",
      u"%str1% s: cura %str2% por segundo; %str3% menos de daño."}},
    {{u"The target foe is slowed for %str1% seconds and loses %str2% energy. You gain %str3% health.",
      u"대상 적은 %str1%초 동안 느려지고 에너지를 %str2% 잃습니다. 당신은 체력을 %str3% 얻습니다.",
      u"L'ennemi ciblé est ralenti pendant %str1% secondes et perd %str2% points d'énergie. Vous gagnez %str3% points de santé.",
      u"Der Zielfeind ist %str1% Sekunden lang verlangsamt und verliert %str2% Energie. Du erhältst %str3% Gesundheit.",
      u"Il nemico bersaglio è rallentato per %str1% secondi e perde %str2% energia. Ottieni %str3% salute.",
      u"El enemigo objetivo queda ralentizado durante %str1% segundos y pierde %str2% de energía. Ganas %str3% de salud."},
     {u"Slows for %str1% s; the foe loses %str2% energy; you gain %str3% health.",
      u"%str1%초 감속, 적 에너지 -%str2%, 체력 +%str3%.",
      u"Ralentit %str1% s ; l'ennemi perd %str2% d'énergie ; vous gagnez %str3% de santé.",
      u"Verlangsamt %str1% s; der Feind verliert %str2% Energie; du erhältst %str3% Gesundheit.",
      u"Rallenta per %str1% s; il nemico perde %str2% energia; ottieni %str3% salute.",
      u"Ralentiza %str1% s; el enemigo pierde %str2% de energía; ganas %str3% de salud."}},
    {{u"For %str1% seconds, your attacks deal %str2% more damage and you gain %str3% armor.",
      u"%str1%초 동안 당신의 공격은 %str2%의 피해를 더 주고 방어력이 %str3% 오릅니다.",
      u"Pendant %str1% secondes, vos attaques infligent %str2% dégâts de plus et vous gagnez %str3% d'armure.",
      u"%str1% Sekunden lang verursachen deine Angriffe %str2% mehr Schaden, und du erhältst %str3% Rüstung.",
      u"Per %str1% secondi, i tuoi attacchi infliggono %str2% danni in più e ottieni %str3% armatura.",
      u"Durante %str1% segundos, tus ataques infligen %str2% más de daño y ganas %str3% de armadura."},
     {u"%str1% s: +%str2% damage, +%str3% armor.", u"%str1%초: 피해 +%str2%, 방어력 +%str3%.",
      u"%str1% s : +%str2% dégâts, +%str3% armure.", u"%str1% s: +%str2% Schaden, +%str3% Rüstung.",
      u"%str1% s: +%str2% danni, +%str3% armatura.", u"%str1% s: +%str2% de daño, +%str3% de armadura."}},
};

// Composes a name from an index alone, so the same index gives the same name on every run and in
// each language picks the same pair of words. The number of heads is deduced from the array, which
// lets the skill, attribute and title lists share this code at their different lengths. The
// language must already be below LANGUAGES.
template <size_t N>
std::u16string Name(u32 index, const Part (&heads)[N], u32 language) {
    // The modifier changes with each step of the index and starts over after sixteen, so
    // neighbouring entries never share one.
    const Words& m = s_modifiers[index % MODIFIERS].words;
    // Adding index / MODIFIERS shifts the heads by one more each time the modifiers start over.
    // Index 0 gives "Ember Ward"; index 16 gives modifier 0 and head (1 + 16) % 12 = 5, "Ember
    // Brand". With index % N alone, a modifier would always meet the same head in a list of four,
    // because 16 is a multiple of 4, and the attributes would have only 16 names instead of 64.
    const Words& h = heads[(index / MODIFIERS + index) % N].words;  // each pair once in 16 * N (17 is prime to N)
    switch (language) {
        case 0:
        // English and Korean share the order modifier, space, head: index 5 reads "Thorn Brand"
        // among the skills.
        case 1: return std::u16string(m[language]) + u" " + h[language];
        // The two parts touch without a space, which is why the heads have no capital in this
        // column: "Glut" and "mal" make "Glutmal" for skill 16.
        case 3: return std::u16string(m[3]) + h[3];
        // The head comes first here, as in French and Spanish, but the linking word differs: skill
        // 16 is "Marchio di brace".
        case 4: return std::u16string(h[4]) + u" di " + m[4];
        // Serves French and Spanish, the languages left over: skill 16 is "Marque de braise" and
        // "Marca de brasa". A language added behind them would also land here and be joined with
        // "de" until it gets a case of its own.
        default: return std::u16string(h[language]) + u" de " + m[language];
    }
}

// The generated names of the tables' skills, attributes and titles by their text id, and the
// chapters' names, built once.
const std::map<u32, std::array<std::u16string, LANGUAGES>>& Names() {
    // The lambda runs the first time control gets here, and the language guarantees that threads
    // arriving meanwhile wait for it to finish. The constant tables must therefore be readable by
    // the first lookup that misses the fixed texts, and a change to them after that does not show
    // up in the map.
    static const auto names = [] {
        std::map<u32, std::array<std::u16string, LANGUAGES>> out;
        // Stores one text in all languages, asking the given function once for each. Id 0 is
        // skipped, so entries that carry no text id leave nothing behind and a lookup of 0 finds
        // nothing. An id met again is overwritten, so the last writer wins: within the skills the
        // highest number, and between the groups the one that comes later below.
        const auto add = [&](u32 id, auto&& word) {
            if (id)
                for (u32 l = 0; l < LANGUAGES; ++l)
                    out[id][l] = word(l);
        };
        // Fills in three texts for each skill. The constant table supplies only their ids; the
        // wording comes from the skill's number.
        for (u32 skill = 0; skill < SKILLS; ++skill) {
            const ConstSkill* s = ConstSkillGet(skill);
            // Takes the four kinds in turn: skill 5 gets 5 % 4 = 1, the text about healing an
            // ally, whatever its name says.
            const Description& d = s_descriptions[skill % std::size(s_descriptions)];
            // These functions hold references to the loop's own variables. That works because add
            // calls them before it returns and keeps only the strings; storing them for later use
            // would leave the references dangling.
            add(s->name, [&](u32 l) { return Name(skill, s_heads, l); });
            add(s->description, [&](u32 l) { return std::u16string(d.full[l]); });
            // Uses the same kind as the full description above, so that the short and the long
            // text of a skill agree with each other.
            add(s->shortDescription, [&](u32 l) { return std::u16string(d.concise[l]); });
        }
        // Indexes are counted separately for skills, attributes and titles, so each group starts
        // again at the first modifier. The different head lists keep an attribute's name apart
        // from a skill's with the same number: 0 is "Ember Lore" here and "Ember Ward" there.
        for (u32 attribute = 0; attribute < ATTRIBUTES; ++attribute)
            add(ConstAttribGetNameText(attribute), [&](u32 l) { return Name(attribute, s_attributeHeads, l); });
        for (u32 title = 0; title < TITLES; ++title)
            add(ConstTitleGet(title)->text, [&](u32 l) { return Name(title, s_titleHeads, l); });
        // The labels come from their own table of ids, not from a constant table. As they are
        // added after the names, a label would replace a generated name that had the same id.
        for (const Label& label : s_labels)
            add(label.id, [&](u32 l) { return LabelText(label, l); });
        // Starts at 1 because s_chapters has no row for chapter 0, so chapter 1 reads row 0. That
        // array takes its length from CHAPTERS: if the constant grows without a new row, the row
        // left out holds null pointers, and building a string from one here is undefined.
        for (u32 chapter = 1; chapter < CHAPTERS; ++chapter)
            add(ConstChapterGet(chapter), [&](u32 l) { return std::u16string(s_chapters[chapter - 1][l]); });
        return out;
    }();
    // Hands out a reference to the one shared map, so repeated lookups copy nothing. The strings
    // in it stay where they are, and the pointers that CbSkillTextWord gives out depend on that.
    return names;
}

}  // namespace

// Returns the text for an id, or null when the language is out of range or the id is in neither
// table. The text belongs to this code: callers must not free it, and it stays valid until the
// program's static objects are destroyed.
const char16_t* CbSkillTextWord(u32 language, u32 textId) {
    // Has to come before both lookups, because each of them uses the language as an array index
    // without a check of its own.
    if (language >= LANGUAGES)
        return nullptr;
    // Fixed texts take precedence, so a row here hides a generated text with the same id. A hit
    // also returns before Names is called, which means that looking up fixed texts alone never
    // builds the map or touches the constant tables.
    for (const Fixed& f : s_fixed)
        if (f.id == textId)
            return f.words[language];
    const auto& names = Names();
    // Uses find because the map is constant and an unknown id must not create an entry; operator[]
    // would do just that and answer with an empty string instead of reporting the miss.
    const auto it = names.find(textId);
    // The pointer leads into a string held by the static map, not into a temporary, so it outlives
    // this call.
    return it == names.end() ? nullptr : it->second[language].c_str();
}
