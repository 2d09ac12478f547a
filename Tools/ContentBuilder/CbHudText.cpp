/*
 * Looks up a status HUD text by language and id in one constant table and returns it with its
 * %num1% and %str1% marks still unfilled. The table is fixed at compile time and the lookup keeps
 * no state, so calls may come in any order. A miss gives null.
 */
#include "Tools/ContentBuilder/CbHudText.h"

namespace {

// One row per text id. The position in text is the language number, so the order of the six
// strings must not change; a row given fewer strings would hold null for the rest.
struct HudText {
    u32 id;
    const char16_t* text[6];  // English, Korean, French, German, Italian, Spanish
};

// The profession lines leave the level last: a line without a level ends in a space.
constexpr HudText HUD_TEXTS[] = {
    {821, {u"Level %num1%", u"레벨 %num1%", u"Niveau %num1%", u"Stufe %num1%", u"Livello %num1%", u"Nivel %num1%"}},
    {822, {u"Attribute points to spend", u"사용할 능력치 포인트", u"Points d'attribut à dépenser",
           u"Attributpunkte zu vergeben", u"Punti attributo da spendere", u"Puntos de atributo por gastar"}},
    {762, {u"Drop bundle", u"꾸러미 내려놓기", u"Lâcher le paquet", u"Bündel ablegen", u"Lascia il fardello",
           u"Soltar fardo"}},
    {55319, {u"x%num1%", u"x%num1%", u"x%num1%", u"x%num1%", u"x%num1%", u"x%num1%"}},
    {59834, {u"Party leader: %str1%", u"파티 리더: %str1%", u"Chef du groupe : %str1%", u"Gruppenanführer: %str1%",
             u"Capo del gruppo: %str1%", u"Líder del grupo: %str1%"}},
    {1210, {u"Ready", u"준비", u"Prêt", u"Bereit", u"Pronto", u"Listo"}},
    {63139, {u"Leave", u"나가기", u"Quitter", u"Verlassen", u"Esci", u"Salir"}},
    {826, {u"%str1%/%str2% %num1%", u"%str1%/%str2% %num1%", u"%str1%/%str2% %num1%", u"%str1%/%str2% %num1%",
           u"%str1%/%str2% %num1%", u"%str1%/%str2% %num1%"}},
    {825, {u"%str1% %num1%", u"%str1% %num1%", u"%str1% %num1%", u"%str1% %num1%", u"%str1% %num1%",
           u"%str1% %num1%"}},
    {705, {u"Level %num1%", u"레벨 %num1%", u"Niveau %num1%", u"Stufe %num1%", u"Livello %num1%", u"Nivel %num1%"}},
};

}  // namespace

const char16_t* CbHudTextWord(u32 language, u32 textId) {
    // Must come before the scan, since text has only indices 0 to 5. Language 3 with id 762 gives
    // "Bündel ablegen".
    if (language >= 6)
        return nullptr;
    // The first row with the id wins, so a second row with the same id would never be reached.
    for (const HudText& t : HUD_TEXTS)
        if (t.id == textId)
            return t.text[language];
    return nullptr;
}
