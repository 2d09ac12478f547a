/*
 * Answers a text id and a language number with a fixed UTF-16 string from one constant table
 * compiled into the program. Each row joins an id to its six wordings, and a wording's place in
 * the row is its language number, so a lookup checks the language, walks down the rows to the id
 * and takes one element of the row. Nothing is set up or changed at run time, so calls may come in
 * any order. Several ids carry the same words, as 964 and 1049 both say "Buy": the id alone
 * decides which row is read, so rewording one leaves the other as it was.
 */
#include "Tools/ContentBuilder/CbVendorText.h"

namespace {

// A row of the table, filled by position: the id first, then the wordings in their own braces. The
// members must keep this order, or the rows below no longer fit them. For a further language,
// raise CB_VENDOR_TEXT_LANGUAGES and append its wording at the end of every row, so that the
// present numbers 0 to 5 keep their meaning. The compiler refuses a row with too many wordings but
// accepts one with too few.
struct VendorText {
    // The key of the lookup. Ids must be unique, because the first row with an id wins and a
    // second one would never be reached. They need not be sorted: 58765 stands before 964, and
    // 36206 between 1056 and 1071. They need more than 16 bits, since 99907 is above 65535.
    u32 id;
    // Indexed directly by the language number, so the order of the wordings is a rule: one put in
    // the wrong place is shown to speakers of another language without any error. A row with fewer
    // than six leaves null in the last places, and the lookup then returns null for those
    // languages although the id exists. Marks such as %str1% and %num1% stand unreplaced in the
    // strings, and a row that has one has it in all six wordings; keep its spelling when
    // rewording, wherever the sentence puts it.
    const char16_t* text[CB_VENDOR_TEXT_LANGUAGES];  // EN, KO, FR, DE, IT, ES
};

// The tabs by service, then the pages' own texts, then the texts of refused transactions by
// error code. The quantity text also counts lots on the trader's rows; the empty group's header
// takes the bag's name.
constexpr VendorText VENDOR_TEXTS[] = {
    {58765, {u"Account Name", u"계정 이름", u"Nom du compte", u"Kontoname", u"Nome dell'account", u"Nombre de cuenta"}},
    {964, {u"Buy", u"구매", u"Acheter", u"Kaufen", u"Compra", u"Comprar"}},
    {968, {u"Collect", u"수집", u"Collecter", u"Sammeln", u"Raccogli", u"Recolectar"}},
    {972, {u"Craft", u"제작", u"Fabriquer", u"Herstellen", u"Crea", u"Fabricar"}},
    {977, {u"Customize", u"맞춤 설정", u"Personnaliser", u"Anpassen", u"Personalizza", u"Personalizar"}},
    {980, {u"Guild Services", u"길드 서비스", u"Services de guilde", u"Gildendienste", u"Servizi di gilda", u"Servicios de clan"}},
    {1008, {u"Faction", u"세력", u"Faction", u"Fraktion", u"Fazione", u"Facción"}},
    {1023, {u"Register Guild", u"길드 등록", u"Fonder une guilde", u"Gilde gründen", u"Registra gilda", u"Registrar clan"}},
    {1036, {u"Guild Cape", u"길드 망토", u"Cape de guilde", u"Gildenumhang", u"Mantello di gilda", u"Capa de clan"}},
    {1038, {u"Learn Skills", u"기술 배우기", u"Apprendre des compétences", u"Fertigkeiten lernen", u"Impara abilità", u"Aprender habilidades"}},
    {1045, {u"Sell", u"판매", u"Vendre", u"Verkaufen", u"Vendi", u"Vender"}},
    {1049, {u"Buy", u"구매", u"Acheter", u"Kaufen", u"Compra", u"Comprar"}},
    {1056, {u"Sell", u"판매", u"Vendre", u"Verkaufen", u"Vendi", u"Vender"}},
    {36206, {u"Heroes", u"영웅", u"Héros", u"Helden", u"Eroi", u"Héroes"}},
    {1071, {u"Unlock Items", u"아이템 해제", u"Débloquer des objets", u"Gegenstände freischalten", u"Sblocca oggetti", u"Desbloquear objetos"}},
    {1077, {u"Unlock Skills", u"기술 해제", u"Débloquer des compétences", u"Fertigkeiten freischalten", u"Sblocca abilità", u"Desbloquear habilidades"}},
    {965, {u"Choose an item to buy.", u"구매할 아이템을 고르십시오.", u"Choisissez un objet à acheter.", u"Wählt einen Gegenstand zum Kaufen.",
           u"Scegli un oggetto da comprare.", u"Elige un objeto para comprar."}},
    {967, {u"Exit", u"나가기", u"Quitter", u"Verlassen", u"Esci", u"Salir"}},
    {1041, {u"%str1% (empty)", u"%str1% (비어 있음)", u"%str1% (vide)", u"%str1% (leer)", u"%str1% (vuoto)", u"%str1% (vacío)"}},
    {1042, {u"Equipped Items", u"장착한 아이템", u"Objets équipés", u"Angelegte Gegenstände", u"Oggetti equipaggiati", u"Objetos equipados"}},
    {1043, {u"Gold:", u"금화:", u"Or :", u"Gold:", u"Oro:", u"Oro:"}},
    {1044, {u"Quantity: %num1%", u"수량: %num1%", u"Quantité : %num1%", u"Menge: %num1%", u"Quantità: %num1%", u"Cantidad: %num1%"}},
    {1046, {u"Choose an item of yours to sell.", u"판매할 자신의 아이템을 고르십시오.", u"Choisissez un de vos objets à vendre.",
            u"Wählt einen Eurer Gegenstände zum Verkaufen.", u"Scegli un tuo oggetto da vendere.", u"Elige uno de tus objetos para vender."}},
    {1050, {u"Request Quote", u"시세 요청", u"Demander un prix", u"Preis anfragen", u"Chiedi un prezzo", u"Pedir precio"}},
    {1051, {u"Prices change with supply and demand: choose an item and ask for a quote.",
            u"가격은 수요와 공급에 따라 변합니다. 아이템을 고르고 시세를 요청하십시오.",
            u"Les prix suivent l'offre et la demande : choisissez un objet et demandez son prix.",
            u"Die Preise folgen Angebot und Nachfrage: Wählt einen Gegenstand und fragt nach dem Preis.",
            u"I prezzi seguono la domanda e l'offerta: scegli un oggetto e chiedi il prezzo.",
            u"Los precios siguen la oferta y la demanda: elige un objeto y pide su precio."}},
    {99907, {u"Choose a scroll and ask for a quote.", u"두루마리를 고르고 시세를 요청하십시오.", u"Choisissez un parchemin et demandez son prix.",
             u"Wählt eine Schriftrolle und fragt nach dem Preis.", u"Scegli una pergamena e chiedi il prezzo.",
             u"Elige un pergamino y pide su precio."}},
    {1052, {u"Ask for a quote to see what this lot costs now.", u"이 묶음의 현재 가격을 보려면 시세를 요청하십시오.",
            u"Demandez un prix pour savoir ce que coûte ce lot maintenant.", u"Fragt nach dem Preis, um zu sehen, was dieses Los jetzt kostet.",
            u"Chiedi un prezzo per sapere quanto costa ora questo lotto.", u"Pide un precio para saber cuánto cuesta ahora este lote."}},
    {1053, {u"Last price:", u"최근 가격:", u"Dernier prix :", u"Letzter Preis:", u"Ultimo prezzo:", u"Último precio:"}},
    {1054, {u"Unknown", u"알 수 없음", u"Inconnu", u"Unbekannt", u"Sconosciuto", u"Desconocido"}},
    {1057, {u"Request Quote", u"시세 요청", u"Demander un prix", u"Preis anfragen", u"Chiedi un prezzo", u"Pedir precio"}},
    {1058, {u"Choose an item of yours that this trader buys.", u"이 상인이 사들이는 자신의 아이템을 고르십시오.",
            u"Choisissez un de vos objets que ce marchand achète.", u"Wählt einen Eurer Gegenstände, den dieser Händler kauft.",
            u"Scegli un tuo oggetto che questo mercante compra.", u"Elige uno de tus objetos que este comerciante compre."}},
    {1059, {u"Ask for a quote to see what this lot fetches now.", u"이 묶음을 지금 얼마에 팔 수 있는지 보려면 시세를 요청하십시오.",
            u"Demandez un prix pour savoir ce que rapporte ce lot maintenant.", u"Fragt nach dem Preis, um zu sehen, was dieses Los jetzt einbringt.",
            u"Chiedi un prezzo per sapere quanto frutta ora questo lotto.", u"Pide un precio para saber cuánto se obtiene ahora por este lote."}},
    {1062, {u"Last price:", u"최근 가격:", u"Dernier prix :", u"Letzter Preis:", u"Ultimo prezzo:", u"Último precio:"}},
    {1063, {u"Unknown", u"알 수 없음", u"Inconnu", u"Unbekannt", u"Sconosciuto", u"Desconocido"}},
    {36303, {u"Do you really want to sell %str1%?", u"정말 %str1%을(를) 판매하시겠습니까?", u"Voulez-vous vraiment vendre %str1% ?",
             u"Wollt Ihr %str1% wirklich verkaufen?", u"Vuoi davvero vendere %str1%?", u"¿De verdad quieres vender %str1%?"}},
    {58771, {u"That name is not available.", u"그 이름은 사용할 수 없습니다.", u"Ce nom n'est pas disponible.", u"Dieser Name ist nicht verfügbar.",
             u"Quel nome non è disponibile.", u"Ese nombre no está disponible."}},
    {58770, {u"That name cannot be used.", u"그 이름은 쓸 수 없습니다.", u"Ce nom ne peut pas être utilisé.", u"Dieser Name kann nicht verwendet werden.",
             u"Quel nome non si può usare.", u"Ese nombre no se puede usar."}},
    {1033, {u"That guild name is already taken.", u"그 길드 이름은 이미 사용 중입니다.", u"Ce nom de guilde est déjà pris.",
            u"Dieser Gildenname ist bereits vergeben.", u"Quel nome di gilda è già in uso.", u"Ese nombre de clan ya está en uso."}},
    {1083, {u"You do not have enough gold.", u"금화가 부족합니다.", u"Vous n'avez pas assez d'or.", u"Ihr habt nicht genug Gold.",
            u"Non hai abbastanza oro.", u"No tienes suficiente oro."}},
    {1084, {u"The transaction failed.", u"거래에 실패했습니다.", u"La transaction a échoué.", u"Der Handel ist fehlgeschlagen.",
            u"La transazione non è riuscita.", u"La transacción ha fallado."}},
    {1085, {u"Your inventory is full.", u"소지품이 가득 찼습니다.", u"Votre inventaire est plein.", u"Euer Inventar ist voll.",
            u"L'inventario è pieno.", u"Tu inventario está lleno."}},
    {1086, {u"You cannot carry any more gold.", u"금화를 더 가질 수 없습니다.", u"Vous ne pouvez pas porter plus d'or.",
            u"Ihr könnt nicht mehr Gold tragen.", u"Non puoi portare altro oro.", u"No puedes llevar más oro."}},
    {1087, {u"That item is not for sale.", u"그 아이템은 판매하지 않습니다.", u"Cet objet n'est pas à vendre.", u"Dieser Gegenstand steht nicht zum Verkauf.",
            u"Quell'oggetto non è in vendita.", u"Ese objeto no está a la venta."}},
    {1088, {u"You do not have the items needed.", u"필요한 아이템이 없습니다.", u"Vous n'avez pas les objets nécessaires.",
            u"Ihr habt die nötigen Gegenstände nicht.", u"Non hai gli oggetti necessari.", u"No tienes los objetos necesarios."}},
    {1089, {u"That item cannot be sold.", u"그 아이템은 판매할 수 없습니다.", u"Cet objet ne peut pas être vendu.",
            u"Dieser Gegenstand kann nicht verkauft werden.", u"Quell'oggetto non si può vendere.", u"Ese objeto no se puede vender."}},
    {1055, {u"The trader has no more of that item.", u"상인에게 그 아이템이 더 없습니다.", u"Le marchand n'a plus cet objet.",
            u"Der Händler hat nichts mehr von diesem Gegenstand.", u"Il mercante non ha più quell'oggetto.",
            u"El comerciante ya no tiene ese objeto."}},
    {1064, {u"The trader does not buy that item.", u"상인은 그 아이템을 사들이지 않습니다.", u"Le marchand n'achète pas cet objet.",
            u"Der Händler kauft diesen Gegenstand nicht.", u"Il mercante non compra quell'oggetto.", u"El comerciante no compra ese objeto."}},
    {1035, {u"Your guild cannot have that.", u"길드가 그것을 가질 수 없습니다.", u"Votre guilde ne peut pas avoir cela.", u"Eure Gilde kann das nicht haben.",
            u"La tua gilda non può averlo.", u"Tu clan no puede tener eso."}},
    {1034, {u"Only the guild leader can do that.", u"길드장만 할 수 있습니다.", u"Seul le chef de guilde peut faire cela.",
            u"Nur der Gildenanführer kann das tun.", u"Solo il capo della gilda può farlo.", u"Solo el líder del clan puede hacer eso."}},
    {1091, {u"You already have that.", u"이미 가지고 있습니다.", u"Vous l'avez déjà.", u"Das habt Ihr bereits.", u"Lo hai già.", u"Ya lo tienes."}},
    {1090, {u"You are not allowed to do that.", u"그렇게 할 수 없습니다.", u"Vous n'avez pas le droit de faire cela.", u"Das dürft Ihr nicht tun.",
            u"Non ti è permesso farlo.", u"No tienes permiso para hacer eso."}},
    {1092, {u"That is not available right now.", u"지금은 이용할 수 없습니다.", u"Ce n'est pas disponible pour le moment.",
            u"Das ist gerade nicht verfügbar.", u"Non è disponibile in questo momento.", u"Eso no está disponible ahora."}},
    {1093, {u"Please try again later.", u"나중에 다시 시도하십시오.", u"Veuillez réessayer plus tard.", u"Bitte versucht es später noch einmal.",
            u"Riprova più tardi.", u"Inténtalo de nuevo más tarde."}},
};

}  // namespace

// Returns a pointer to the literal itself, not a copy. It stays valid for the whole run, ends in a
// zero unit and must be neither changed nor freed. For example, language 3 and id 967 pass the
// language check, the walk stops at the row of 967, and element 3 of that row gives "Verlassen";
// language 0 with the same id gives "Exit". Marks are handed over as they stand, so language 0 and
// id 1044 give "Quantity: %num1%", with the number still to be put in.
const char16_t* CbVendorTextWord(u32 language, u32 textId) {
    // The numbers 0 to 5 are valid, so 6 is already one past the end of a row and must stop here,
    // before it is used as an index. The number is unsigned, so a negative value converted on the
    // way in arrives as a very large one and is turned away by the same test.
    if (language >= CB_VENDOR_TEXT_LANGUAGES)
        return nullptr;
    // A plain walk from the top, because the rows are grouped by use and not ordered by id; a
    // binary search would miss rows unless the table were sorted first. With some fifty rows the
    // walk is short. The reference avoids copying an id and six pointers for each row passed.
    for (const VendorText& t : VENDOR_TEXTS)
        if (t.id == textId)
            return t.text[language];
    // Reached when no row has the id, as for 966, which lies between two ids of the table. The
    // caller gets the same null as for a bad language and must test for it before reading the
    // text.
    return nullptr;
}

