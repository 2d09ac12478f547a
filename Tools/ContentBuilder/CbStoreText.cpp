/*
 * Answers lookups of the store's wording by language and text id. The first lookup with a language
 * in range gathers the fixed texts, and the texts composed for each product that has a record,
 * into one map a language, for all six languages at once; later lookups read those maps. A
 * product's name is put together from word lists by its number, its description is that name
 * between two fixed phrases, and the ids for both come from the product's record. The pointers
 * handed out lead into the maps, which are not changed once built, so a caller must not free them.
 */
#include "Tools/ContentBuilder/CbStoreText.h"

#include <array>
#include <iterator>
#include <map>
#include <string>

#include "Kx/Const/ConstStore.h"

namespace {

// The language number indexes Words, PRODUCT_WORDS and the built maps alike, so their order must
// stay the same. A seventh language needs a text in each row of STORE_TEXTS and a row in
// PRODUCT_WORDS: a text left out compiles as a null pointer, which a std::u16string must not be
// given.
constexpr u32 LANGUAGES = 6;  // EN, KO, FR, DE, IT, ES
using Words = std::array<const char16_t*, LANGUAGES>;

struct StoreText {
    // Key of the row in each language's map. Rows are stored by assignment, so if an id were
    // listed twice the lower row would replace the upper one.
    u32 id;
    // Marks such as %str1% are stored as they stand; nothing in this code fills them in.
    Words words;
};

// The window's own texts: the page buttons and the logo, the navigation bar and its cart list,
// the category names (tabs, list captions and start page rows), the details pane, the prices by
// currency, the start page, the skill list and the boxes.
const StoreText STORE_TEXTS[] = {
    {33141, {u"Thornvale Store", u"손베일 상점", u"Boutique de Thornvale", u"Thornvale-Shop", u"Negozio di Thornvale",
             u"Tienda de Thornvale"}},
    {37736, {u"Checkout", u"결제", u"Paiement", u"Zur Kasse", u"Cassa", u"Pagar"}},
    {40542, {u"Prices include any taxes that apply. Items bought are added to your account.",
             u"가격에는 해당 세금이 포함되어 있습니다. 구매한 항목은 계정에 추가됩니다.",
             u"Les prix incluent les taxes applicables. Les articles achetés sont ajoutés à votre compte.",
             u"Die Preise enthalten alle anfallenden Steuern. Gekaufte Artikel werden Ihrem Account hinzugefügt.",
             u"I prezzi includono le tasse applicabili. Gli articoli acquistati vengono aggiunti al tuo account.",
             u"Los precios incluyen los impuestos aplicables. Los artículos comprados se añaden a tu cuenta."}},
    {38536, {u"Checkout", u"결제", u"Paiement", u"Zur Kasse", u"Cassa", u"Pagar"}},
    {32947, {u"Cart", u"장바구니", u"Panier", u"Warenkorb", u"Carrello", u"Carrito"}},
    {38551, {u"Leave Store", u"상점 나가기", u"Quitter la boutique", u"Shop verlassen", u"Esci dal negozio",
             u"Salir de la tienda"}},
    {40, {u"Close", u"닫기", u"Fermer", u"Schließen", u"Chiudi", u"Cerrar"}},
    {40824, {u"Remove", u"삭제", u"Retirer", u"Entfernen", u"Rimuovi", u"Quitar"}},
    {34888, {u"Quantity:", u"수량:", u"Quantité :", u"Menge:", u"Quantità:", u"Cantidad:"}},
    {32948, {u"Add to Cart", u"장바구니에 담기", u"Ajouter au panier", u"In den Warenkorb", u"Aggiungi al carrello",
             u"Añadir al carrito"}},
    {71948, {u"Buy by Phone", u"휴대폰으로 구매", u"Acheter par téléphone", u"Per Telefon kaufen",
             u"Acquista via telefono", u"Comprar por teléfono"}},
    {54218, {u"Show Skills", u"스킬 보기", u"Voir les compétences", u"Fertigkeiten zeigen", u"Mostra abilità",
             u"Ver habilidades"}},
    {54242, {u"This item is not available to your account.", u"이 항목은 계정에서 구매할 수 없습니다.",
             u"Cet article n'est pas disponible pour votre compte.", u"Dieser Artikel ist für Ihren Account nicht erhältlich.",
             u"Questo articolo non è disponibile per il tuo account.", u"Este artículo no está disponible para tu cuenta."}},
    {78980, {u"Requires a campaign on your account.", u"계정에 캠페인이 필요합니다.",
             u"Nécessite une campagne sur votre compte.", u"Erfordert eine Kampagne auf Ihrem Account.",
             u"Richiede una campagna sul tuo account.", u"Requiere una campaña en tu cuenta."}},
    {57695, {u"Requires the first campaign on your account.", u"계정에 첫 번째 캠페인이 필요합니다.",
             u"Nécessite la première campagne sur votre compte.", u"Erfordert die erste Kampagne auf Ihrem Account.",
             u"Richiede la prima campagna sul tuo account.", u"Requiere la primera campaña en tu cuenta."}},
    {78935, {u"Requires %str1% on your account.", u"계정에 %str1%이(가) 필요합니다.",
             u"Nécessite %str1% sur votre compte.", u"Erfordert %str1% auf Ihrem Account.",
             u"Richiede %str1% sul tuo account.", u"Requiere %str1% en tu cuenta."}},
    // The prices keep their currency's sign where the currency writes it.
    {33142, {u"$%str1%", u"$%str1%", u"$%str1%", u"$%str1%", u"$%str1%", u"$%str1%"}},
    {34889, {u"%str1% €", u"%str1% €", u"%str1% €", u"%str1% €", u"%str1% €", u"%str1% €"}},
    {34891, {u"£%str1%", u"£%str1%", u"£%str1%", u"£%str1%", u"£%str1%", u"£%str1%"}},
    {78936, {u"Was %str1%, now %str2%", u"%str1% → 지금 %str2%", u"Avant %str1%, maintenant %str2%",
             u"Vorher %str1%, jetzt %str2%", u"Prima %str1%, ora %str2%", u"Antes %str1%, ahora %str2%"}},
    {73491, {u"Welcome to the Store", u"상점에 오신 것을 환영합니다", u"Bienvenue dans la boutique",
             u"Willkommen im Shop", u"Benvenuto nel negozio", u"Bienvenido a la tienda"}},
    {73492, {u"See all", u"모두 보기", u"Tout voir", u"Alle zeigen", u"Vedi tutto", u"Ver todo"}},
    {73493, {u"New this season", u"이번 시즌 신상품", u"Nouveautés de la saison", u"Neu in dieser Saison",
             u"Novità della stagione", u"Novedades de la temporada"}},
    {73494, {u"Adventures", u"모험", u"Aventures", u"Abenteuer", u"Avventure", u"Aventuras"}},
    {73495, {u"Account Upgrades", u"계정 업그레이드", u"Améliorations du compte", u"Account-Erweiterungen",
             u"Potenziamenti dell'account", u"Mejoras de cuenta"}},
    {32943, {u"Adventures", u"모험", u"Aventures", u"Abenteuer", u"Avventure", u"Aventuras"}},
    {32944, {u"Account Upgrades", u"계정 업그레이드", u"Améliorations du compte", u"Account-Erweiterungen",
             u"Potenziamenti dell'account", u"Mejoras de cuenta"}},
    {80950, {u"Learn More", u"자세히 보기", u"En savoir plus", u"Mehr erfahren", u"Scopri di più", u"Más información"}},
    {353, {u"Skills", u"스킬", u"Compétences", u"Fertigkeiten", u"Abilità", u"Habilidades"}},
    {38537, {u"Leave the store? The items in your cart will be removed.",
             u"상점을 나가시겠습니까? 장바구니의 항목이 삭제됩니다.",
             u"Quitter la boutique ? Les articles de votre panier seront retirés.",
             u"Den Shop verlassen? Die Artikel in Ihrem Warenkorb werden entfernt.",
             u"Uscire dal negozio? Gli articoli nel carrello verranno rimossi.",
             u"¿Salir de la tienda? Se quitarán los artículos de tu carrito."}},
    {41250, {u"Please wait...", u"잠시 기다려 주십시오...", u"Veuillez patienter...", u"Bitte warten...",
             u"Attendere prego...", u"Espera, por favor..."}},
    {41252, {u"Your cart is empty.", u"장바구니가 비어 있습니다.", u"Votre panier est vide.", u"Ihr Warenkorb ist leer.",
             u"Il carrello è vuoto.", u"Tu carrito está vacío."}},
    {40930, {u"The store is not offered in %str1%, so it is shown in another language.",
             u"상점은 %str1%(으)로 제공되지 않아 다른 언어로 표시됩니다.",
             u"La boutique n'est pas proposée en %str1% : elle s'affiche dans une autre langue.",
             u"Der Shop ist auf %str1% nicht verfügbar und wird in einer anderen Sprache angezeigt.",
             u"Il negozio non è disponibile in %str1%, quindi è mostrato in un'altra lingua.",
             u"La tienda no se ofrece en %str1%, así que se muestra en otro idioma."}},
};

// Product names from two word lists, the first by the index's last digit, the second by its
// tens, so that each of the 100 products has its own in every language.
struct ProductWords {
    // Picked by the last digit of the product number: 42 takes first[2], "Storm" in English. That
    // digit can be 0 to 9, so all ten must be filled.
    const char16_t* first[10];
    // Picked by the tens digit: 42 takes second[4], "Kit", and the products under 10 take
    // second[0], so that 3 is "Stone Pack".
    const char16_t* second[10];
    // Nothing else goes between the words, so it carries its own spaces or hyphen: "Storm Kit",
    // "Sturm-Ausrüstung", "Kit de Tempête".
    const char16_t* join;         // between the two words, in the language's order
    bool secondFirst;             // the kind of item before its name
    // Skill packs do not use join, so the space or hyphen stands here, on the side that meets the
    // name: " Skill Pack", but "Pack de compétences ".
    const char16_t* skillPack;    // with the first word: a skill pack
    // Must agree with the side on which skillPack has its space.
    bool skillPackFirst;          // the skill pack's words before the name
    const char16_t* extraSlot;    // product 19
    // Added as they stand, spaces and full stop included: product 42 reads "The Storm Kit for
    // every character of your account."
    const char16_t* describeBefore, *describeAfter;  // around the name: the description
};
const ProductWords PRODUCT_WORDS[LANGUAGES] = {
    {{u"Ember", u"Frost", u"Storm", u"Stone", u"Shadow", u"Dawn", u"Iron", u"Tide", u"Thorn", u"Vale"},
     {u"Pack", u"Bundle", u"Set", u"Chest", u"Kit", u"Cache", u"Trove", u"Crate", u"Satchel", u"Collection"},
     u" ", false, u" Skill Pack", false, u"Extra Character Slot", u"The ", u" for every character of your account."},
    {{u"불씨", u"서리", u"폭풍", u"바위", u"그림자", u"새벽", u"강철", u"물결", u"가시", u"골짜기"},
     {u"꾸러미", u"묶음", u"세트", u"상자", u"도구함", u"비축품", u"보물", u"궤짝", u"가방", u"모음집"},
     u" ", false, u" 스킬 팩", false, u"캐릭터 슬롯 추가", u"계정의 모든 캐릭터가 쓸 수 있는 ", u"입니다."},
    {{u"Braise", u"Givre", u"Tempête", u"Pierre", u"Ténèbres", u"Lumière", u"Fer", u"Marée", u"Ronce", u"Vallon"},
     {u"Pack", u"Lot", u"Ensemble", u"Coffre", u"Kit", u"Réserve", u"Trésor", u"Caisse", u"Sacoche", u"Collection"},
     u" de ", true, u"Pack de compétences ", true, u"Emplacement de personnage supplémentaire", u"",
     u" : pour chaque personnage de votre compte."},
    {{u"Glut", u"Frost", u"Sturm", u"Stein", u"Schatten", u"Morgen", u"Eisen", u"Flut", u"Dorn", u"Tal"},
     {u"Paket", u"Bündel", u"Set", u"Truhe", u"Ausrüstung", u"Vorrat", u"Schatz", u"Kiste", u"Tasche", u"Sammlung"},
     u"-", false, u"-Fertigkeitenpaket", false, u"Zusätzlicher Charakterplatz", u"",
     u" – für jeden Charakter Ihres Accounts."},
    {{u"Brace", u"Gelo", u"Tempesta", u"Pietra", u"Ombra", u"Alba", u"Ferro", u"Marea", u"Spina", u"Valle"},
     {u"Pacchetto", u"Lotto", u"Set", u"Forziere", u"Kit", u"Scorta", u"Tesoro", u"Cassa", u"Borsa", u"Collezione"},
     u" di ", true, u"Pacchetto abilità ", true, u"Slot personaggio aggiuntivo", u"",
     u": per ogni personaggio del tuo account."},
    {{u"Brasa", u"Escarcha", u"Tormenta", u"Piedra", u"Sombra", u"Alba", u"Hierro", u"Marea", u"Espina", u"Valle"},
     {u"Paquete", u"Lote", u"Conjunto", u"Cofre", u"Equipo", u"Reserva", u"Tesoro", u"Caja", u"Morral", u"Colección"},
     u" de ", true, u"Paquete de habilidades ", true, u"Espacio de personaje adicional", u"",
     u": para cada personaje de tu cuenta."},
};

// Works from the number alone and tests the special cases before the two-word names. Product 28
// takes "Thorn" for its last digit and, being in a skill pack range, becomes "Thorn Skill Pack";
// 42 becomes "Storm Kit".
std::u16string ProductName(const ProductWords& w, u32 product) {
    // Has to come first: the word lists would name product 19 "Vale Bundle".
    if (product == 19)
        return w.extraSlot;
    // Made a string rather than left a pointer, because + cannot join two character pointers.
    const std::u16string first = w.first[product % 10];
    // Both ranges include their ends: 26 is still "Iron Set" and 54 is "Shadow Cache".
    if ((product >= 27 && product <= 29) || (product >= 49 && product <= 53))
        return w.skillPackFirst ? w.skillPack + first : first + w.skillPack;
    // The second % 10 keeps the index within the ten words for numbers from 100 up: 142 / 10 is
    // 14, and 14 % 10 is 4.
    const std::u16string second = w.second[product / 10 % 10];
    return w.secondFirst ? second + w.join + first : first + w.join + second;
}

// The language must be below LANGUAGES, since it indexes the array unchecked; CbStoreTextWord
// turns others away first.
const std::map<u32, std::u16string>& Table(u32 language) {
    // C++ runs the initializer of a local static once, on the first call, and makes other threads
    // that arrive meanwhile wait for it.
    static const std::array<std::map<u32, std::u16string>, LANGUAGES> s_tables = [] {
        std::array<std::map<u32, std::u16string>, LANGUAGES> tables;
        // This language is the lambda's own and hides the parameter, so the first call fills all
        // the maps and not just the one asked for.
        for (u32 language = 0; language < LANGUAGES; ++language) {
            std::map<u32, std::u16string>& t = tables[language];
            // The fixed texts go in first, so that a product whose record names one of their ids
            // cannot replace them below.
            for (const StoreText& s : STORE_TEXTS)
                t[s.id] = s.words[language];
            const ProductWords& words = PRODUCT_WORDS[language];
            for (u32 p = 0; p < STORE_PRODUCTS; ++p) {
                const ConstStoreProduct* record = ConstStoreGet(p);
                // The text ids are in the record, so a number without one has nothing to file its
                // name under.
                if (!record)
                    continue;
                const std::u16string name = ProductName(words, p);
                // An id already in the map keeps its text. Where a record uses one id for both the
                // tile's name and the name, the second emplace changes nothing.
                t.emplace(record->data[CONST_STORE_WORD_TILE_NAME], name);
                t.emplace(record->data[CONST_STORE_WORD_NAME], name);
                t.emplace(record->data[CONST_STORE_WORD_DESCRIPTION], words.describeBefore + name + words.describeAfter);
            }
            // Must follow the product loop, as a record that names this id would put it back. A
            // lookup then finds nothing and returns null.
            t.erase(100298);  // the empty text stays empty
        }
        return tables;
    }();
    return s_tables[language];
}

}  // namespace

// Null means that the store has no wording for the id, and CbStringFileText then goes on to its
// next source.
const char16_t* CbStoreTextWord(u32 language, u32 textId) {
    if (language >= LANGUAGES)
        return nullptr;
    const auto& table = Table(language);
    const auto it = table.find(textId);
    return it == table.end() ? nullptr : it->second.c_str();
}
