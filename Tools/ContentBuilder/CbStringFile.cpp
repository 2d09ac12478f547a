/*
 * Turns the wording of the game's texts into string files and writes them to an archive, one file
 * for each language and block of ids. For each id of a block a callback is asked for the text; the
 * default one searches the table here and then other sources in turn. The text becomes a record, a
 * header followed by the characters, which are bit-packed where that is shorter and enciphered
 * where the id is secure. Records stand in the order of their ids, and an id without a text still
 * gets one, so that a record's place tells its id.
 */
#include "Tools/ContentBuilder/CbStringFile.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/TextContext.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Party/PartyTextTable.h"
#include "Tools/ContentBuilder/CbConstText.h"
#include "Tools/ContentBuilder/CbItemText.h"
#include "Tools/ContentBuilder/CbCreditsText.h"
#include "Tools/ContentBuilder/CbBookText.h"
#include "Tools/ContentBuilder/CbFeatText.h"
#include "Tools/ContentBuilder/CbHudText.h"
#include "Tools/ContentBuilder/CbQuestText.h"
#include "Tools/ContentBuilder/CbSkillText.h"
#include "Tools/ContentBuilder/CbPartyText.h"
#include "Tools/ContentBuilder/CbStoreText.h"
#include "Tools/ContentBuilder/CbVendorText.h"
#include "Tools/ContentBuilder/CbSocialText.h"

namespace {

// One row of the table below. The rows are grouped by the window that shows them and not sorted by
// id, so the lookup has to compare them one after another; a binary search would need the table
// sorted first.
struct Wording {
    // Nothing checks that ids differ. If one is listed twice, the lookup returns the upper row and
    // the lower one is never read, so look for the id in the table before adding a row.
    u32 id;
    // Indexed by the language number, in this order. A row with fewer than six texts still
    // compiles and leaves null in the rest; the lookup would return that null without asking the
    // other sources, and the record would come out with no characters. Marks such as %str1% and
    // the bracketed tags are packed like any other characters: nothing in this code expands them.
    const char16_t* text[6];  // EN, KO, FR, DE, IT, ES
};

// Our wording. Tags: [s] plural endings, [an] [un] [der]... articles, [m] [f] [n] genders,
// [f:"..."] female forms, particles after Korean words.
const Wording s_wording[] = {
    {1, {u"", u"", u"", u"", u"", u""}},  // the empty text: blank lines, labels and captions
    {12, {u"%num1% gold coin[s]", u"금화 %num1%개", u"%num1% pièce[s] d'or", u"%num1% Goldmünze[n]",
         u"%num1% moneta[e] d'oro", u"%num1% moneda[s] de oro"}},
    // What a window shows where it has no name or label of its own to show (an agent gone, a
    // type without a label, a build without professions).
    {3, {u"Unknown", u"알 수 없음", u"Inconnu", u"Unbekannt", u"Sconosciuto", u"Desconocido"}},
    // A number as it stands: every count the interface shows goes through this text.
    {4, {u"%num1%", u"%num1%", u"%num1%", u"%num1%", u"%num1%", u"%num1%"}},
    {905, {u"%str1% and %str2%", u"%str1%[과와] %str2%", u"%str1% et %str2%", u"%str1% und %str2%", u"%str1% e %str2%",
           u"%str1% y %str2%"}},
    // A negative number, by its magnitude (a stat line below zero, an upkeep).
    {5, {u"-%num1%", u"-%num1%", u"-%num1%", u"-%num1%", u"-%num1%", u"-%num1%"}},
    // The gender markers a text appends after a name to make the words that follow agree with it
    // (10 female, 11 male): they write nothing themselves.
    {10, {u"[unkuzav]", u"[unkuzav]", u"[unkuzav]", u"[unkuzav]", u"[unkuzav]", u"[unkuzav]"}},
    {11, {u"[erosdane]", u"[erosdane]", u"[erosdane]", u"[erosdane]", u"[erosdane]", u"[erosdane]"}},
    {906, {u"You found [an] %str1%.", u"%str1%[을를] 찾았습니다.", u"Vous avez trouvé [un] %str1%.",
          u"Du hast [einen] %str1% gefunden.", u"Hai trovato [un] %str1%.", u"Has encontrado [un] %str1%."}},
    {907, {u"[the] %str1% is here.", u"%str1%[이가] 여기 있습니다.", u"[le] %str1% est ici.", u"[der] %str1% ist hier.",
          u"[il] %str1% è qui.", u"[el] %str1% está aquí."}},
    {20, {u"apple", u"사과", u"[f]pomme", u"[m]Apfel", u"[f]mela", u"[f]manzana"}},
    {21, {u"pear", u"배", u"[f]poire", u"[f]Birne", u"[f]pera", u"[f]pera"}},
    {22, {u"sword", u"검", u"[f]épée", u"[n]Schwert", u"[f]spada", u"[f]espada"}},
    {900, {u"Secret of the vault", u"금고의 비밀", u"Secret du coffre", u"Geheimnis des Tresors", u"Segreto del caveau",
           u"Secreto de la bóveda"}},
    {901, {u"Key of %str1%", u"%str1%의 열쇠", u"Clé de %str1%", u"Schlüssel von %str1%", u"Chiave di %str1%",
           u"Llave de %str1%"}},
    {902, {u"The seal breaks.", u"봉인이 풀립니다.", u"Le sceau se brise.", u"Das Siegel bricht.", u"Il sigillo si spezza.",
           u"El sello se rompe."}},
    {903, {u"[u]gold", u"금", u"[u]or", u"[u]Gold", u"[u]oro", u"[u]oro"}},
    {904, {u"[p]boots", u"장화", u"[pf]bottes", u"[p]Stiefel", u"[pm]stivali", u"[pf]botas"}},
    {1501, {u"Welcome, hero[f:\"heroine\"] %str1%!", u"%str1%님, 환영합니다!", u"Bienvenue, héros[f:\"héroïne\"] %str1% !",
            u"Willkommen, Held[f:\"Heldin\"] %str1%!", u"Benvenuto[f:\"Benvenuta\"], %str1%!",
            u"¡Bienvenido[f:\"Bienvenida\"], %str1%!"}},
    {1500, {u"The gate opens.", u"문이 열립니다.", u"La porte s'ouvre.", u"Das Tor öffnet sich.", u"Il cancello si apre.",
            u"La puerta se abre."}},
    {70000, {u"Ancient words", u"고대의 말", u"Mots anciens", u"Alte Worte", u"Parole antiche", u"Palabras antiguas"}},
    // The options window and its general page.
    {1346, {u"Build %num1% (%str1%)", u"빌드 %num1% (%str1%)", u"Version %num1% (%str1%)", u"Build %num1% (%str1%)", u"Build %num1% (%str1%)", u"Compilación %num1% (%str1%)"}},
    {38697, {u"General", u"일반", u"Général", u"Allgemein", u"Generale", u"General"}},
    {38698, {u"Customize", u"사용자 설정", u"Personnaliser", u"Anpassen", u"Personalizza", u"Personalizar"}},
    {38699, {u"Keys", u"키", u"Touches", u"Tasten", u"Tasti", u"Teclas"}},
    {38700, {u"Graphics", u"그래픽", u"Graphismes", u"Grafik", u"Grafica", u"Gráficos"}},
    {38701, {u"Sound", u"사운드", u"Son", u"Sound", u"Audio", u"Sonido"}},
    {38702, {u"General options", u"일반 옵션", u"Options générales", u"Allgemeine Optionen", u"Opzioni generali", u"Opciones generales"}},
    {1377, {u"Text language", u"텍스트 언어", u"Langue du texte", u"Textsprache", u"Lingua del testo", u"Idioma del texto"}},
    {56290, {u"Voice language", u"음성 언어", u"Langue des voix", u"Sprachausgabe", u"Lingua delle voci", u"Idioma de las voces"}},
    {56291, {u"Same as text", u"텍스트와 같음", u"Comme le texte", u"Wie der Text", u"Come il testo", u"Igual que el texto"}},
    {71289, {u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)"}},
    {1378, {u"Content filter", u"내용 필터", u"Filtre de contenu", u"Inhaltsfilter", u"Filtro contenuti", u"Filtro de contenido"}},
    {1379, {u"Off", u"끄기", u"Désactivé", u"Aus", u"Disattivato", u"Desactivado"}},
    {1380, {u"Mild", u"약하게", u"Modéré", u"Mild", u"Moderato", u"Moderado"}},
    {1381, {u"Strict", u"엄격하게", u"Strict", u"Streng", u"Rigido", u"Estricto"}},
    {1382, {u"%str1% cannot be used here.", u"%str1%[은는] 여기서 사용할 수 없습니다.", u"%str1% n'est pas disponible ici.", u"%str1% ist hier nicht verfügbar.", u"%str1% non è disponibile qui.", u"%str1% no está disponible aquí."}},
    {40930, {u"%str1% is not part of your account.", u"%str1%[은는] 계정에 없습니다.", u"%str1% ne fait pas partie de votre compte.", u"%str1% gehört nicht zu Ihrem Konto.", u"%str1% non fa parte del tuo account.", u"%str1% no forma parte de tu cuenta."}},
    {78873, {u"Clock", u"시계", u"Horloge", u"Uhr", u"Orologio", u"Reloj"}},
    {78874, {u"Off", u"끄기", u"Désactivée", u"Aus", u"Disattivato", u"Desactivado"}},
    {78875, {u"12 hours", u"12시간", u"12 heures", u"12 Stunden", u"12 ore", u"12 horas"}},
    {78876, {u"24 hours", u"24시간", u"24 heures", u"24 Stunden", u"24 ore", u"24 horas"}},
    {1392, {u"Click to act on targets", u"클릭으로 대상 행동", u"Agir d'un clic sur la cible", u"Ziele per Klick nutzen", u"Agisci con un clic sul bersaglio", u"Actuar con un clic en el objetivo"}},
    {1393, {u"Click to walk", u"클릭으로 이동", u"Marcher d'un clic", u"Per Klick laufen", u"Cammina con un clic", u"Caminar con un clic"}},
    {1394, {u"Invert mouse vertically", u"마우스 상하 반전", u"Inverser la souris verticalement", u"Maus vertikal umkehren", u"Inverti il mouse in verticale", u"Invertir el ratón en vertical"}},
    {1405, {u"Highlight targets", u"대상 강조", u"Surligner les cibles", u"Ziele hervorheben", u"Evidenzia i bersagli", u"Resaltar objetivos"}},
    {1415, {u"Double-tap to run", u"두 번 눌러 달리기", u"Double appui pour courir", u"Doppeltippen zum Rennen", u"Doppio tocco per correre", u"Doble pulsación para correr"}},
    {1476, {u"Show others' name plates", u"다른 이름표 표시", u"Afficher les noms des autres", u"Namen anderer zeigen", u"Mostra i nomi altrui", u"Mostrar nombres de otros"}},
    {1478, {u"Show targets' name plates", u"대상 이름표 표시", u"Afficher les noms des cibles", u"Namen der Ziele zeigen", u"Mostra i nomi dei bersagli", u"Mostrar nombres de objetivos"}},
    {31686, {u"Floating text size", u"떠오르는 글자 크기", u"Taille du texte flottant", u"Größe schwebender Texte", u"Dimensione testo fluttuante", u"Tamaño del texto flotante"}},
    {55110, {u"No tips on skill keys", u"스킬 키 도움말 끄기", u"Pas d'info sur les touches", u"Keine Tipps zu Fertigkeitstasten", u"Nessun suggerimento sui tasti", u"Sin consejos en las teclas"}},
    {55111, {u"Escape closes no window", u"Esc로 창 닫지 않기", u"Échap ne ferme aucune fenêtre", u"Esc schließt keine Fenster", u"Esc non chiude le finestre", u"Esc no cierra ventanas"}},
    {55297, {u"No tips on effects", u"효과 도움말 끄기", u"Pas d'info sur les effets", u"Keine Tipps zu Effekten", u"Nessun suggerimento sugli effetti", u"Sin consejos en los efectos"}},
    {56289, {u"Show skill names over heads", u"머리 위 스킬 이름 표시", u"Noms des compétences au-dessus", u"Fertigkeitsnamen über Köpfen", u"Nomi delle abilità sopra le teste", u"Nombres de habilidades encima"}},
    {73529, {u"Auto-target in combat", u"전투 중 자동 대상", u"Cible auto en combat", u"Auto-Ziel im Kampf", u"Bersaglio automatico in combattimento", u"Objetivo automático en combate"}},
    {73530, {u"Auto-target out of combat", u"비전투 자동 대상", u"Cible auto hors combat", u"Auto-Ziel außerhalb des Kampfes", u"Bersaglio automatico fuori combattimento", u"Objetivo automático fuera de combate"}},
    {73953, {u"Show age ratings", u"등급 표시", u"Afficher la classification", u"Altersfreigabe zeigen", u"Mostra la classificazione", u"Mostrar la clasificación"}},
    {76863, {u"Concise skill descriptions", u"간결한 스킬 설명", u"Descriptions concises", u"Knappe Beschreibungen", u"Descrizioni concise", u"Descripciones concisas"}},
    {78225, {u"Fade distant name tags", u"먼 이름표 흐리게", u"Estomper les noms lointains", u"Ferne Namen ausblenden", u"Sfuma i nomi lontani", u"Atenuar nombres lejanos"}},
    {78871, {u"Lock the compass", u"나침반 고정", u"Verrouiller la boussole", u"Kompass sperren", u"Blocca la bussola", u"Bloquear la brújula"}},
    {100269, {u"Ignore whispers from strangers", u"친구 외 귓속말 무시", u"Ignorer les chuchotements d'inconnus", u"Flüstern Fremder ignorieren", u"Ignora i sussurri di estranei", u"Ignorar susurros de extraños"}},
    {100271, {u"Chat timestamps", u"채팅 시간 표시", u"Heure dans le chat", u"Zeitstempel im Chat", u"Orario nella chat", u"Hora en el chat"}},
    {100272, {u"Field of view", u"시야각", u"Champ de vision", u"Sichtfeld", u"Campo visivo", u"Campo de visión"}},
    {100273, {u"Camera speed", u"카메라 속도", u"Vitesse de la caméra", u"Kamerageschwindigkeit", u"Velocità della telecamera", u"Velocidad de la cámara"}},
    {100286, {u"Collapse bags", u"가방 접기", u"Replier les sacs", u"Taschen einklappen", u"Comprimi le borse", u"Contraer bolsas"}},
    {100287, {u"Show item rarity", u"아이템 등급 표시", u"Afficher la rareté", u"Seltenheit zeigen", u"Mostra la rarità", u"Mostrar la rareza"}},
    // The options window's sound page.
    {1410, {u"Sound options", u"사운드 옵션", u"Options du son", u"Soundoptionen", u"Opzioni audio", u"Opciones de sonido"}},
    {78870, {u"Master volume", u"전체 음량", u"Volume général", u"Gesamtlautstärke", u"Volume generale", u"Volumen general"}},
    {1413, {u"Music volume", u"음악 음량", u"Volume de la musique", u"Musiklautstärke", u"Volume della musica", u"Volumen de la música"}},
    {1411, {u"Ambient volume", u"배경음 음량", u"Volume de l'ambiance", u"Umgebungslautstärke", u"Volume dell'ambiente", u"Volumen del ambiente"}},
    {1412, {u"Effects volume", u"효과음 음량", u"Volume des effets", u"Effektlautstärke", u"Volume degli effetti", u"Volumen de los efectos"}},
    {38705, {u"Dialogue volume", u"대사 음량", u"Volume des dialogues", u"Dialoglautstärke", u"Volume dei dialoghi", u"Volumen de los diálogos"}},
    {38706, {u"Interface volume", u"인터페이스 음량", u"Volume de l'interface", u"Oberflächenlautstärke", u"Volume dell'interfaccia", u"Volumen de la interfaz"}},
    {50543, {u"Mute sound while the game is in the background", u"게임이 백그라운드에 있을 때 소리 끄기", u"Couper le son quand le jeu est en arrière-plan", u"Ton aus, solange das Spiel im Hintergrund ist", u"Disattiva l'audio quando il gioco è in secondo piano", u"Silenciar el sonido con el juego en segundo plano"}},
    {1414, {u"Sound quality", u"음질", u"Qualité du son", u"Klangqualität", u"Qualità audio", u"Calidad de sonido"}},
    {50541, {u"Lower quality plays fewer sounds at once and uses less processor time.", u"음질이 낮을수록 동시에 재생하는 소리가 줄고 프로세서를 덜 사용합니다.", u"Une qualité plus basse joue moins de sons à la fois et sollicite moins le processeur.", u"Eine niedrigere Qualität spielt weniger Klänge gleichzeitig und schont den Prozessor.", u"Una qualità inferiore riproduce meno suoni insieme e usa meno il processore.", u"Una calidad menor reproduce menos sonidos a la vez y usa menos el procesador."}},
    {50542, {u"Quality", u"품질", u"Qualité", u"Qualität", u"Qualità", u"Calidad"}},
    {83476, {u"Optimise for stereo", u"스테레오에 최적화", u"Optimiser pour la stéréo", u"Für Stereo optimieren", u"Ottimizza per lo stereo", u"Optimizar para estéreo"}},
    {83470, {u"Output: %str1%", u"출력: %str1%", u"Sortie : %str1%", u"Ausgabe: %str1%", u"Uscita: %str1%", u"Salida: %str1%"}},
    {83471, {u"unknown", u"알 수 없음", u"inconnue", u"unbekannt", u"sconosciuta", u"desconocida"}},
    {83472, {u"headphones", u"헤드폰", u"casque", u"Kopfhörer", u"cuffie", u"auriculares"}},
    {83473, {u"stereo speakers", u"스테레오 스피커", u"enceintes stéréo", u"Stereolautsprecher", u"altoparlanti stereo", u"altavoces estéreo"}},
    {83474, {u"four speakers", u"4채널 스피커", u"quatre enceintes", u"vier Lautsprecher", u"quattro altoparlanti", u"cuatro altavoces"}},
    {83475, {u"surround speakers", u"서라운드 스피커", u"enceintes surround", u"Surround-Lautsprecher", u"altoparlanti surround", u"altavoces envolventes"}},
    {38707, {u"Hardware 3-D sound", u"하드웨어 3D 사운드", u"Son 3D matériel", u"Hardware-3D-Sound", u"Audio 3D hardware", u"Sonido 3D por hardware"}},
    {38708, {u"Environmental effects (EAX)", u"환경 효과 (EAX)", u"Effets d'environnement (EAX)", u"Umgebungseffekte (EAX)", u"Effetti ambientali (EAX)", u"Efectos ambientales (EAX)"}},
    {41930, {u"Restore defaults", u"기본값 복원", u"Rétablir les valeurs par défaut", u"Standardwerte wiederherstellen", u"Ripristina predefiniti", u"Restablecer valores predeterminados"}},
    {481, {u"The music library could not be started.", u"음악 라이브러리를 시작할 수 없습니다.", u"La bibliothèque musicale n'a pas pu démarrer.", u"Die Musikbibliothek konnte nicht gestartet werden.", u"Impossibile avviare la libreria musicale.", u"No se pudo iniciar la biblioteca musical."}},
    {482, {u"The music library is ready.", u"음악 라이브러리가 준비되었습니다.", u"La bibliothèque musicale est prête.", u"Die Musikbibliothek ist bereit.", u"La libreria musicale è pronta.", u"La biblioteca musical está lista."}},
    {483, {u"The music library is playing.", u"음악 라이브러리가 재생 중입니다.", u"La bibliothèque musicale joue.", u"Die Musikbibliothek spielt.", u"La libreria musicale è in riproduzione.", u"La biblioteca musical está sonando."}},
    // The options window's graphics page and its advanced panel.
    {1349, {u"Graphics options", u"그래픽 옵션", u"Options graphiques", u"Grafikoptionen", u"Opzioni grafiche", u"Opciones gráficas"}},
    {1350, {u"Resolution", u"해상도", u"Résolution", u"Auflösung", u"Risoluzione", u"Resolución"}},
    {1351, {u"Windowed", u"창 모드", u"Fenêtré", u"Fenster", u"In finestra", u"En ventana"}},
    {78864, {u"Windowed, borderless", u"테두리 없는 창", u"Fenêtré sans bordure", u"Fenster ohne Rahmen", u"Finestra senza bordi", u"Ventana sin bordes"}},
    {100267, {u"Windowed, full screen", u"전체 화면 창", u"Fenêtré plein écran", u"Vollbildfenster", u"Finestra a schermo intero", u"Ventana a pantalla completa"}},
    {1352, {u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%"}},
    {1353, {u"Refresh rate", u"재생 빈도", u"Fréquence", u"Bildwiederholrate", u"Frequenza", u"Frecuencia"}},
    {1354, {u"%num1% Hz", u"%num1% Hz", u"%num1% Hz", u"%num1% Hz", u"%num1% Hz", u"%num1% Hz"}},
    {1355, {u"Default", u"기본값", u"Par défaut", u"Standard", u"Predefinita", u"Predeterminada"}},
    {1356, {u"The display settings could not be used. The previous settings were restored.", u"디스플레이 설정을 사용할 수 없어 이전 설정으로 되돌렸습니다.", u"Ces réglages d'affichage sont inutilisables. Les précédents ont été rétablis.", u"Diese Anzeigeeinstellungen gehen nicht. Die vorigen wurden wiederhergestellt.", u"Impossibile usare queste impostazioni video. Sono state ripristinate le precedenti.", u"No se pueden usar estos ajustes de pantalla. Se restauraron los anteriores."}},
    {1357, {u"Overall quality", u"전체 품질", u"Qualité générale", u"Gesamtqualität", u"Qualità generale", u"Calidad general"}},
    {1358, {u"Faster", u"빠르게", u"Plus rapide", u"Schneller", u"Più veloce", u"Más rápido"}},
    {1359, {u"Better looking", u"보기 좋게", u"Plus beau", u"Schöner", u"Più bello", u"Más bonito"}},
    {1360, {u"None", u"없음", u"Aucun", u"Keine", u"Nessuno", u"Ninguno"}},
    {1361, {u"2 samples", u"2배", u"2 échantillons", u"2 Samples", u"2 campioni", u"2 muestras"}},
    {1362, {u"4 samples", u"4배", u"4 échantillons", u"4 Samples", u"4 campioni", u"4 muestras"}},
    {1363, {u"8 samples", u"8배", u"8 échantillons", u"8 Samples", u"8 campioni", u"8 muestras"}},
    {100268, {u"16 samples", u"16배", u"16 échantillons", u"16 Samples", u"16 campioni", u"16 muestras"}},
    {1364, {u"Multisampling", u"멀티샘플링", u"Multi-échantillonnage", u"Multisampling", u"Multicampionamento", u"Multimuestreo"}},
    {1365, {u"Post-processing", u"후처리", u"Post-traitement", u"Nachbearbeitung", u"Post-elaborazione", u"Posprocesado"}},
    {1366, {u"Advanced", u"고급", u"Avancé", u"Erweitert", u"Avanzate", u"Avanzado"}},
    {1368, {u"Gamma", u"감마", u"Gamma", u"Gamma", u"Gamma", u"Gamma"}},
    {1369, {u"Vertical sync", u"수직 동기화", u"Synchro verticale", u"Vertikale Synchronisation", u"Sincronia verticale", u"Sincronización vertical"}},
    {1373, {u"Keep these display settings?", u"이 디스플레이 설정을 유지하시겠습니까?", u"Garder ces réglages d'affichage ?", u"Diese Anzeigeeinstellungen behalten?", u"Mantenere queste impostazioni video?", u"¿Mantener estos ajustes de pantalla?"}},
    {1374, {u"Keep", u"유지", u"Garder", u"Behalten", u"Mantieni", u"Mantener"}},
    {30, {u"Cancel", u"취소", u"Annuler", u"Abbrechen", u"Annulla", u"Cancelar"}},
    {1416, {u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)", u"%str1% (%num1%)"}},
    {1395, {u"Interface size", u"인터페이스 크기", u"Taille de l'interface", u"Oberflächengröße", u"Dimensione interfaccia", u"Tamaño de la interfaz"}},
    {1397, {u"Small", u"작게", u"Petite", u"Klein", u"Piccola", u"Pequeño"}},
    {1396, {u"Normal", u"보통", u"Normale", u"Normal", u"Normale", u"Normal"}},
    {1398, {u"Large", u"크게", u"Grande", u"Groß", u"Grande", u"Grande"}},
    {1399, {u"Larger", u"더 크게", u"Très grande", u"Größer", u"Più grande", u"Más grande"}},
    {1388, {u"Terrain quality", u"지형 품질", u"Qualité du terrain", u"Geländequalität", u"Qualità del terreno", u"Calidad del terreno"}},
    {1383, {u"Reflections", u"반사", u"Reflets", u"Spiegelungen", u"Riflessi", u"Reflejos"}},
    {1406, {u"Texture quality", u"텍스처 품질", u"Qualité des textures", u"Texturqualität", u"Qualità delle texture", u"Calidad de texturas"}},
    {1400, {u"Shadows", u"그림자", u"Ombres", u"Schatten", u"Ombre", u"Sombras"}},
    {44168, {u"Shader quality", u"셰이더 품질", u"Qualité des shaders", u"Shader-Qualität", u"Qualità degli shader", u"Calidad de sombreadores"}},
    {78865, {u"Frame-rate cap", u"프레임 제한", u"Limite d'images", u"Bildratenlimit", u"Limite fotogrammi", u"Límite de fotogramas"}},
    {73189, {u"Force texture filtering", u"텍스처 필터링 강제", u"Forcer le filtrage", u"Texturfilter erzwingen", u"Forza il filtraggio", u"Forzar el filtrado"}},
    {94122, {u"Player resolution textures", u"플레이어 해상도 텍스처", u"Textures à la résolution du joueur", u"Spielerauflösende Texturen", u"Texture alla risoluzione del giocatore", u"Texturas a resolución del jugador"}},
    {78869, {u"Full detail at any distance", u"모든 거리에서 최대 세부", u"Détails complets à toute distance", u"Volle Details in jeder Entfernung", u"Dettaglio pieno a ogni distanza", u"Detalle completo a cualquier distancia"}},
    // The performance line: frames, draws and traffic.
    {1115, {u"%num1% fps, %num2% draws, %num3% B/s", u"%num1% fps, %num2% 그리기, %num3% B/s", u"%num1% i/s, %num2% tracés, %num3% o/s", u"%num1% fps, %num2% Zeichnungen, %num3% B/s", u"%num1% fps, %num2% disegni, %num3% B/s", u"%num1% fps, %num2% dibujos, %num3% B/s"}},
    // The keys page.
    {38703, {u"Key bindings", u"키 설정", u"Raccourcis", u"Tastenbelegung", u"Assegnazione tasti", u"Asignación de teclas"}},
    {167, {u"Actions", u"동작", u"Actions", u"Aktionen", u"Azioni", u"Acciones"}},
    {168, {u"Press a key", u"키를 누르세요", u"Appuyez sur une touche", u"Taste drücken", u"Premi un tasto", u"Pulsa una tecla"}},
    {169, {u"Keys", u"키", u"Touches", u"Tasten", u"Tasti", u"Teclas"}},
    {41982, {u"Undo", u"취소", u"Annuler", u"Rückgängig", u"Annulla", u"Deshacer"}},
    {164, {u"Delivers: %str1%", u"동작: %str1%", u"Action : %str1%", u"Aktion: %str1%", u"Azione: %str1%", u"Acción: %str1%"}},
    {165, {u"unbound", u"지정 안 됨", u"non attribuée", u"nicht belegt", u"non assegnato", u"sin asignar"}},
    // A line break: a coded text appended after it starts on a line of its own.
    {7, {u"\n", u"\n", u"\n", u"\n", u"\n", u"\n"}},
    // The login screen.
    {8, {u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%"}},
    // A player's name as the interface shows it (the chat log's senders among others).
    {2729, {u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%", u"%str1%"}},
    {171, {u"Account name", u"계정 이름", u"Nom du compte", u"Kontoname", u"Nome dell'account", u"Nombre de cuenta"}},
    {172, {u"Password", u"비밀번호", u"Mot de passe", u"Passwort", u"Password", u"Contraseña"}},
    {173, {u"Log In", u"로그인", u"Connexion", u"Anmelden", u"Accedi", u"Entrar"}},
    {174, {u"Create Account", u"계정 만들기", u"Créer un compte", u"Konto erstellen", u"Crea account", u"Crear cuenta"}},
    {175, {u"Remember account name", u"계정 이름 기억", u"Mémoriser le nom du compte", u"Kontonamen merken",
           u"Ricorda il nome dell'account", u"Recordar nombre de cuenta"}},
    {177, {u"Forgot your password?", u"비밀번호를 잊으셨습니까?", u"Mot de passe oublié ?", u"Passwort vergessen?",
           u"Password dimenticata?", u"¿Olvidaste tu contraseña?"}},
    {1272, {u"An unknown error occurred.", u"알 수 없는 오류가 발생했습니다.", u"Une erreur inconnue s'est produite.",
            u"Ein unbekannter Fehler ist aufgetreten.", u"Si è verificato un errore sconosciuto.",
            u"Se produjo un error desconocido."}},
    {1276, {u"\"%str1%\" is not a valid account name.", u"\"%str1%\"은(는) 올바른 계정 이름이 아닙니다.",
            u"« %str1% » n'est pas un nom de compte valide.", u"„%str1%“ ist kein gültiger Kontoname.",
            u"\"%str1%\" non è un nome account valido.", u"«%str1%» no es un nombre de cuenta válido."}},
    {1345, {u"Options", u"옵션", u"Options", u"Optionen", u"Opzioni", u"Opciones"}},
    {47364, {u"Territory", u"지역", u"Territoire", u"Gebiet", u"Territorio", u"Territorio"}},
    {47368, {u"Europe", u"유럽", u"Europe", u"Europa", u"Europa", u"Europa"}},
    {47369, {u"America", u"미국", u"Amérique", u"Amerika", u"America", u"América"}},
    {47759, {u"Asia", u"아시아", u"Asie", u"Asien", u"Asia", u"Asia"}},
    {59044, {u"Support", u"고객 지원", u"Assistance", u"Kundendienst", u"Assistenza", u"Soporte"}},
    // The web-page buttons' labels (text 12, the label of the web site's row, also counts gold
    // coins elsewhere and keeps that wording).
    {13, {u"Official Site", u"공식 사이트", u"Site officiel", u"Offizielle Website", u"Sito ufficiale",
          u"Sitio oficial"}},
    {14, {u"Manage Account", u"계정 관리", u"Gérer le compte", u"Konto verwalten", u"Gestisci account",
          u"Administrar cuenta"}},
    {15, {u"Read More", u"더 읽기", u"Lire la suite", u"Weiterlesen", u"Continua a leggere", u"Leer más"}},
    {16, {u"Details", u"자세히", u"Détails", u"Details", u"Dettagli", u"Detalles"}},
    {31412, {u"News", u"뉴스", u"Actualités", u"Neuigkeiten", u"Notizie", u"Noticias"}},
    {40153, {u"Create Account", u"계정 만들기", u"Créer un compte", u"Konto erstellen", u"Crea account",
             u"Crear cuenta"}},
    {87515, {u"Game Guide", u"게임 가이드", u"Guide du jeu", u"Spielanleitung", u"Guida al gioco", u"Guía del juego"}},
    {87516, {u"Community", u"커뮤니티", u"Communauté", u"Community", u"Comunità", u"Comunidad"}},
    {87517, {u"Forums", u"포럼", u"Forums", u"Foren", u"Forum", u"Foros"}},
    {87518, {u"Events", u"이벤트", u"Événements", u"Events", u"Eventi", u"Eventos"}},
    {87519, {u"Downloads", u"다운로드", u"Téléchargements", u"Downloads", u"Download", u"Descargas"}},
    {87520, {u"Media", u"미디어", u"Médias", u"Medien", u"Media", u"Multimedia"}},
    {87521, {u"Release Notes", u"업데이트 노트", u"Notes de version", u"Versionshinweise", u"Note di rilascio",
             u"Notas de la versión"}},
    {87522, {u"Help", u"도움말", u"Aide", u"Hilfe", u"Aiuto", u"Ayuda"}},
    {87523, {u"Store", u"상점", u"Boutique", u"Shop", u"Negozio", u"Tienda"}},
    {87524, {u"Buy Online", u"온라인 구매", u"Acheter en ligne", u"Online kaufen", u"Acquista online",
             u"Comprar en línea"}},
    {89069, {u"Learn More", u"자세히 보기", u"En savoir plus", u"Mehr erfahren", u"Scopri di più", u"Más información"}},
    // The login screen's dialogs: licence, matrix card, returned address and e-mail change.
    {23, {u"OK", u"확인", u"OK", u"OK", u"OK", u"Aceptar"}},
    {24, {u"Cancel", u"취소", u"Annuler", u"Abbrechen", u"Annulla", u"Cancelar"}},
    {342, {u"Connecting to the server...", u"서버에 연결하는 중...", u"Connexion au serveur...",
           u"Verbindung zum Server wird hergestellt...", u"Connessione al server...", u"Conectando con el servidor..."}},
    {31, {u"OK", u"확인", u"OK", u"OK", u"OK", u"Aceptar"}},
    {33, {u"Continue", u"계속", u"Continuer", u"Weiter", u"Continua", u"Continuar"}},
    {82, {u"Licence Agreement", u"사용권 계약", u"Contrat de licence", u"Lizenzvereinbarung", u"Contratto di licenza",
          u"Acuerdo de licencia"}},
    {83, {u"Accept", u"동의", u"Accepter", u"Annehmen", u"Accetta", u"Aceptar"}},
    {84, {u"Decline", u"거절", u"Refuser", u"Ablehnen", u"Rifiuta", u"Rechazar"}},
    {292, {u"Licence Agreement", u"사용권 계약", u"Contrat de licence", u"Lizenzvereinbarung", u"Contratto di licenza",
           u"Acuerdo de licencia"}},
    {310, {u"Current address: %str1%", u"현재 주소: %str1%", u"Adresse actuelle : %str1%", u"Aktuelle Adresse: %str1%",
           u"Indirizzo attuale: %str1%", u"Dirección actual: %str1%"}},
    {311, {u"Change E-mail Address", u"이메일 주소 변경", u"Changer d'adresse e-mail", u"E-Mail-Adresse ändern",
           u"Cambia indirizzo e-mail", u"Cambiar dirección de correo"}},
    {312, {u"New e-mail address", u"새 이메일 주소", u"Nouvelle adresse e-mail", u"Neue E-Mail-Adresse",
           u"Nuovo indirizzo e-mail", u"Nueva dirección de correo"}},
    {313, {u"Repeat the new address", u"새 주소 다시 입력", u"Répétez la nouvelle adresse", u"Neue Adresse wiederholen",
           u"Ripeti il nuovo indirizzo", u"Repite la nueva dirección"}},
    {333, {u"E-mail Address", u"이메일 주소", u"Adresse e-mail", u"E-Mail-Adresse", u"Indirizzo e-mail",
           u"Dirección de correo"}},
    {334, {u"Mail to %str1% did not arrive.", u"%str1%(으)로 보낸 메일이 도착하지 않았습니다.",
           u"Le courrier envoyé à %str1% n'est pas arrivé.", u"Die Post an %str1% kam nicht an.",
           u"La posta inviata a %str1% non è arrivata.", u"El correo enviado a %str1% no llegó."}},
    {335, {u"<a=1>Change the address</a>", u"<a=1>주소 변경</a>", u"<a=1>Changer l'adresse</a>",
           u"<a=1>Adresse ändern</a>", u"<a=1>Cambia l'indirizzo</a>", u"<a=1>Cambiar la dirección</a>"}},
    {336, {u"<a=1>Send the validation mail again</a>", u"<a=1>확인 메일 다시 보내기</a>",
           u"<a=1>Renvoyer le courrier de validation</a>", u"<a=1>Bestätigung erneut senden</a>",
           u"<a=1>Invia di nuovo la conferma</a>", u"<a=1>Enviar de nuevo la validación</a>"}},
    {337, {u"<a=1>Go on anyway</a>", u"<a=1>그래도 계속</a>", u"<a=1>Continuer quand même</a>",
           u"<a=1>Trotzdem weiter</a>", u"<a=1>Continua comunque</a>", u"<a=1>Continuar de todos modos</a>"}},
    // The character select screen.
    {447, {u"Create", u"생성", u"Créer", u"Erstellen", u"Crea", u"Crear"}},
    // The question before a web page is opened, the line on a wiki page (after a line break)
    // and its check box.
    {68604, {u"This opens a web page in your browser. Open it?", u"브라우저에서 웹 페이지를 엽니다. 여시겠습니까?",
             u"Ceci ouvre une page web dans votre navigateur. L'ouvrir ?",
             u"Dies öffnet eine Webseite in deinem Browser. Öffnen?",
             u"Si aprirà una pagina web nel browser. Aprirla?",
             u"Esto abre una página web en tu navegador. ¿Abrirla?"}},
    {69099, {u"The page is on the players' wiki: players write it and we do not check what it says.",
             u"이 페이지는 플레이어 위키에 있습니다. 플레이어가 작성하며 내용은 검토되지 않습니다.",
             u"La page se trouve sur le wiki des joueurs : les joueurs l'écrivent et nous n'en vérifions pas le contenu.",
             u"Die Seite liegt im Wiki der Spieler: Spieler schreiben es, und wir prüfen seinen Inhalt nicht.",
             u"La pagina è sul wiki dei giocatori: la scrivono i giocatori e non ne controlliamo il contenuto.",
             u"La página está en la wiki de los jugadores: la escriben ellos y no revisamos su contenido."}},
    {68605, {u"Do not ask again", u"다시 묻지 않기", u"Ne plus demander", u"Nicht mehr fragen", u"Non chiedere più",
             u"No volver a preguntar"}},
    // The account-creation window: its titles, the start page, the e-mail page's labels and
    // rules, the page buttons and the notice after a creation.
    {348, {u"Account creation", u"계정 생성", u"Création de compte", u"Kontoerstellung", u"Creazione dell'account",
           u"Creación de cuenta"}},
    {78, {u"Create an account", u"계정 만들기", u"Créer un compte", u"Konto erstellen", u"Crea un account",
          u"Crear una cuenta"}},
    {76, {u"Your e-mail address and password", u"이메일 주소와 비밀번호", u"Votre adresse e-mail et votre mot de passe",
          u"Deine E-Mail-Adresse und dein Passwort", u"Il tuo indirizzo e-mail e la tua password",
          u"Tu dirección de correo y tu contraseña"}},
    {160, {u"A Thornvale account holds all your characters. You log in with its e-mail address and password.",
           u"Thornvale 계정에는 모든 캐릭터가 담깁니다. 계정의 이메일 주소와 비밀번호로 로그인합니다.",
           u"Un compte Thornvale réunit tous vos personnages. Vous vous connectez avec son adresse e-mail et son mot "
           u"de passe.",
           u"Ein Thornvale-Konto hält alle deine Charaktere. Du meldest dich mit seiner E-Mail-Adresse und seinem "
           u"Passwort an.",
           u"Un account Thornvale contiene tutti i tuoi personaggi. Accedi con il suo indirizzo e-mail e la sua "
           u"password.",
           u"Una cuenta de Thornvale guarda todos tus personajes. Entras con su dirección de correo y su contraseña."}},
    {162, {u"Create a new account", u"새 계정 만들기", u"Créer un nouveau compte", u"Neues Konto erstellen",
           u"Crea un nuovo account", u"Crear una cuenta nueva"}},
    {27, {u"Back", u"이전", u"Retour", u"Zurück", u"Indietro", u"Atrás"}},
    {28, {u"Next", u"다음", u"Suivant", u"Weiter", u"Avanti", u"Siguiente"}},
    {31429, {u"Your e-mail address is the name of your account.", u"이메일 주소가 계정 이름이 됩니다.",
             u"Votre adresse e-mail est le nom de votre compte.", u"Deine E-Mail-Adresse ist der Name deines Kontos.",
             u"Il tuo indirizzo e-mail è il nome del tuo account.",
             u"Tu dirección de correo es el nombre de tu cuenta."}},
    {54, {u"We write to this address only about your account.", u"이 주소로는 계정에 관한 안내만 보냅니다.",
          u"Nous n'écrivons à cette adresse qu'au sujet de votre compte.",
          u"Wir schreiben an diese Adresse nur wegen deines Kontos.",
          u"Scriviamo a questo indirizzo solo per il tuo account.",
          u"Solo escribimos a esta dirección sobre tu cuenta."}},
    {79267, {u"You must be 13 or older to create an account.", u"계정을 만들려면 13세 이상이어야 합니다.",
             u"Vous devez avoir 13 ans ou plus pour créer un compte.",
             u"Du musst mindestens 13 Jahre alt sein, um ein Konto zu erstellen.",
             u"Per creare un account devi avere almeno 13 anni.",
             u"Debes tener 13 años o más para crear una cuenta."}},
    {55, {u"E-mail address", u"이메일 주소", u"Adresse e-mail", u"E-Mail-Adresse", u"Indirizzo e-mail",
          u"Dirección de correo"}},
    {56, {u"E-mail address again", u"이메일 주소 확인", u"Confirmez l'adresse e-mail", u"E-Mail-Adresse wiederholen",
          u"Ripeti l'indirizzo e-mail", u"Repite la dirección de correo"}},
    {57, {u"Password again", u"비밀번호 확인", u"Confirmez le mot de passe", u"Passwort wiederholen",
          u"Ripeti la password", u"Repite la contraseña"}},
    {52, {u"An address such as name@example.com", u"name@example.com 같은 주소",
          u"Une adresse comme nom@exemple.fr", u"Eine Adresse wie name@beispiel.de",
          u"Un indirizzo come nome@esempio.it", u"Una dirección como nombre@ejemplo.es"}},
    {129, {u"The same address twice", u"같은 주소를 두 번", u"Deux fois la même adresse", u"Zweimal dieselbe Adresse",
           u"Lo stesso indirizzo due volte", u"La misma dirección dos veces"}},
    {297, {u"At least %num1% characters", u"%num1%자 이상", u"Au moins %num1% caractères", u"Mindestens %num1% Zeichen",
           u"Almeno %num1% caratteri", u"Al menos %num1% caracteres"}},
    {53, {u"The same password twice", u"같은 비밀번호를 두 번", u"Deux fois le même mot de passe",
          u"Zweimal dasselbe Passwort", u"La stessa password due volte", u"La misma contraseña dos veces"}},
    {81, {u"Your account has been created. Log in with its e-mail address and password.",
          u"계정이 만들어졌습니다. 이메일 주소와 비밀번호로 로그인하십시오.",
          u"Votre compte a été créé. Connectez-vous avec son adresse e-mail et son mot de passe.",
          u"Dein Konto wurde erstellt. Melde dich mit seiner E-Mail-Adresse und seinem Passwort an.",
          u"Il tuo account è stato creato. Accedi con il suo indirizzo e-mail e la sua password.",
          u"Tu cuenta se ha creado. Entra con su dirección de correo y su contraseña."}},
    {448, {u"Delete", u"삭제", u"Supprimer", u"Löschen", u"Elimina", u"Borrar"}},
    {449, {u"Account", u"계정", u"Compte", u"Konto", u"Account", u"Cuenta"}},
    {450, {u"Log Out", u"로그아웃", u"Déconnexion", u"Abmelden", u"Esci", u"Salir"}},
    {451, {u"Play", u"플레이", u"Jouer", u"Spielen", u"Gioca", u"Jugar"}},
    {455, {u"Last seen in %str1%", u"마지막 위치: %str1%", u"Vu pour la dernière fois : %str1%",
           u"Zuletzt gesehen: %str1%", u"Visto l'ultima volta: %str1%", u"Visto por última vez: %str1%"}},
    {456, {u"Roleplaying character", u"롤플레잉 캐릭터", u"Personnage de jeu de rôle", u"Rollenspielcharakter",
           u"Personaggio di gioco di ruolo", u"Personaje de rol"}},
    {457, {u"PvP character", u"PvP 캐릭터", u"Personnage JcJ", u"PvP-Charakter", u"Personaggio PvP", u"Personaje JcJ"}},
    {458, {u"Level %num1%", u"레벨 %num1%", u"Niveau %num1%", u"Stufe %num1%", u"Livello %num1%", u"Nivel %num1%"}},
    {460, {u"This character's details cannot be shown until you play it once more.",
           u"이 캐릭터로 한 번 더 플레이하면 정보가 표시됩니다.",
           u"Les détails de ce personnage s'afficheront quand vous l'aurez joué de nouveau.",
           u"Die Angaben zu diesem Charakter erscheinen, wenn du ihn wieder spielst.",
           u"I dettagli di questo personaggio appariranno quando lo giocherai di nuovo.",
           u"Los detalles de este personaje aparecerán cuando vuelvas a jugarlo."}},
    {469, {u"Type the name %str1% to delete this character.", u"이 캐릭터를 삭제하려면 %str1%을 입력하십시오.",
           u"Tapez le nom %str1% pour supprimer ce personnage.", u"Gib den Namen %str1% ein, um den Charakter zu löschen.",
           u"Scrivi il nome %str1% per eliminare il personaggio.", u"Escribe el nombre %str1% para borrar el personaje."}},
    {511, {u"the guild hall", u"길드 회관", u"la salle de guilde", u"die Gildenhalle", u"la sala della gilda",
           u"la sala del gremio"}},
    {767, {u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%"}},
    {33901, {u"My own order", u"사용자 지정 순서", u"Mon ordre", u"Eigene Reihenfolge", u"Il mio ordine", u"Mi orden"}},
    {33903, {u"By name", u"이름순", u"Par nom", u"Nach Name", u"Per nome", u"Por nombre"}},
    {34767, {u"PvP first", u"PvP 우선", u"JcJ d'abord", u"PvP zuerst", u"Prima il PvP", u"JcJ primero"}},
    {36213, {u"Sort:", u"정렬:", u"Trier :", u"Sortieren:", u"Ordina:", u"Ordenar:"}},
    {41843, {u"%num2% of %num1% slots used", u"슬롯 %num1%개 중 %num2%개 사용", u"%num2% emplacements sur %num1% utilisés",
             u"%num2% von %num1% Plätzen belegt", u"%num2% posti su %num1% usati", u"%num2% de %num1% huecos usados"}},
    {71968, {u"Away", u"자리 비움", u"Absent", u"Abwesend", u"Assente", u"Ausente"}},
    {71969, {u"Do not disturb", u"방해 금지", u"Ne pas déranger", u"Nicht stören", u"Non disturbare", u"No molestar"}},
    {71970, {u"Offline", u"오프라인", u"Hors ligne", u"Offline", u"Offline", u"Desconectado"}},
    {71971, {u"Online", u"온라인", u"En ligne", u"Online", u"Online", u"Conectado"}},
    {87533, {u"Rename", u"이름 변경", u"Renommer", u"Umbenennen", u"Rinomina", u"Renombrar"}},
    // The name of hero 5, who stands beside the character on the road.
    {17368, {u"Maren Vosk", u"마렌 보스크", u"Maren Vosk", u"Maren Vosk", u"Maren Vosk", u"Maren Vosk"}},
    // The select screen's professions, the rename dialogs and their question, and the store
    // offer card (its button, the offers' lines and the names of the offered chapters).
    {17848, {u"Knight", u"기사", u"Chevalier", u"Ritter", u"Cavaliere", u"Caballero"}},
    {17849, {u"Archer", u"궁수", u"Archer", u"Bogenschütze", u"Arciere", u"Arquero"}},
    {17850, {u"Healer", u"치유사", u"Guérisseur", u"Heiler", u"Guaritore", u"Sanador"}},
    {17851, {u"Sorcerer", u"마법사", u"Sorcier", u"Zauberer", u"Stregone", u"Hechicero"}},
    {17852, {u"Alchemist", u"연금술사", u"Alchimiste", u"Alchemist", u"Alchimista", u"Alquimista"}},
    {17853, {u"Enchanter", u"마술사", u"Enchanteur", u"Verzauberer", u"Incantatore", u"Encantador"}},
    {17854, {u"Rogue", u"도적", u"Voleur", u"Schurke", u"Ladro", u"Pícaro"}},
    {17855, {u"Shaman", u"주술사", u"Chaman", u"Schamane", u"Sciamano", u"Chamán"}},
    {17856, {u"Bard", u"음유시인", u"Barde", u"Barde", u"Bardo", u"Bardo"}},
    {17857, {u"Druid", u"드루이드", u"Druide", u"Druide", u"Druido", u"Druida"}},
    {25, {u"Yes", u"예", u"Oui", u"Ja", u"Sì", u"Sí"}},
    {26, {u"No", u"아니요", u"Non", u"Nein", u"No", u"No"}},
    {444, {u"Cancel", u"취소", u"Annuler", u"Abbrechen", u"Annulla", u"Cancelar"}},
    // Also the character action menu's rename entry, which leaves out the name it is given.
    {445, {u"Rename", u"이름 변경", u"Renommer", u"Umbenennen", u"Rinomina", u"Renombrar"}},
    {446, {u"The name %str1% must be changed. Choose a new name.", u"%str1% 이름을 바꿔야 합니다. 새 이름을 고르십시오.",
           u"Le nom %str1% doit être changé. Choisissez un nouveau nom.",
           u"Der Name %str1% muss geändert werden. Wähle einen neuen Namen.",
           u"Il nome %str1% deve essere cambiato. Scegli un nuovo nome.",
           u"El nombre %str1% debe cambiarse. Elige un nombre nuevo."}},
    {87530, {u"Rename %str1%. Renames left on this account: %num1%.",
             u"%str1%의 이름을 바꿉니다. 이 계정에 남은 이름 변경: %num1%회.",
             u"Renommer %str1%. Changements de nom restants sur ce compte : %num1%.",
             u"%str1% umbenennen. Verbleibende Umbenennungen auf diesem Konto: %num1%.",
             u"Rinomina %str1%. Cambi di nome rimasti su questo account: %num1%.",
             u"Renombrar a %str1%. Cambios de nombre restantes en esta cuenta: %num1%."}},
    {87531, {u"Type the current name", u"현재 이름 입력", u"Tapez le nom actuel", u"Gib den aktuellen Namen ein",
             u"Scrivi il nome attuale", u"Escribe el nombre actual"}},
    {87532, {u"New name", u"새 이름", u"Nouveau nom", u"Neuer Name", u"Nuovo nome", u"Nombre nuevo"}},
    {87733, {u"No renames left", u"남은 이름 변경 없음", u"Plus aucun changement de nom", u"Keine Umbenennungen übrig",
             u"Nessun cambio di nome rimasto", u"No quedan cambios de nombre"}},
    {87734, {u"A rename is available", u"이름 변경 가능", u"Un changement de nom est disponible",
             u"Eine Umbenennung ist verfügbar", u"Un cambio di nome è disponibile", u"Hay un cambio de nombre disponible"}},
    {87735, {u"The typed name does not match", u"입력한 이름이 일치하지 않습니다", u"Le nom saisi ne correspond pas",
             u"Der eingegebene Name stimmt nicht überein", u"Il nome scritto non corrisponde",
             u"El nombre escrito no coincide"}},
    {87736, {u"The typed name matches", u"입력한 이름이 일치합니다", u"Le nom saisi correspond",
             u"Der eingegebene Name stimmt überein", u"Il nome scritto corrisponde", u"El nombre escrito coincide"}},
    {87755, {u"Use one rename to change this character's name? This cannot be undone.",
             u"이름 변경 1회를 사용해 이 캐릭터의 이름을 바꾸시겠습니까? 되돌릴 수 없습니다.",
             u"Utiliser un changement de nom pour ce personnage ? C'est irréversible.",
             u"Eine Umbenennung für diesen Charakter verwenden? Das lässt sich nicht rückgängig machen.",
             u"Usare un cambio di nome per questo personaggio? Non si può annullare.",
             u"¿Usar un cambio de nombre para este personaje? No se puede deshacer."}},
    {60, {u"Visit the Store", u"상점 방문", u"Visiter la boutique", u"Zum Shop", u"Visita il negozio", u"Visitar la tienda"}},
    {33141, {u"Thornvale Store", u"Thornvale 상점", u"Boutique Thornvale", u"Thornvale-Shop", u"Negozio Thornvale",
             u"Tienda de Thornvale"}},
    {81805, {u"Get %str1%", u"%str1% 구매", u"Obtenez %str1%", u"Hol dir %str1%", u"Ottieni %str1%", u"Consigue %str1%"}},
    {13420, {u"Thornvale: Ashen Coast", u"Thornvale: 잿빛 해안", u"Thornvale : Côte de cendre", u"Thornvale: Aschenküste",
             u"Thornvale: Costa di cenere", u"Thornvale: Costa de ceniza"}},
    {13439, {u"Thornvale: Frozen Reach", u"Thornvale: 얼어붙은 땅", u"Thornvale : Confins gelés", u"Thornvale: Eisige Weiten",
             u"Thornvale: Distese gelate", u"Thornvale: Confines helados"}},
    {82392, {u"Expand your adventure", u"모험을 넓히세요", u"Élargissez votre aventure", u"Erweitere dein Abenteuer",
             u"Amplia la tua avventura", u"Amplía tu aventura"}},
    {82393, {u"Add a new chapter", u"새 챕터 추가", u"Ajoutez un nouveau chapitre", u"Füge ein neues Kapitel hinzu",
             u"Aggiungi un nuovo capitolo", u"Añade un nuevo capítulo"}},
    {82394, {u"Complete your collection", u"컬렉션을 완성하세요", u"Complétez votre collection",
             u"Vervollständige deine Sammlung", u"Completa la tua collezione", u"Completa tu colección"}},
    {82395, {u"New lands to explore", u"탐험할 새로운 땅", u"De nouvelles terres à explorer", u"Neue Länder zum Erkunden",
             u"Nuove terre da esplorare", u"Nuevas tierras por explorar"}},
    {82396, {u"Now in the store", u"지금 상점에서", u"Maintenant en boutique", u"Jetzt im Shop", u"Ora nel negozio",
             u"Ya en la tienda"}},
    {82397, {u"Best value", u"최고의 혜택", u"Meilleure offre", u"Bester Preis", u"Miglior offerta", u"Mejor oferta"}},
    {82398, {u"Another character slot", u"캐릭터 슬롯 추가", u"Un emplacement de personnage de plus",
             u"Ein weiterer Charakterplatz", u"Un altro posto personaggio", u"Otro hueco de personaje"}},
    {82399, {u"Upgrade your account", u"계정 업그레이드", u"Améliorez votre compte", u"Werte dein Konto auf",
             u"Potenzia il tuo account", u"Mejora tu cuenta"}},
    {87710, {u"The second chapter", u"두 번째 챕터", u"Le deuxième chapitre", u"Das zweite Kapitel", u"Il secondo capitolo",
             u"El segundo capítulo"}},
    {87711, {u"The third chapter", u"세 번째 챕터", u"Le troisième chapitre", u"Das dritte Kapitel", u"Il terzo capitolo",
             u"El tercer capítulo"}},
    {87712, {u"The complete saga", u"완전판 사가", u"La saga complète", u"Die komplette Saga", u"La saga completa",
             u"La saga completa"}},
    {89043, {u"Premium membership", u"프리미엄 회원", u"Abonnement premium", u"Premium-Mitgliedschaft",
             u"Abbonamento premium", u"Suscripción prémium"}},
    {94065, {u"Bundle offer", u"묶음 상품", u"Offre groupée", u"Paketangebot", u"Offerta in pacchetto", u"Oferta en lote"}},
    {78771, {u"Special offer", u"특별 할인", u"Offre spéciale", u"Sonderangebot", u"Offerta speciale", u"Oferta especial"}},
    {78769, {u"For a limited time", u"기간 한정", u"Pour une durée limitée", u"Für kurze Zeit", u"Per un periodo limitato",
             u"Por tiempo limitado"}},
    {88093, {u"Everything in one pack", u"모든 것을 하나로", u"Tout en un seul pack", u"Alles in einem Paket",
             u"Tutto in un pacchetto", u"Todo en un paquete"}},
    {88094, {u"Available in the store", u"상점에서 구매 가능", u"Disponible en boutique", u"Im Shop erhältlich",
             u"Disponibile nel negozio", u"Disponible en la tienda"}},
    {88095, {u"More storage", u"보관함 확장", u"Plus de stockage", u"Mehr Lagerplatz", u"Più spazio nel deposito",
             u"Más almacenamiento"}},
    {90032, {u"New costumes", u"새 의상", u"Nouveaux costumes", u"Neue Kostüme", u"Nuovi costumi", u"Nuevos trajes"}},
    {92292, {u"More character slots", u"캐릭터 슬롯 확장", u"Plus d'emplacements de personnage", u"Mehr Charakterplätze",
             u"Più posti personaggio", u"Más huecos de personaje"}},
    {92301, {u"Companions", u"동료", u"Compagnons", u"Begleiter", u"Compagni", u"Compañeros"}},
    {92305, {u"A name change", u"이름 변경권", u"Un changement de nom", u"Eine Namensänderung", u"Un cambio di nome",
             u"Un cambio de nombre"}},
    {93070, {u"Larger bags", u"더 큰 가방", u"Des sacs plus grands", u"Größere Taschen", u"Borse più grandi",
             u"Bolsas más grandes"}},
    {94706, {u"Prices lowered for a short time", u"짧은 기간 가격 인하", u"Prix réduits pour peu de temps",
             u"Preise für kurze Zeit gesenkt", u"Prezzi ridotti per poco tempo", u"Precios rebajados por poco tiempo"}},
    {94707, {u"Anniversary sale", u"기념 세일", u"Soldes d'anniversaire", u"Jubiläumsverkauf", u"Saldi dell'anniversario",
             u"Rebajas de aniversario"}},
    {96311, {u"Seasonal offer", u"시즌 한정 상품", u"Offre de saison", u"Saisonangebot", u"Offerta stagionale",
             u"Oferta de temporada"}},
    {97696, {u"New dyes", u"새 염료", u"Nouvelles teintures", u"Neue Farbstoffe", u"Nuove tinture", u"Nuevos tintes"}},
    {97847, {u"Festival items", u"축제 아이템", u"Objets de fête", u"Festgegenstände", u"Oggetti della festa",
             u"Objetos de festival"}},
    {33250, {u"News", u"소식", u"Actualités", u"Neuigkeiten", u"Notizie", u"Noticias"}},
    {58760, {u"Matrix Card", u"매트릭스 카드", u"Carte matricielle", u"Matrixkarte", u"Carta a matrice",
             u"Tarjeta de coordenadas"}},
    {58761, {u"Type the characters of cells 1, 2 and 3 of your card with the keypad.",
             u"키패드로 카드의 1, 2, 3번 칸의 문자를 입력하십시오.",
             u"Saisissez avec le pavé les caractères des cases 1, 2 et 3 de votre carte.",
             u"Gib mit dem Tastenfeld die Zeichen der Felder 1, 2 und 3 deiner Karte ein.",
             u"Inserisci con il tastierino i caratteri delle caselle 1, 2 e 3 della tua carta.",
             u"Introduce con el teclado los caracteres de las casillas 1, 2 y 3 de tu tarjeta."}},
    {61655, {u"Clear", u"지우기", u"Effacer", u"Löschen", u"Cancella", u"Borrar"}},
    {89218, {u"Account", u"계정", u"Compte", u"Konto", u"Account", u"Cuenta"}},
    {82770, {u"Network Diagnostics", u"네트워크 진단", u"Diagnostic réseau", u"Netzwerkdiagnose", u"Diagnostica di rete",
             u"Diagnóstico de red"}},    // The game controls: the character action menu (each entry with the character's name), the
    // hide-interface button and its countdown, the district selector's entries, regions and
    // district languages, its selection dialog and its travel question.
    {443, {u"Whisper to %str1%", u"%str1%님에게 귓속말", u"Chuchoter à %str1%", u"%str1% anflüstern", u"Sussurra a %str1%",
           u"Susurrar a %str1%"}},
    {439, {u"Add %str1% to friends", u"%str1%님을 친구로 추가", u"Ajouter %str1% aux amis", u"%str1% zu Freunden hinzufügen",
           u"Aggiungi %str1% agli amici", u"Añadir a %str1% a amigos"}},
    {440, {u"Remove %str1% from friends", u"%str1%님을 친구에서 삭제", u"Retirer %str1% des amis",
           u"%str1% aus Freunden entfernen", u"Rimuovi %str1% dagli amici", u"Quitar a %str1% de amigos"}},
    {441, {u"Ignore %str1%", u"%str1%님 차단", u"Ignorer %str1%", u"%str1% ignorieren", u"Ignora %str1%",
           u"Ignorar a %str1%"}},
    {442, {u"Stop ignoring %str1%", u"%str1%님 차단 해제", u"Ne plus ignorer %str1%", u"%str1% nicht mehr ignorieren",
           u"Smetti di ignorare %str1%", u"Dejar de ignorar a %str1%"}},
    {50513, {u"Hide interface", u"인터페이스 숨기기", u"Masquer l'interface", u"Oberfläche ausblenden",
             u"Nascondi interfaccia", u"Ocultar interfaz"}},
    {1130, {u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%", u"%str1%:%str2%"}},
    {68155, {u"Any district", u"모든 지역", u"Tout district", u"Beliebiger Bezirk", u"Qualsiasi distretto",
             u"Cualquier distrito"}},
    {68157, {u"District %num1%", u"지역 %num1%", u"District %num1%", u"Bezirk %num1%", u"Distretto %num1%",
             u"Distrito %num1%"}},
    {68159, {u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%",
             u"%str1% - %str2%"}},
    {68160, {u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)", u"%str1% (%str2%)",
             u"%str1% (%str2%)"}},
    {68161, {u"America", u"미국", u"Amérique", u"Amerika", u"America", u"América"}},
    {68162, {u"Europe", u"유럽", u"Europe", u"Europa", u"Europa", u"Europa"}},
    {68163, {u"Asia", u"아시아", u"Asie", u"Asien", u"Asia", u"Asia"}},
    {68164, {u"International", u"국제", u"International", u"International", u"Internazionale", u"Internacional"}},
    {68165, {u"Other district...", u"다른 지역...", u"Autre district...", u"Anderer Bezirk...", u"Altro distretto...",
             u"Otro distrito..."}},
    {2563, {u"English", u"영어", u"Anglais", u"Englisch", u"Inglese", u"Inglés"}},
    {2564, {u"Korean", u"한국어", u"Coréen", u"Koreanisch", u"Coreano", u"Coreano"}},
    {2565, {u"French", u"프랑스어", u"Français", u"Französisch", u"Francese", u"Francés"}},
    {2566, {u"German", u"독일어", u"Allemand", u"Deutsch", u"Tedesco", u"Alemán"}},
    {2567, {u"Italian", u"이탈리아어", u"Italien", u"Italienisch", u"Italiano", u"Italiano"}},
    {2568, {u"Spanish", u"스페인어", u"Espagnol", u"Spanisch", u"Spagnolo", u"Español"}},
    {2569, {u"Traditional Chinese", u"중국어 번체", u"Chinois traditionnel", u"Traditionelles Chinesisch",
            u"Cinese tradizionale", u"Chino tradicional"}},
    {2570, {u"Simplified Chinese", u"중국어 간체", u"Chinois simplifié", u"Vereinfachtes Chinesisch",
            u"Cinese semplificato", u"Chino simplificado"}},
    {57795, {u"Japanese", u"일본어", u"Japonais", u"Japanisch", u"Giapponese", u"Japonés"}},
    {44179, {u"Polish", u"폴란드어", u"Polonais", u"Polnisch", u"Polacco", u"Polaco"}},
    {58781, {u"Russian", u"러시아어", u"Russe", u"Russisch", u"Russo", u"Ruso"}},
    {35, {u"OK", u"확인", u"OK", u"OK", u"OK", u"Aceptar"}},
    // The world map: the full-screen map's caption (a map's, an observer's) and its hint, the map
    // window's title (also the inset's button) and that title with the map's name.
    {688, {u"World map: %str1%", u"세계 지도: %str1%", u"Carte du monde : %str1%", u"Weltkarte: %str1%",
           u"Mappa del mondo: %str1%", u"Mapa del mundo: %str1%"}},
    {689, {u"World map (observing)", u"세계 지도 (관전 중)", u"Carte du monde (observation)",
           u"Weltkarte (Beobachtung)", u"Mappa del mondo (osservazione)", u"Mapa del mundo (observando)"}},
    {698, {u"(click to zoom)", u"(클릭하여 확대/축소)", u"(cliquez pour zoomer)", u"(zum Zoomen klicken)",
           u"(clic per lo zoom)", u"(clic para ampliar)"}},
    {699, {u"Map", u"지도", u"Carte", u"Karte", u"Mappa", u"Mapa"}},
    {55784, {u"%str1%: %str2%", u"%str1%: %str2%", u"%str1% : %str2%", u"%str1%: %str2%", u"%str1%: %str2%",
             u"%str1%: %str2%"}},
    {687, {u"Travel", u"이동", u"Voyager", u"Reisen", u"Viaggia", u"Viajar"}},
    // The travel panel's description of a contested map: the alliance holding it (its guild's line,
    // the line break, its faction and count value) or none, before the map's own description.
    {2, {u"\n", u"\n", u"\n", u"\n", u"\n", u"\n"}},
    {692, {u"Held by %str1%", u"%str1% 점령", u"Tenu par %str1%", u"Gehalten von %str1%", u"Tenuto da %str1%",
           u"En poder de %str1%"}},
    {693, {u"No alliance holds this place.", u"이 지역을 점령한 동맹이 없습니다.", u"Aucune alliance ne tient ce lieu.",
           u"Keine Allianz hält diesen Ort.", u"Nessuna alleanza tiene questo luogo.",
           u"Ninguna alianza domina este lugar."}},
    {694, {u"Allied with %str2% (%num1%)", u"%str2% 동맹 (%num1%)", u"Allié aux %str2% (%num1%)",
           u"Verbündet mit %str2% (%num1%)", u"Alleato di %str2% (%num1%)", u"Aliado con %str2% (%num1%)"}},
    {1144, {u"Travel to this district?", u"이 지역으로 이동하시겠습니까?", u"Voyager vers ce district ?",
            u"In diesen Bezirk reisen?", u"Viaggiare verso questo distretto?", u"¿Viajar a este distrito?"}},
    // The start menu: the bar's label and the items' entries.
    {842, {u"Menu", u"메뉴", u"Menu", u"Menü", u"Menu", u"Menú"}},
    {843, {u"All Bags", u"모든 가방", u"Tous les sacs", u"Alle Taschen", u"Tutte le borse", u"Todas las bolsas"}},
    {844, {u"Attributes", u"능력치", u"Attributs", u"Attribute", u"Attributi", u"Atributos"}},
    {35893, {u"Skills", u"스킬", u"Compétences", u"Fertigkeiten", u"Abilità", u"Habilidades"}},
    {78943, {u"Card Deck", u"카드 덱", u"Paquet de cartes", u"Kartendeck", u"Mazzo di carte", u"Mazo de cartas"}},
    {846, {u"Exit Game", u"게임 종료", u"Quitter le jeu", u"Spiel beenden", u"Esci dal gioco", u"Salir del juego"}},
    {847, {u"Friends", u"친구", u"Amis", u"Freunde", u"Amici", u"Amigos"}},
    {848, {u"Guild", u"길드", u"Guilde", u"Gilde", u"Gilda", u"Gremio"}},
    {69098, {u"Help", u"도움말", u"Aide", u"Hilfe", u"Guida", u"Ayuda"}},
    {849, {u"Inventory", u"인벤토리", u"Inventaire", u"Inventar", u"Inventario", u"Inventario"}},
    {850, {u"World Map", u"세계 지도", u"Carte du monde", u"Weltkarte", u"Mappa del mondo", u"Mapa del mundo"}},
    {851, {u"Mission Map", u"임무 지도", u"Carte de mission", u"Missionskarte", u"Mappa della missione",
           u"Mapa de la misión"}},
    {852, {u"Observe", u"관전", u"Observer", u"Beobachten", u"Osserva", u"Observar"}},
    {853, {u"Stop Observing", u"관전 종료", u"Arrêter d'observer", u"Beobachten beenden", u"Smetti di osservare",
           u"Dejar de observar"}},
    {854, {u"Options", u"옵션", u"Options", u"Optionen", u"Opzioni", u"Opciones"}},
    {855, {u"Party", u"파티", u"Groupe", u"Gruppe", u"Gruppo", u"Grupo"}},
    {47732, {u"Party Search", u"파티 찾기", u"Recherche de groupe", u"Gruppensuche", u"Cerca gruppo",
             u"Buscar grupo"}},
    {856, {u"Quest Log", u"퀘스트 일지", u"Journal des quêtes", u"Questlog", u"Diario delle missioni",
           u"Diario de misiones"}},
    {1151, {u"Scores", u"점수", u"Scores", u"Punktestand", u"Punteggi", u"Puntuaciones"}},
    // The deck builder: its title (on a map of kind 5 its own), the title with the shown agent's
    // name, the selector's label and entries (primary/secondary), the attributes panel's points.
    {35886, {u"Skills and Attributes", u"스킬 및 능력치", u"Compétences et attributs", u"Fertigkeiten und Attribute",
             u"Abilità e attributi", u"Habilidades y atributos"}},
    {78942, {u"Card Deck", u"카드 덱", u"Paquet de cartes", u"Kartendeck", u"Mazzo di carte", u"Mazo de cartas"}},
    {51772, {u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%",
             u"%str1% - %str2%"}},
    {44161, {u"Professions:", u"직업:", u"Professions :", u"Berufe:", u"Professioni:", u"Profesiones:"}},
    {44162, {u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%", u"%str1%/%str2%",
             u"%str1%/%str2%"}},
    {57737, {u"Attribute points: %num1% of %num2%", u"능력치 포인트: %num1%/%num2%",
             u"Points d'attribut : %num1% sur %num2%", u"Attributpunkte: %num1% von %num2%",
             u"Punti attributo: %num1% su %num2%", u"Puntos de atributo: %num1% de %num2%"}},
    // The template windows: the load dialog's buttons, the summary's attribute line (an
    // attribute's points and name) and the storage menu's entries.
    {50491, {u"Load", u"불러오기", u"Charger", u"Laden", u"Carica", u"Cargar"}},
    {59046, {u"Refresh", u"새로 고침", u"Actualiser", u"Aktualisieren", u"Aggiorna", u"Actualizar"}},
    {59775, {u"Open", u"열기", u"Ouvrir", u"Öffnen", u"Apri", u"Abrir"}},
    {47348, {u"%num1% %str1%", u"%str1% %num1%", u"%num1% %str1%", u"%num1% %str1%", u"%num1% %str1%",
             u"%num1% %str1%"}},
    {54455, {u"Load a build", u"빌드 불러오기", u"Charger une configuration", u"Build laden", u"Carica una build",
             u"Cargar una configuración"}},
    {54456, {u"Manage builds", u"빌드 관리", u"Gérer les configurations", u"Builds verwalten", u"Gestisci le build",
             u"Gestionar configuraciones"}},
    {54457, {u"Save this build", u"이 빌드 저장", u"Enregistrer cette configuration", u"Diesen Build speichern",
             u"Salva questa build", u"Guardar esta configuración"}},
    {59953, {u"Share as a code", u"코드로 공유", u"Partager sous forme de code", u"Als Code teilen", u"Condividi come codice",
             u"Compartir como código"}},
    // The cutscene's skip button and count, its title while the screen is black, and the map
    // label's lines: the regions' names, a guild's map and a guild's name with its tag.
    {755, {u"Skip", u"건너뛰기", u"Passer", u"Überspringen", u"Salta", u"Saltar"}},
    {756, {u"%num1% of %num2% players want to skip", u"%num2%명 중 %num1%명이 건너뛰기를 원합니다",
           u"%num1% joueurs sur %num2% veulent passer", u"%num1% von %num2% Spielern wollen überspringen",
           u"%num1% giocatori su %num2% vogliono saltare", u"%num1% de %num2% jugadores quieren saltar"}},
    {47340, {u"The story continues", u"이야기가 계속됩니다", u"L'histoire continue", u"Die Geschichte geht weiter",
             u"La storia continua", u"La historia continúa"}},
    {47341, {u"Waiting for the other players...", u"다른 플레이어를 기다리는 중...", u"En attente des autres joueurs...",
             u"Warten auf die anderen Spieler...", u"In attesa degli altri giocatori...",
             u"Esperando a los demás jugadores..."}},
    {33061, {u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%", u"%str1% - %str2%",
             u"%str1% - %str2%"}},
    {510, {u"%str1% [%str2%]", u"%str1% [%str2%]", u"%str1% [%str2%]", u"%str1% [%str2%]", u"%str1% [%str2%]",
           u"%str1% [%str2%]"}},
    {819, {u"The Ashen Vale", u"잿빛 골짜기", u"Le Val de Cendre", u"Das Aschental", u"La Valle di Cenere",
           u"El Valle Ceniciento"}},
    {23682, {u"The Northern Reach", u"북부 변경", u"Les Marches du Nord", u"Die Nordmark", u"Le Marche del Nord",
             u"La Marca del Norte"}},
    {23681, {u"The Battle Isles", u"전투의 섬", u"Les Îles de Bataille", u"Die Kampfinseln", u"Le Isole della Battaglia",
             u"Las Islas de Batalla"}},
    {31435, {u"The Sunken Coast", u"가라앉은 해안", u"La Côte Engloutie", u"Die Versunkene Küste",
             u"La Costa Sommersa", u"La Costa Hundida"}},
    {818, {u"The Thorn Highlands", u"가시 고원", u"Les Hautes-Terres d'Épines", u"Das Dornenhochland",
           u"Gli Altopiani di Spine", u"Las Tierras Altas de Espinas"}},
    {1213, {u"The Mistmarsh", u"안개 늪", u"Le Marais des Brumes", u"Der Nebelsumpf", u"La Palude delle Nebbie",
            u"La Ciénaga Brumosa"}},
    {820, {u"The Ember Wastes", u"잉걸불 황무지", u"Les Terres de Braise", u"Die Glutöde", u"Le Lande di Brace",
           u"Los Páramos de Ascuas"}},
    {32240, {u"The Jade Steppe", u"비취 초원", u"La Steppe de Jade", u"Die Jadesteppe", u"La Steppa di Giada",
             u"La Estepa de Jade"}},
    {31434, {u"The Glass Dunes", u"유리 사구", u"Les Dunes de Verre", u"Die Glasdünen", u"Le Dune di Vetro",
             u"Las Dunas de Cristal"}},
    {32241, {u"The Far Shore", u"먼 해안", u"Le Rivage Lointain", u"Das Ferne Ufer", u"La Riva Lontana",
             u"La Orilla Lejana"}},
    {71287, {u"The Hall of Trials", u"시련의 전당", u"La Salle des Épreuves", u"Die Halle der Prüfungen",
             u"La Sala delle Prove", u"La Sala de las Pruebas"}},
    {77605, {u"The Old Kingdom", u"옛 왕국", u"L'Ancien Royaume", u"Das Alte Königreich", u"L'Antico Regno",
             u"El Antiguo Reino"}},
};

// Code 1 to 31 of a table character, 0 for another.
u32 TableCode(char16_t ch) {
    // The index plus one is the code, so the first entry gives 1 and 0 stays free to say that the
    // character is not in the table. The callers use this by testing the result as true or false.
    // The table must not grow past 31 entries: CbStringRecordPack gives the codes from 32 up to
    // the other characters, and a 32nd entry would share its code with the lowest of them.
    for (u32 i = 0; i < TEXT_PACK_TABLE_CODES; ++i) {
        if (TEXT_PACK_TABLE[i] == ch)
            return i + 1;
    }
    return 0;
}

}  // namespace

// The default callback of CbStringFileBuild, which is why it takes a context pointer that it does
// not use. It asks the sources in a fixed order and returns the first pointer that is not null, so
// where two sources word the same id, the one asked earlier wins. The order of the calls is
// therefore part of the result: moving a source up or down can change texts. The text stays with
// its source, and the build reads it without freeing it.
const char16_t* CbStringFileText(void*, u32 language, u32 textId) {
    // The language indexes the six texts of a row unchecked below, so it has to be cut off here. A
    // language from 6 up gets null for each id, and a file built for it holds records that are
    // headers without characters.
    if (language >= 6)
        return nullptr;
    // The table here goes before the other sources, so a row added to it replaces the wording that
    // a later source has for the same id. The other way round, editing a later source changes
    // nothing while the id has a row here. An id without a row costs a walk through the whole
    // table before the next source is asked.
    for (const Wording& w : s_wording) {
        // Ends the search with whatever the row holds. An empty string is an answer like any
        // other, since its pointer is not null, and the later sources are not asked.
        if (w.id == textId)
            return w.text[language];
    }
    // From here on each source must return null for an id that is not its own. One that returned
    // an empty string instead would end the search at its place, and the texts of the sources
    // after it would come out blank. The pointer is tested and not the text's length, so that a
    // source can still give an empty text on purpose.
    if (const char16_t* item = CbItemTextWord(language, textId))
        return item;  // the item texts' ids
    // A different lookup from CbPartyTextWord, which is asked further down. An id that both of
    // them word gets this one's text.
    if (const char16_t* party = PartyTextWord(language, textId))
        return party;  // the party client's result and notice texts
    if (const char16_t* social = CbSocialTextWord(language, textId))
        return social;  // the chat window's, the chat log's and the friends list's
    if (const char16_t* quest = CbQuestTextWord(language, textId))
        return quest;  // the quest log's and its neighbours' (missions, completions, unlocks, help)
    if (const char16_t* credits = CbCreditsTextWord(language, textId))
        return credits;  // the credits table's
    if (const char16_t* feat = CbFeatTextWord(language, textId))
        return feat;  // the feat board's
    if (const char16_t* book = CbBookTextWord(language, textId))
        return book;  // the book window's
    if (const char16_t* constant = CbConstTextWord(language, textId))
        return constant;  // the constant tables' texts
    if (const char16_t* skill = CbSkillTextWord(language, textId))
        return skill;  // the skill list's and the generated skills' names
    // The first id to come this far makes the store's lookup build its maps for all six languages;
    // after that each question is one search in a map. Its texts that share an id with an earlier
    // source do not show.
    if (const char16_t* store = CbStoreTextWord(language, textId))
        return store;  // the store window's and its products'
    if (const char16_t* party = CbPartyTextWord(language, textId))
        return party;  // the party windows'
    if (const char16_t* hud = CbHudTextWord(language, textId))
        return hud;  // the status HUD's
    // The last source's answer goes back untested. Null from it means that none of the sources has
    // the id, which is no error: the build writes a record without characters. A new source can be
    // added above this line in the same form as the others, at the place that its priority calls
    // for.
    return CbVendorTextWord(language, textId);  // the vendor window's
}

// Writes the text as codes of one width, as narrow as its largest code allows. Two passes over the
// text settle the base and the width, and a third writes the bits. A character from the pack table
// uses its table code; another uses its distance from the lowest such character, plus 32. False
// means that packing is impossible or saves nothing, as with a count of 0. The base, bits and data
// are then as the caller left them, because they are first touched after the last test.
bool CbStringRecordPack(const char16_t* text, u32 count, u16* base, u8* bits, TArray<u8>* data) {
    // One more than a char16_t can hold, so whichever character comes first is lower. If the value
    // is still there after the loop, the text had no character outside the table.
    u32 low = 0x10000;
    for (u32 i = 0; i < count; ++i) {
        // Table characters have codes of their own and must not pull the base down. Suppose the
        // table holds the space, and the text is Korean with U+AC00 as its lowest syllable: the
        // base stays at U+AC00 and that syllable gets code 32. With the space counted, the base
        // would be U+0020, the same syllable would get code 0xAC00, and each character would need
        // 16 bits.
        if (!TableCode(text[i]) && text[i] < low)
            low = text[i];
    }
    // The base is itself the lowest character outside the table, so no distance from it is
    // negative. A text made up of table characters has no such character; 0 then fills the field,
    // and none of its codes refers to it.
    u32 base16 = low == 0x10000 ? 0 : low;
    // 1 is the lowest code a character can have, so starting there never overstates the largest
    // one, and it fits the smallest width tried below, one bit.
    u32 maxCode = 1;
    for (u32 i = 0; i < count; ++i) {
        // The two kinds of code share one range of numbers without meeting: 1 to 31 is a place in
        // the table, and 32 and above is the base plus the code less 32. With U+AC00 as the base,
        // U+AC01 becomes 33 and the last Hangul syllable, U+D7A3, becomes 11,203. The writing pass
        // below repeats this reckoning, so a change to one must be made to both.
        u32 code = TableCode(text[i]);
        if (!code)
            code = text[i] - base16 + 32;
        // Codes stop at 16 bits. They run over when a character lies more than 65,503 above the
        // base: with U+0010 as the base, U+FFFF would be 65,535 - 16 + 32 = 65,551. The caller
        // then stores the text plain, which has no such limit.
        if (code > 0xFFFF)
            return false;
        // One width serves the whole text, so the largest code sets the cost of all of them, and
        // one distant character can undo the saving. If a Korean text also held U+0025 and that
        // were not in the table, it would become the base, U+AC00 would turn into code 0xABFB, and
        // each code would take 16 bits.
        if (code > maxCode)
            maxCode = code;
    }
    u32 width = 1;
    // Stops at the smallest width whose range lies above the largest code: 31 needs 5 bits, 32
    // needs 6, and 11,203 needs 14, since it lies between 8,192 and 16,384. The test against
    // 0xFFFF above ends this at 16 at the latest, so the shift stays well within 32 bits.
    while ((1u << width) <= maxCode)
        ++width;
    // Rounded up to whole bytes. Five codes of 5 bits make 25 bits, and (25 + 7) / 8 gives 4
    // bytes, with 7 bits to spare; the plain form would take 10 bytes.
    u32 bytes = (count * width + 7) / 8;
    // Base 0 with 16-bit codes reads as plain unless the data length is odd.
    if (base16 == 0 && width == 16 && !(bytes & 1))
        ++bytes;
    // Packing has to be strictly shorter than two bytes a character, or the plain form is used. At
    // 15 bits, 7 characters take 14 bytes, the same as plain, and are refused, while 8 take 15
    // against 16 and are packed. Codes of 16 bits never save anything and are refused here
    // whatever the base, so a packed record has a width of 1 to 15 and cannot be taken for a plain
    // one.
    if (bytes >= 2 * count)
        return false;
    // The first change to the caller's array, made when nothing can refuse the text any more. The
    // size has to be set before the pointer is taken, as resizing can move the bytes.
    data->SetCount(bytes);
    // The loop below sets bits and never clears one, so the bytes must start at zero. The spare
    // bits at the end stay zero too, and that matters because the record does not hold the number
    // of characters. In the example of 25 bits, the 7 spare ones have room for one more 5-bit
    // code; it reads as 0, a code that no character is given.
    MemZero(data->Ptr(), bytes);
    // Place of the current code's first bit, counted from the start of the data. It grows by the
    // width each round, so it equals i * width at the top of the loop.
    u64 bit = 0;
    for (u32 i = 0; i < count; ++i, bit += width) {
        // The codes were not kept from the pass before, so they are worked out again. Text and
        // base are the same, which gives the same codes, and so each of them fits the width.
        u32 code = TableCode(text[i]);
        if (!code)
            code = text[i] - base16 + 32;
        // The lowest bit goes first, and codes run across byte ends without a gap. At 6 bits, the
        // second code starts at bit 6: its two low bits fill bits 6 and 7 of the first byte, and
        // its other four take bits 0 to 3 of the second. A reader has to collect them in this same
        // order.
        for (u32 b = 0; b < width; ++b) {
            // Dividing the bit's place by 8 gives the byte, and the remainder gives the bit within
            // it. Code 33, which is 32 + 1, written first at 6 bits sets bits 0 and 5, so the
            // first byte holds 0x21 until the next code adds its own bits with the OR.
            if (code & (1u << b))
                (*data)[(u32)((bit + b) / 8)] |= (u8)(1u << ((bit + b) % 8));
        }
    }
    *base = (u16)base16;
    *bits = (u8)width;
    // Base, width and data now describe each other and have to go into the record together: the
    // same bytes read with another base or width give other characters.
    return true;
}

// Appends one record to the array and leaves the records before it as they are. The data is packed
// or laid out plain first, then enciphered, and the header is made last, because it holds the
// final length. The count is the number of char16_t units, without the closing zero. A record is
// appended in every case, even for a text with no characters, which keeps the places of the
// records after it right.
void CbStringRecordBuild(const char16_t* text, u32 count, u64 key, TArray<u8>* out) {
    TArray<u8> data;
    u16 base = 0;
    u8 bits = 16;
    // The tests run from left to right and stop at the first that holds, so a null text is never
    // passed on to be packed. No text, an empty text and a text that packing refuses all take the
    // plain form. A null text must come with a count of 0, since the copying loop below reads as
    // many characters as the count says.
    if (!text || !count || !CbStringRecordPack(text, count, &base, &bits, &data)) {
        // Base 0 with 16 bits is the mark of the plain form. Packing never yields that pair,
        // because it refuses 16-bit codes, so these two fields are enough to tell the forms apart.
        base = 0;
        bits = 16;
        // Two bytes a character, so 10 characters take 20 bytes. With a count of 0 the data is
        // empty and the record ends up as its header alone.
        data.SetCount(2 * count);
        // Stores the low byte first whatever the machine's own order: U+AC00 becomes the bytes 00
        // AC. The string files thus come out the same wherever the tool is run.
        for (u32 i = 0; i < count; ++i)
            StoreLe16(data.Ptr() + 2 * i, text[i]);
    }
    // A key of 0 means that the text is stored as it is, and empty data leaves nothing to
    // encipher. The step comes after packing, and the base and width kept for the header describe
    // the data before it was enciphered. A reader therefore has to decipher first and unpack
    // second.
    if (key && data.Count()) {
        // The cipher is given data as the place for its result, so its input has to be a copy.
        // Reading and writing the same array could change or move bytes that are still to be read.
        TArray<u8> plain(data);
        TextCipher(key, plain.Ptr(), plain.Count(), &data);
    }
    // Taken after the cipher step, from the size that the data has by then. It covers the header
    // as well: 10 plain characters give TEXT_RECORD_HEADER + 20.
    u32 length = TEXT_RECORD_HEADER + data.Count();
    // The length has 16 bits in the header. Without this limit a length of 65,536 would be stored
    // as 0, and whatever steps from record to record by the length would lose its way. A text of
    // 40,000 characters that cannot be packed already needs 80,000 bytes and fails here, before
    // anything has been appended.
    ASSERTMSG(length <= 0xFFFF, "length <= 0xFFFF");
    // The pointer leads into the array's own storage. The header has to be filled in before the
    // characters are added below, because growing the array again may move its bytes and leave
    // this pointer behind.
    u8* header = ByteArrayAppend(out, TEXT_RECORD_HEADER);
    // Counts the whole record and not just the characters, so the start of a record plus this
    // value is the start of the next one.
    StoreLe16(header, (u16)length);
    // Needed to undo the packing: a code c from 32 up stands for the character base + c - 32. For
    // a text made up of table characters, and for a plain one, it is 0.
    StoreLe16(header + 2, base);
    header[4] = bits;
    // Set by hand so that the byte does not depend on what the array's storage held before; the
    // same text and key then give the same header each time.
    header[5] = 0;
    out->Add(data.Ptr(), data.Count());
}

// Builds one whole string file in memory. It asks the callback for each id of the file's block in
// rising order and appends a record for each. Without a callback, CbStringFileText supplies the
// wording; the context is handed to the callback untouched. The callback may return null for an id
// that has no text. Its text is read before the callback is asked again, so a callback of your own
// may use the same buffer for each answer.
void CbStringFileBuild(u32 language, u32 file, u32 strings, CbTextProc proc, void* context, TArray<u8>* out) {
    if (!proc)
        proc = CbStringFileText;
    // The records are appended one by one, so whatever the caller's array held has to go first, or
    // the file would begin with it.
    out->SetCount(0);
    // With 100 strings to a file, file 2 covers the ids 200 to 299. The upper end is left out, so
    // neighbouring files meet without a gap or an overlap. No id may be skipped, even one without
    // a text: a record does not hold its id, and a missing one would shift each text after it in
    // the file to the wrong id.
    for (u32 id = file * strings; id < (file + 1) * strings; ++id) {
        const char16_t* text = proc(context, language, id);
        // The key is chosen for each id, so enciphered and clear records can stand side by side in
        // one file. For an id that is not secure, no key is asked for and 0 leaves the text clear.
        // The header has no field that says whether a record is enciphered, so a reader has to put
        // the same question about the id.
        u64 key = ConstTextIsSecure(id) ? ConstTextGetSandboxKey(id) : 0;
        // Keeps StrLen away from a null text and gives the count of 0 that CbStringRecordBuild
        // needs with it. An id without a text and one with an empty text thus get the same record.
        CbStringRecordBuild(text, text ? StrLen(text) : 0, key, out);
    }
}

// Builds one language's file and stores it under the archive id that belongs to the pair of
// language and file number. The callback may be null, which selects the default wording further
// down. False means that the pair has no archive id or that the file could not be opened; in both
// cases nothing has been written.
bool CbStringFileWrite(HArchive archive, u32 language, u32 file, CbTextProc proc, void* context) {
    u32 fileId = ConstTextGetFileId(language, file);
    // An id of 0 stands for a pair that has no file. The test comes first, so that no texts are
    // looked up, packed or enciphered for a file that cannot be stored.
    if (!fileId)
        return false;
    TArray<u8> bytes;
    // The bytes are complete before the file is opened, so it is open no longer than the writing
    // takes, and a failed opening leaves no more than a local array to drop. The number of strings
    // fixes where each text lies: id n belongs to file n / CONST_TEXT_STRINGS_PER_FILE, at place n
    // % CONST_TEXT_STRINGS_PER_FILE. A lookup that uses another number would find the wrong
    // record.
    CbStringFileBuild(language, file, CONST_TEXT_STRINGS_PER_FILE, proc, context, &bytes);
    HFile f = FileOpenFromArchive(archive, fileId, 0, FILE_OPEN_WRITE);
    // There is no handle to close on this path, and the built bytes are freed as the function
    // returns.
    if (!f)
        return false;
    // The whole file goes out in one call, with nothing before the records: its first bytes are
    // the header of the record for the block's first id.
    FileWrite(f, bytes.Ptr(), bytes.Count());
    // The two early returns come before there is a handle, so this one call closes the file on the
    // only path that opened it. A return added between the opening and this line would have to
    // close it as well.
    HandleClose(f);
    return true;
}

// Goes through each pair of language and file number. The result of a single write is not looked
// at, so a pair without an archive id is passed over and the rest are still written. The callback
// and its context are left to the defaults of the declaration.
void CbStringFilesWriteAll(HArchive archive) {
    for (u32 language = 0; language < CONST_TEXT_LANGUAGES; ++language) {
        // Each file is built and written on its own, and nothing is carried from one to the next
        // in this code, so neither the order of the languages nor that of the files changes what a
        // file contains.
        for (u32 file = 0; file < CONST_TEXT_FILES; ++file)
            CbStringFileWrite(archive, language, file);
    }
}
