#include "Tools/ContentBuilder/CbStartFiles.h"

#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgFmt.h"
#include "Kx/Const/ConstManifest.h"
#include "Kx/Const/ConstText.h"
#include "Kx/Ui/Dialog/DlgOptions.h"
#include "Tools/ContentBuilder/CbAnnouncements.h"
#include "Tools/ContentBuilder/CbComposite.h"
#include "Tools/ContentBuilder/CbEffects.h"
#include "Tools/ContentBuilder/CbInventoryForms.h"
#include "Tools/ContentBuilder/CbLoadArt.h"
#include "Tools/ContentBuilder/CbPregameArt.h"
#include "Tools/ContentBuilder/CbPregameScene.h"
#include "Tools/ContentBuilder/CbShellArt.h"
#include "Tools/ContentBuilder/CbSound.h"
#include "Tools/ContentBuilder/CbStartMenuArt.h"
#include "Tools/ContentBuilder/CbStringFile.h"
#include "Tools/ContentBuilder/CbStoreForms.h"
#include "Tools/ContentBuilder/CbVendorForms.h"
#include "Tools/ContentBuilder/CbWorldMapForms.h"

namespace {

constexpr u32 UI_FORM_FILE = 96337;

// The forms in their design size of 1,024 by 768 units. Each row is x, y, width, height and the
// edges it keeps (L, R, T, B; none: centred); "Game" follows the whole screen, the title-bar
// buttons the top right corner, the rating notice sits top right and the options window in the
// middle; the login screen keeps its dialogs (the login, the licence, the matrix card, the
// address change and validation, the game-account choice and the secondary authentication) in
// the middle over the bottom bar, and the login dialog, its credential control and the address
// change stack their rows from the top; the account-creation window fills the screen with its
// title along the top, its page in the middle (the start page's banner, header and create
// option; the e-mail page's explanation and its four fields, each with its rule's mark and
// text) and its buttons on the bottom bar, going back on the left and on on the right; the
// load screen names its
// map above the bottom edge, centred, and the game server's address in the bottom right corner;
// the reconnect dialog stands its icon at the top left, its message and countdown beside it and
// its two buttons centred along the bottom; the chat window keeps its state button in the
// bottom left corner and its log above everything else, with the tab row, the boxes (the
// whisper's recipient before the message) along the bottom and the filter strip along the top
// while it is open; the pregame keeps its status icon in the bottom right corner; the character select screen keeps the character's
// panel top left, the sort box top right, the cards across the lower half and its buttons along
// the bottom edge; character creation and the page of its kind keep their title along the top,
// their page in the middle, going back on the left and on (or Create) on the right of the
// bottom edge; the friends list's status row holds the character's name over the status
// label and its list. The game view's HUD elements that the player has not placed take their
// place here: the compass in the top right corner, below the title-bar buttons, at the size its
// art is drawn for (256 wide, a tenth more in height for the flag buttons below the face).
constexpr char16_t UI_FORMS[] =
    u"[SCREEN]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Game = 0, 0, 1024, 768, LRTB\r\n"
    u"\r\n"
    u"[UiRoot]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"BtnMin = 954, 2, 22, 20, RT\r\n"
    u"BtnRestore = 978, 2, 22, 20, RT\r\n"
    u"BtnExit = 1002, 2, 20, 20, RT\r\n"
    u"RatingKorea = 758, 24, 256, 128, RT\r\n"
    u"\r\n"
    u"[UiOptions]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Options = 262, 159, 500, 450\r\n"
    u"\r\n"
    u"[ActFrLogin]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Login = 352, 300, 320, 316\r\n"
    u"BottomBar = 0, 728, 1024, 40, LRB\r\n"
    u"HideUi = 12, 738, 24, 20, LB\r\n"
    u"OptionsBtn = 892, 736, 120, 24, RB\r\n"
    u"RatingKorea = 758, 24, 256, 128, RT\r\n"
    u"RatingKoreaReason = 758, 156, 256, 64, RT\r\n"
    u"RatingKoreaTxt = 758, 224, 256, 40, RT\r\n"
    u"Motd = 24, 300, 300, 400, LT\r\n"
    u"Eula = 232, 164, 560, 440\r\n"
    u"MatrixCard = 298, 219, 428, 330\r\n"
    u"Rename = 302, 219, 420, 330\r\n"
    u"ValidationError = 282, 224, 460, 320\r\n"
    u"ChooseAccount = 312, 204, 400, 360\r\n"
    u"SecondaryAuth = 298, 271, 428, 226\r\n"
    u"\r\n"
    u"[ActDlgLogin]\r\n"
    u"DefSize = 292, 290\r\n"
    u"Login = 2, 6, 288, 140, LRT\r\n"
    u"TxtTerritory = 2, 150, 120, 20, LT\r\n"
    u"DrpTerritory = 126, 150, 164, 20, LRT\r\n"
    u"BtnLogin = 86, 176, 120, 28, T\r\n"
    u"BtnCreate = 2, 210, 288, 18, LRT\r\n"
    u"BtnForgot = 2, 230, 288, 18, LRT\r\n"
    u"BtnNetDiag = 2, 250, 288, 18, LRT\r\n"
    u"UrlSupport = 2, 270, 288, 18, LRT\r\n"
    u"\r\n"
    u"[ActCtlLogin]\r\n"
    u"DefSize = 288, 140\r\n"
    u"TxtAccount = 0, 0, 288, 20, LRT\r\n"
    u"EditAccount = 0, 22, 288, 26, LRT\r\n"
    u"TxtPassword = 0, 56, 288, 20, LRT\r\n"
    u"EditPassword = 0, 78, 288, 26, LRT\r\n"
    u"BtnRemember = 0, 112, 288, 22, LRT\r\n"
    u"\r\n"
    u"[ActCtlChangeEmail]\r\n"
    u"DefSize = 392, 304\r\n"
    u"TxtTitle = 0, 0, 392, 40, LRT\r\n"
    u"TxtEmail1 = 0, 48, 392, 20, LRT\r\n"
    u"EditEmail1 = 0, 70, 392, 26, LRT\r\n"
    u"TxtEmail2 = 0, 104, 392, 20, LRT\r\n"
    u"EditEmail2 = 0, 126, 392, 26, LRT\r\n"
    u"TxtPass = 0, 160, 392, 20, LRT\r\n"
    u"EditPass = 0, 182, 392, 26, LRT\r\n"
    u"BtnSubmit = 84, 268, 110, 28, B\r\n"
    u"BtnCancel = 198, 268, 110, 28, B\r\n"
    u"\r\n"
    u"[ActCreate-Base]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"TopBarText = 0, 24, 1024, 40, LRT\r\n"
    u"Login = 242, 234, 540, 300\r\n"
    u"Email = 262, 84, 500, 600\r\n"
    u"BottomBar = 0, 728, 1024, 40, LRB\r\n"
    u"BtnCancel = 16, 734, 120, 28, LB\r\n"
    u"BtnPrev = 16, 734, 120, 28, LB\r\n"
    u"BtnNext = 888, 734, 120, 28, RB\r\n"
    u"BtnCreate = 888, 734, 120, 28, RB\r\n"
    u"\r\n"
    u"[ActCreate-CreateLogin]\r\n"
    u"DefSize = 540, 300\r\n"
    u"BorderCreate = 0, 0, 540, 300, LRTB\r\n"
    u"ImgBanner = 14, 16, 512, 64, T\r\n"
    u"Header = 24, 96, 492, 110, LRT\r\n"
    u"BtnCreate = 150, 232, 240, 32, T\r\n"
    u"\r\n"
    u"[ActCrEmail]\r\n"
    u"DefSize = 500, 600\r\n"
    u"Border = 0, 0, 500, 600, LRTB\r\n"
    u"EmailExplain = 20, 16, 460, 60, LRT\r\n"
    u"EmailPolicyText = 20, 80, 460, 40, LRT\r\n"
    u"EmailAgeText = 20, 124, 460, 40, LRT\r\n"
    u"EmailText = 20, 176, 420, 20, LT\r\n"
    u"EmailEdit = 20, 198, 420, 26, LRT\r\n"
    u"ErrorEmailImg = 448, 195, 32, 32, RT\r\n"
    u"ErrorEmail = 20, 228, 460, 18, LRT\r\n"
    u"EmailVerifyText = 20, 264, 420, 20, LT\r\n"
    u"EmailVerifyEdit = 20, 286, 420, 26, LRT\r\n"
    u"ErrorEmailVerifyImg = 448, 283, 32, 32, RT\r\n"
    u"ErrorEmailVerify = 20, 316, 460, 18, LRT\r\n"
    u"PasswordText = 20, 352, 420, 20, LT\r\n"
    u"PasswordEdit = 20, 374, 420, 26, LRT\r\n"
    u"ErrorPasswordImg = 448, 371, 32, 32, RT\r\n"
    u"ErrorPassword = 20, 404, 460, 18, LRT\r\n"
    u"PasswordVerifyText = 20, 440, 420, 20, LT\r\n"
    u"PasswordVerifyEdit = 20, 462, 420, 26, LRT\r\n"
    u"ErrorPasswordVerifyImg = 448, 459, 32, 32, RT\r\n"
    u"ErrorPasswordVerify = 20, 492, 460, 18, LRT\r\n"
    u"\r\n"
    u"[UiPregame]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"DnStat = 1000, 748, 16, 16, RB\r\n"
    u"\r\n"
    u"[UiCharSelect]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Info = 24, 24, 280, 180, LT\r\n"
    u"Sort = 744, 24, 256, 24, RT\r\n"
    u"Purchase = 744, 64, 256, 160, RT\r\n"
    u"Selector = 0, 400, 1024, 300, LRB\r\n"
    u"SlotCount = 412, 700, 200, 20, B\r\n"
    u"Logout = 16, 728, 120, 28, LB\r\n"
    u"EditAcct = 144, 728, 120, 28, LB\r\n"
    u"CharDelete = 272, 728, 120, 28, LB\r\n"
    u"CharRename = 400, 728, 120, 28, LB\r\n"
    u"StatusOverride = 592, 730, 140, 24, RB\r\n"
    u"CharCreate = 740, 728, 130, 28, RB\r\n"
    u"CharCreateNoChar = 740, 728, 130, 28, RB\r\n"
    u"Play = 878, 728, 130, 28, RB\r\n"
    u"PlayNoChar = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[Attributes-ListItem]\r\n"
    u"DefSize = 240, 32\r\n"
    u"Name = 4, 6, 132, 20, LRT\r\n"
    u"BtnDec = 140, 0, 32, 32, RT\r\n"
    u"Level = 172, 6, 34, 20, RT\r\n"
    u"BtnInc = 206, 0, 32, 32, RT\r\n"
    u"\r\n"
    u"[CharCreate-StateChapterSelection]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"StateTitle = 0, 24, 1024, 40, LRT\r\n"
    u"Chapter = 0, 72, 1024, 640, LRTB\r\n"
    u"Profession = 0, 72, 1024, 640, LRTB\r\n"
    u"Sex = 0, 72, 1024, 640, LRTB\r\n"
    u"Name = 312, 300, 400, 168\r\n"
    u"State = 0, 0, 1024, 34, LRT\r\n"
    u"Appearance = 0, 72, 1024, 640, LRTB\r\n"
    u"BodyScale = 512, 72, 512, 640, RTB\r\n"
    u"ItemColor = 16, 96, 340, 530, LT\r\n"
    u"Doll = 16, 680, 600, 32, LB\r\n"
    u"CameraHelp = 16, 560, 300, 150, LB\r\n"
    u"StateCancel = 16, 728, 130, 28, LB\r\n"
    u"StatePrev = 16, 728, 130, 28, LB\r\n"
    u"StateNext = 878, 728, 130, 28, RB\r\n"
    u"StateCreate = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[CharCreate-StateProfession]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"StateTitle = 0, 24, 1024, 40, LRT\r\n"
    u"Chapter = 0, 72, 1024, 640, LRTB\r\n"
    u"Profession = 0, 72, 1024, 640, LRTB\r\n"
    u"Sex = 0, 72, 1024, 640, LRTB\r\n"
    u"Name = 312, 300, 400, 168\r\n"
    u"State = 0, 0, 1024, 34, LRT\r\n"
    u"Appearance = 0, 72, 1024, 640, LRTB\r\n"
    u"BodyScale = 512, 72, 512, 640, RTB\r\n"
    u"ItemColor = 16, 96, 340, 530, LT\r\n"
    u"Doll = 16, 680, 600, 32, LB\r\n"
    u"CameraHelp = 16, 560, 300, 150, LB\r\n"
    u"StateCancel = 16, 728, 130, 28, LB\r\n"
    u"StatePrev = 16, 728, 130, 28, LB\r\n"
    u"StateNext = 878, 728, 130, 28, RB\r\n"
    u"StateCreate = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[CharCreate-StateSex]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"StateTitle = 0, 24, 1024, 40, LRT\r\n"
    u"Chapter = 0, 72, 1024, 640, LRTB\r\n"
    u"Profession = 0, 72, 1024, 640, LRTB\r\n"
    u"Sex = 0, 72, 1024, 640, LRTB\r\n"
    u"Name = 312, 300, 400, 168\r\n"
    u"State = 0, 0, 1024, 34, LRT\r\n"
    u"Appearance = 0, 72, 1024, 640, LRTB\r\n"
    u"BodyScale = 512, 72, 512, 640, RTB\r\n"
    u"ItemColor = 16, 96, 340, 530, LT\r\n"
    u"Doll = 16, 680, 600, 32, LB\r\n"
    u"CameraHelp = 16, 560, 300, 150, LB\r\n"
    u"StateCancel = 16, 728, 130, 28, LB\r\n"
    u"StatePrev = 16, 728, 130, 28, LB\r\n"
    u"StateNext = 878, 728, 130, 28, RB\r\n"
    u"StateCreate = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[CharCreate-StateAppearance]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"StateTitle = 0, 24, 1024, 40, LRT\r\n"
    u"Chapter = 0, 72, 1024, 640, LRTB\r\n"
    u"Profession = 0, 72, 1024, 640, LRTB\r\n"
    u"Sex = 0, 72, 1024, 640, LRTB\r\n"
    u"Name = 312, 300, 400, 168\r\n"
    u"State = 0, 0, 1024, 34, LRT\r\n"
    u"Appearance = 0, 72, 1024, 640, LRTB\r\n"
    u"BodyScale = 512, 72, 512, 640, RTB\r\n"
    u"ItemColor = 16, 96, 340, 530, LT\r\n"
    u"Doll = 16, 680, 600, 32, LB\r\n"
    u"CameraHelp = 16, 560, 300, 150, LB\r\n"
    u"StateCancel = 16, 728, 130, 28, LB\r\n"
    u"StatePrev = 16, 728, 130, 28, LB\r\n"
    u"StateNext = 878, 728, 130, 28, RB\r\n"
    u"StateCreate = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[CharCreate-StateBody]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"StateTitle = 0, 24, 1024, 40, LRT\r\n"
    u"Chapter = 0, 72, 1024, 640, LRTB\r\n"
    u"Profession = 0, 72, 1024, 640, LRTB\r\n"
    u"Sex = 0, 72, 1024, 640, LRTB\r\n"
    u"Name = 312, 300, 400, 168\r\n"
    u"State = 0, 0, 1024, 34, LRT\r\n"
    u"Appearance = 0, 72, 1024, 640, LRTB\r\n"
    u"BodyScale = 512, 72, 512, 640, RTB\r\n"
    u"ItemColor = 16, 96, 340, 530, LT\r\n"
    u"Doll = 16, 680, 600, 32, LB\r\n"
    u"CameraHelp = 16, 560, 300, 150, LB\r\n"
    u"StateCancel = 16, 728, 130, 28, LB\r\n"
    u"StatePrev = 16, 728, 130, 28, LB\r\n"
    u"StateNext = 878, 728, 130, 28, RB\r\n"
    u"StateCreate = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[CharCreate-StateName]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"StateTitle = 0, 24, 1024, 40, LRT\r\n"
    u"Chapter = 0, 72, 1024, 640, LRTB\r\n"
    u"Profession = 0, 72, 1024, 640, LRTB\r\n"
    u"Sex = 0, 72, 1024, 640, LRTB\r\n"
    u"Name = 312, 300, 400, 168\r\n"
    u"State = 0, 0, 1024, 34, LRT\r\n"
    u"Appearance = 0, 72, 1024, 640, LRTB\r\n"
    u"BodyScale = 512, 72, 512, 640, RTB\r\n"
    u"ItemColor = 16, 96, 340, 530, LT\r\n"
    u"Doll = 16, 680, 600, 32, LB\r\n"
    u"CameraHelp = 16, 560, 300, 150, LB\r\n"
    u"StateCancel = 16, 728, 130, 28, LB\r\n"
    u"StatePrev = 16, 728, 130, 28, LB\r\n"
    u"StateNext = 878, 728, 130, 28, RB\r\n"
    u"StateCreate = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[CharCreate-ItemColorPick]\r\n"
    u"DefSize = 326, 66\r\n"
    u"ItemIcon = 0, 1, 64, 64, LT\r\n"
    u"Colors = 72, 1, 248, 31, LT\r\n"
    u"\r\n"
    u"[CharCreate-ItemColorPickHead]\r\n"
    u"DefSize = 326, 66\r\n"
    u"ItemIcon = 0, 1, 64, 64, LT\r\n"
    u"Colors = 72, 1, 248, 31, LT\r\n"
    u"ShowHead = 72, 40, 200, 20, LT\r\n"
    u"\r\n"
    u"[CharCreate-ItemColorNoHelmColor]\r\n"
    u"DefSize = 326, 66\r\n"
    u"ItemIcon = 0, 1, 64, 64, LT\r\n"
    u"ShowHead = 72, 23, 200, 20, LT\r\n"
    u"\r\n"
    u"[CharCreate-Doll]\r\n"
    u"DefSize = 600, 32\r\n"
    u"Download = 0, 0, 600, 32, LRTB\r\n"
    u"\r\n"
    u"[CharCreate-CameraHelp]\r\n"
    u"DefSize = 300, 150\r\n"
    u"TxtHelp = 0, 0, 300, 40, LRT\r\n"
    u"ImgHelp = 22, 44, 256, 106, LRTB\r\n"
    u"\r\n"
    u"[CharCreate-PvpPvm]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Title = 0, 24, 1024, 40, LRT\r\n"
    u"Cards = 0, 72, 1024, 640, LRTB\r\n"
    u"Back = 16, 728, 130, 28, LB\r\n"
    u"Next = 878, 728, 130, 28, RB\r\n"
    u"\r\n"
    u"[Loading]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"Mission = 112, 664, 800, 48, B\r\n"
    u"ServerIp = 764, 744, 252, 18, RB\r\n"
    u"\r\n"
    u"[DlgReconnect]\r\n"
    u"DefSize = 420, 176\r\n"
    u"ImgIcon = 16, 16, 64, 64, LT\r\n"
    u"TxtMessage = 96, 16, 308, 80, LRT\r\n"
    u"TxtTimer = 96, 100, 308, 20, LRT\r\n"
    u"BtnYes = 102, 132, 100, 28, B\r\n"
    u"BtnNo = 218, 132, 100, 28, B\r\n"
    u"\r\n"
    u"[GmChat]\r\n"
    u"DefSize = 500, 300\r\n"
    u"BtnStateSwitch = 0, 268, 40, 32, LB\r\n"
    u"Log = 44, 0, 456, 264, LRTB\r\n"
    u"\r\n"
    u"[GmChat-MessageOnly]\r\n"
    u"DefSize = 500, 300\r\n"
    u"BtnStateSwitch = 0, 268, 40, 32, LB\r\n"
    u"Filters = 44, 0, 456, 22, LRT\r\n"
    u"Log = 44, 24, 456, 216, LRTB\r\n"
    u"Tabs = 44, 242, 456, 24, LRB\r\n"
    u"EditMessage = 44, 270, 456, 26, LRB\r\n"
    u"\r\n"
    u"[GmChat-NameAndMessage]\r\n"
    u"DefSize = 500, 300\r\n"
    u"BtnStateSwitch = 0, 268, 40, 32, LB\r\n"
    u"Filters = 44, 0, 456, 22, LRT\r\n"
    u"Log = 44, 24, 456, 216, LRTB\r\n"
    u"Tabs = 44, 242, 456, 24, LRB\r\n"
    u"EditName = 44, 270, 130, 26, LB\r\n"
    u"EditMessage = 178, 270, 322, 26, LRB\r\n"
    u"\r\n"
    u"[FriendsListStatus]\r\n"
    u"DefSize = 300, 52\r\n"
    u"CharName = 0, 0, 300, 22, LRT\r\n"
    u"StatusLabel = 0, 28, 90, 22, LT\r\n"
    u"StatusList = 94, 26, 206, 26, LRT\r\n"
    u"\r\n"
    // The game view's HUD, laid out so that no two of the player's elements overlap on the
    // design screen: the district, the party panel and the observer's lists down the top left;
    // the target, the mission's progress, notices, blurbs and the NPC dialogues down the middle;
    // the compass in the top right corner at the size its art is laid out for, then the clock,
    // the mission status, the skill and damage monitors and hints down the right edge; the skill bar at the bottom centre with
    // the weapon bar, the bundle and the trade button on its right, the experience bar under it
    // and the health and energy bars, effects, upkeep and warm-up stacked over it; the chat
    // above the start menu's bar in the bottom left corner, the download indicator in the bottom
    // right one. The performance line, the animation monitor and a book are laid over the rest.
    u"[GmView]\r\n"
    u"DefSize = 1024, 768\r\n"
    u"District = 8, 8, 240, 24, LT\r\n"
    u"Party = 8, 36, 240, 320, LT\r\n"
    u"ObserveAuto = 8, 36, 240, 120, LT\r\n"
    u"ObservedPartiesHud = 8, 160, 240, 320, LT\r\n"
    u"Target = 312, 8, 400, 48, T\r\n"
    u"MissionProgress = 312, 60, 400, 48, T\r\n"
    u"NotifyText = 272, 112, 480, 48, T\r\n"
    u"Blurb = 272, 164, 480, 120, T\r\n"
    u"NpcDialogue1 = 312, 290, 400, 200\r\n"
    u"NpcDialogue2 = 312, 494, 400, 60\r\n"
    u"StClock = 908, 314, 108, 20, RT\r\n"
    u"Compass = 760, 28, 256, 282, RT\r\n"
    u"MissionStatus = 816, 340, 200, 100, RT\r\n"
    u"SkillMonitor = 816, 448, 200, 92, R\r\n"
    u"DamageMonitor = 816, 548, 200, 52, RB\r\n"
    u"Hint = 776, 604, 240, 88, RB\r\n"
    u"SkillWarmup = 412, 560, 200, 28, B\r\n"
    u"SkillUpkeep = 312, 594, 400, 24, B\r\n"
    u"Effects = 312, 622, 400, 26, B\r\n"
    u"StatHealth = 312, 652, 400, 20, B\r\n"
    u"StatEnergy = 312, 676, 400, 20, B\r\n"
    u"SkillBar = 312, 700, 400, 52, B\r\n"
    u"WeaponBar = 716, 700, 104, 52, B\r\n"
    u"Bundle = 824, 700, 52, 52, B\r\n"
    u"BtnTrade = 880, 712, 80, 28, B\r\n"
    u"LevelProgress = 312, 756, 400, 10, B\r\n"
    u"Chat = 8, 440, 296, 296, LB\r\n"
    u"StartMenuBar = 0, 740, 160, 28, LB\r\n"
    u"DnStat = 1000, 748, 16, 16, RB\r\n"
    u"Perf = 312, 360, 400, 20, T\r\n"
    u"AnimMonitor = 8, 36, 300, 200, LT\r\n"
    u"Book = 262, 84, 500, 600\r\n";

// The game view's floating windows by their frame names, each in the size it opens with and
// centred on the screen until the player moves it (its window preference then holds the place).
// A size of 0 x 0 lets the window take its own measure: the inventory grows with the open bag's
// page below its column, which a fixed size would push out under its bottom edge.
struct GameViewDialog {
    const char16_t* name;
    u32 width, height;
};
constexpr GameViewDialog GAME_VIEW_DIALOGS[] = {
    {u"AgentCommander0", 240, 180}, {u"AgentCommander1", 240, 180}, {u"AgentCommander2", 240, 180},
    {u"AgentCommander3", 240, 180}, {u"AgentCommander4", 240, 180}, {u"AgentCommander5", 240, 180},
    {u"AgentCommander6", 240, 180}, {u"Announcement", 420, 320}, {u"Attributes", 360, 440},
    {u"AutoTourn", 520, 400}, {u"DeckBuilder", 640, 480}, {u"Dye", 320, 280}, {u"FeatBoard", 560, 420},
    {u"Friends", 360, 460}, {u"Guild", 560, 440}, {u"HairStyle", 320, 320}, {u"HelpGuide", 480, 420},
    {u"Inventory", 0, 0}, {u"InvAccount", 520, 440}, {u"InvAggregate", 480, 420},
    {u"InvAuxiliary", 320, 260}, {u"InvEquipSet", 360, 200}, {u"InvUpgrade", 360, 260},
    {u"MapWindow", 480, 380}, {u"MercenaryRoster", 420, 380}, {u"NPCInteract", 400, 320},
    {u"ObserveSelect", 480, 420}, {u"PartyBattle", 400, 300}, {u"PartyMinions", 280, 320},
    {u"PartySearch", 560, 440}, {u"PetCommanderPlayer", 240, 160}, {u"PetCommanderHero0", 240, 160},
    {u"PetCommanderHero1", 240, 160}, {u"PetCommanderHero2", 240, 160}, {u"PetCommanderHero3", 240, 160},
    {u"PetCommanderHero4", 240, 160}, {u"PetCommanderHero5", 240, 160}, {u"PetCommanderHero6", 240, 160},
    {u"PvpItemCreate", 520, 440}, {u"Quest", 420, 560}, {u"Salvage", 360, 260}, {u"ScoreChart", 480, 380},
    {u"SelectMission", 360, 420}, {u"DlgSkillCapture", 400, 300}, {u"DlgSkillPlace", 400, 300},
    {u"SkillTome", 520, 420}, {u"TempltCodeEquip", 420, 200}, {u"TempltCodeSkill", 420, 200},
    {u"TempltLoadEquip", 420, 380}, {u"TempltLoadSkill", 420, 380}, {u"TempltManage", 480, 400},
    {u"TempltSaveEquip", 420, 320}, {u"TempltSaveSkill", 420, 320}, {u"DlgTrade", 520, 400},
    {u"Vendor", 520, 440}, {u"Vote", 320, 180}, {u"DevText", 480, 360},
};

std::string Utf16Le(const char16_t* text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t* p = text; *p; ++p) {
        bytes += (char)(*p & 0xFF);
        bytes += (char)(*p >> 8);
    }
    return bytes;
}

// The licence texts: the agreement in English, French, German and Spanish (every other
// language reads the English file).
struct Licence {
    u32 fileId;
    const char16_t* text;
};
constexpr Licence LICENCES[] = {
    {381417,
     u"THORNVALE LICENCE AGREEMENT\r\n\r\n"
     u"By playing Thornvale you agree to play fairly, to keep your account to yourself and to treat "
     u"other players with respect.\r\n\r\n"
     u"The game and its content stay the property of their makers. You may not copy, sell or change "
     u"them, nor run programs that play for you.\r\n\r\n"
     u"We may change this agreement; the game asks you to accept each new version before you play.\r\n"},
    {381418,
     u"CONTRAT DE LICENCE DE THORNVALE\r\n\r\n"
     u"En jouant \u00E0 Thornvale, vous acceptez de jouer loyalement, de garder votre compte pour vous et "
     u"de respecter les autres joueurs.\r\n\r\n"
     u"Le jeu et son contenu restent la propri\u00E9t\u00E9 de leurs auteurs.\r\n"},
    {381419,
     u"LIZENZVEREINBARUNG F\u00DCR THORNVALE\r\n\r\n"
     u"Wer Thornvale spielt, spielt fair, beh\u00E4lt sein Konto f\u00FCr sich und behandelt andere "
     u"Spieler mit Respekt.\r\n\r\n"
     u"Das Spiel und seine Inhalte bleiben Eigentum ihrer Urheber.\r\n"},
    {381420,
     u"ACUERDO DE LICENCIA DE THORNVALE\r\n\r\n"
     u"Al jugar a Thornvale aceptas jugar limpio, no compartir tu cuenta y respetar a los dem\u00E1s "
     u"jugadores.\r\n\r\n"
     u"El juego y su contenido siguen siendo propiedad de sus autores.\r\n"},
};

}  // namespace

std::string CbLicenceFile(u32 fileId) {
    for (const Licence& l : LICENCES)
        if (l.fileId == fileId)
            return Utf16Le(l.text);
    return {};
}

namespace {

// Character creation's item colour group, in both forms (with and without the head's dye
// picker): a label and a slot frame for each armour slot, one under another.
std::u16string ItemColorGroupForms() {
    static const char16_t* const SLOTS[] = {u"Head", u"Torso", u"Legs", u"Hands", u"Feet"};
    constexpr int WIDTH = 340, LABEL_HEIGHT = 18, SLOT_HEIGHT = 84, PITCH = 106;
    std::u16string forms;
    for (const char16_t* form : {u"CharCreate-ItemColorGroup", u"CharCreate-ItemColorGroupNoHelmColor"}) {
        forms += u"\r\n[";
        forms += form;
        const std::string size = "]\r\nDefSize = " + std::to_string(WIDTH) + ", " +
                                 std::to_string((int)std::size(SLOTS) * PITCH) + "\r\n";
        forms.append(size.begin(), size.end());
        for (int i = 0; i < (int)std::size(SLOTS); ++i) {
            const std::string label = "Label = 0, " + std::to_string(i * PITCH) + ", " +
                                      std::to_string(WIDTH) + ", " + std::to_string(LABEL_HEIGHT) +
                                      ", LT\r\n";
            const std::string slot = " = 0, " + std::to_string(i * PITCH + LABEL_HEIGHT) + ", " +
                                     std::to_string(WIDTH) + ", " + std::to_string(SLOT_HEIGHT) + ", LT\r\n";
            forms += SLOTS[i];
            forms.append(label.begin(), label.end());
            forms += SLOTS[i];
            forms.append(slot.begin(), slot.end());
        }
    }
    return forms;
}

}  // namespace

std::string CbUiFormFile() {
    std::u16string forms = UI_FORMS;
    forms += u"\r\n";
    forms += CbVendorForms();
    forms += u"\r\n";
    forms += CbInventoryForms();
    forms += u"\r\n";
    forms += CbWorldMapForms();
    forms += u"\r\n";
    forms += CbStoreForms();
    forms += ItemColorGroupForms();
    forms += u"\r\n[GmView-Dialog]\r\nDefSize = 1024, 768\r\n";
    for (const GameViewDialog& d : GAME_VIEW_DIALOGS) {
        const std::string row = " = " + std::to_string(512 - d.width / 2) + ", " + std::to_string(384 - d.height / 2) +
                                ", " + std::to_string(d.width) + ", " + std::to_string(d.height) + "\r\n";
        forms += d.name;
        forms.append(row.begin(), row.end());
    }
    return Utf16Le(forms.c_str());
}

namespace {

std::map<u32, std::string> BuildStartFiles() {
    std::map<u32, std::string> files = {
        {UI_FORM_FILE, CbUiFormFile()},
        {CB_SOUND_CATEGORY_FILE, CbSoundCategoryFile()},
        {CB_SOUND_ENVIRONMENT_FILE, CbSoundEnvironmentFile()},
        {CB_EFFECTS_FILE_ID, CbEffectsFile()},
        {CB_ANNOUNCEMENT_FILE, CbAnnouncementFile({{"gloom", "Censor"}}, CbRoadAnnouncements())},
    };
    for (const Licence& l : LICENCES)
        files[l.fileId] = CbLicenceFile(l.fileId);
    // The sound page's music-library icons are no start file: the road serves them as the
    // options window asks (SbRoad).
    for (const CbShellArtFile& a : CbShellArtFiles())
        if (a.fileId != DLG_OPT_SOUND_ART_LIBRARY)
            files[a.fileId] = CbShellArt(a.fileId);
    for (const CbLoadArtFile& a : CbLoadArtFiles())
        files[a.fileId] = CbLoadArt(a.fileId);
    for (const auto& [id, bytes] : CbStartMenuArtFiles())
        files[id] = bytes;
    const CbComposite& composite = CbCompositeContent();
    for (u32 id : composite.startFiles)
        files[id] = composite.files.at(id);
    for (u32 id : composite.baseFiles)
        files[id] = composite.files.at(id);
    for (const auto& [id, bytes] : CbPregameSceneFiles())
        files[id] = bytes;
    for (const auto& [id, bytes] : CbPregameArt())
        files[id] = bytes;
    // The string files of the default text language.
    TArray<u8> bytes;
    for (u32 file = 0; file < CONST_TEXT_FILES; ++file) {
        CbStringFileBuild(CONST_MANIFEST0_TEXT_LANGUAGE, file, CONST_TEXT_STRINGS_PER_FILE, nullptr, nullptr, &bytes);
        files[ConstTextFileIdOf(CONST_MANIFEST0_TEXT_LANGUAGE, file)].assign((const char*)bytes.Ptr(), bytes.Count());
    }
    return files;
}

}  // namespace

std::map<u32, std::string> CbStartFiles() {
    // Built once: the region pictures make it a few megabytes that every caller shares.
    static const std::map<u32, std::string> s_files = BuildStartFiles();
    return s_files;
}
