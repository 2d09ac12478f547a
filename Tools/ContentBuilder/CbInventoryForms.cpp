// The inventory forms. The bag bar is a row of the five bag buttons, 36 square, with the trash
// at its end. The equipment panel holds the doll in the middle with the weapon, armour and
// costume slots down either side of it, the cape's slot under the left column, the four
// visibility toggles in a row below, then the gold and the equipment sets' button. The split and
// gold amount windows put their prompt over the count and a row of three buttons (OK, the
// maximum, Cancel); the dye window its four dye slots in a row over the preview, the mix warning
// and its two buttons.
#include "Tools/ContentBuilder/CbInventoryForms.h"

namespace {

constexpr char16_t INVENTORY_FORMS[] =
    u"[Inventory-Bags]\r\n"
    u"DefSize = 236, 40\r\n"
    u"Slot1 = 0, 2, 36, 36, LT\r\n"
    u"Slot2 = 40, 2, 36, 36, LT\r\n"
    u"Slot3 = 80, 2, 36, 36, LT\r\n"
    u"Slot4 = 120, 2, 36, 36, LT\r\n"
    u"Slot5 = 160, 2, 36, 36, LT\r\n"
    u"Trash = 200, 2, 36, 36, LT\r\n"
    u"\r\n"
    u"[Inventory-Equipment]\r\n"
    u"DefSize = 236, 300\r\n"
    u"PrimaryHand = 0, 0, 40, 40, LT\r\n"
    u"ChestArmor = 0, 44, 40, 40, LT\r\n"
    u"LegArmor = 0, 88, 40, 40, LT\r\n"
    u"Gloves = 0, 132, 40, 40, LT\r\n"
    u"Cape = 0, 176, 40, 40, LT\r\n"
    u"SecondaryHand = 196, 0, 40, 40, LT\r\n"
    u"Helm = 196, 44, 40, 40, LT\r\n"
    u"Boots = 196, 88, 40, 40, LT\r\n"
    u"Costume1 = 196, 132, 40, 40, LT\r\n"
    u"Costume2 = 196, 176, 40, 40, LT\r\n"
    u"Doll = 46, 0, 144, 216, LT\r\n"
    u"VisCape = 0, 222, 56, 20, LT\r\n"
    u"VisHelm = 60, 222, 56, 20, LT\r\n"
    u"VisCostume1 = 120, 222, 56, 20, LT\r\n"
    u"VisCostume2 = 180, 222, 56, 20, LT\r\n"
    u"Gold = 0, 246, 236, 20, LT\r\n"
    u"ConfigEquipSets = 0, 270, 140, 28, LT\r\n"
    u"\r\n"
    u"[GmItemSplit]\r\n"
    u"DefSize = 264, 108\r\n"
    u"TxtPrompt = 8, 8, 248, 20, LRT\r\n"
    u"EditValue = 8, 34, 214, 26, LRT\r\n"
    u"Spinner = 226, 34, 30, 26, RT\r\n"
    u"BtnOk = 8, 72, 78, 28, LB\r\n"
    u"BtnMax = 93, 72, 78, 28, LB\r\n"
    u"BtnCancel = 178, 72, 78, 28, RB\r\n"
    u"\r\n"
    u"[GmGoldEdit]\r\n"
    u"DefSize = 232, 26\r\n"
    u"EditPlat = 0, 0, 64, 26, LT\r\n"
    u"SpinPlat = 66, 0, 20, 26, LT\r\n"
    u"IconPlat = 90, 4, 18, 18, LT\r\n"
    u"EditGold = 116, 0, 64, 26, LT\r\n"
    u"SpinGold = 182, 0, 20, 26, LT\r\n"
    u"IconGold = 206, 4, 18, 18, LT\r\n"
    u"\r\n"
    u"[GmGoldSplit]\r\n"
    u"DefSize = 264, 108\r\n"
    u"TxtPrompt = 8, 8, 248, 20, LRT\r\n"
    u"GoldEdit = 16, 34, 232, 26, LT\r\n"
    u"BtnOk = 8, 72, 78, 28, LB\r\n"
    u"BtnMax = 93, 72, 78, 28, LB\r\n"
    u"BtnCancel = 178, 72, 78, 28, RB\r\n"
    u"\r\n"
    u"[GmView-Dye]\r\n"
    u"DefSize = 320, 280\r\n"
    u"Dye1 = 8, 8, 40, 40, LT\r\n"
    u"Dye2 = 52, 8, 40, 40, LT\r\n"
    u"Dye3 = 96, 8, 40, 40, LT\r\n"
    u"Dye4 = 140, 8, 40, 40, LT\r\n"
    u"Preview = 8, 56, 304, 152, LRTB\r\n"
    u"MixWarning = 8, 212, 304, 24, LRB\r\n"
    u"Apply = 8, 244, 110, 28, LB\r\n"
    u"Cancel = 202, 244, 110, 28, RB\r\n";

}  // namespace

std::u16string CbInventoryForms() {
    return INVENTORY_FORMS;
}
