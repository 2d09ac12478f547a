// The travel panel forms. Every panel is 320 by 220: the map's name across the top, its
// thumbnail in a border on the left under it, its description beside the thumbnail, the district
// pick above the buttons (Cancel on the left, Travel on the right) along the bottom. The guild
// hall's panel has no district pick; the port panel names the crossing under the title and lists
// the ports to sail from below it (316 high). A contested map's holder shows its tabard in the
// thumbnail's lower right corner.
#include "Tools/ContentBuilder/CbWorldMapForms.h"

#include <string>

namespace {

constexpr char16_t WORLD_MAP_FORMS[] =
    u"[GmMapInfo]\r\n"
    u"DefSize = 320, 220\r\n"
    u"TxtTitle = 12, 10, 296, 22, LRT\r\n"
    u"BorderThumb = 10, 38, 132, 100, LT\r\n"
    u"ImgThumb = 12, 40, 128, 96, LT\r\n"
    u"TabardAlliance = 100, 88, 36, 44, LT\r\n"
    u"TxtDesc = 150, 38, 160, 100, LRT\r\n"
    u"District = 12, 146, 296, 24, LRB\r\n"
    u"BtnCancel = 12, 180, 110, 28, LB\r\n"
    u"BtnTravel = 198, 180, 110, 28, RB\r\n"
    u"\r\n"
    u"[GmMapInfo-GuildHall]\r\n"
    u"DefSize = 320, 220\r\n"
    u"TxtTitle = 12, 10, 296, 22, LRT\r\n"
    u"BorderThumb = 10, 38, 132, 100, LT\r\n"
    u"ImgThumb = 12, 40, 128, 96, LT\r\n"
    u"TabardAlliance = 100, 88, 36, 44, LT\r\n"
    u"TxtDesc = 150, 38, 160, 130, LRTB\r\n"
    u"BtnCancel = 12, 180, 110, 28, LB\r\n"
    u"BtnTravel = 198, 180, 110, 28, RB\r\n"
    u"\r\n"
    u"[GmMapInfo-UsingPortList]\r\n"
    u"DefSize = 320, 316\r\n"
    u"TxtTitle = 12, 10, 296, 22, LRT\r\n"
    u"TxtPorts = 12, 34, 296, 20, LRT\r\n"
    u"ListPorts = 12, 56, 296, 68, LRT\r\n"
    u"BorderThumb = 10, 134, 132, 100, LT\r\n"
    u"ImgThumb = 12, 136, 128, 96, LT\r\n"
    u"TabardAlliance = 100, 184, 36, 44, LT\r\n"
    u"TxtDesc = 150, 134, 160, 100, LRT\r\n"
    u"District = 12, 242, 296, 24, LRB\r\n"
    u"BtnCancel = 12, 276, 110, 28, LB\r\n"
    u"BtnTravel = 198, 276, 110, 28, RB\r\n";

}  // namespace

std::u16string CbWorldMapForms() { return WORLD_MAP_FORMS; }
