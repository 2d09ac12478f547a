// The built-in font's glyphs: a proportional face in a cell of 18 x 21, characters 33 to 126.
#include "Engine/Gr/Fnt/GrFontInt.h"

namespace {

const u8 DEFAULT_GLYPHS[] = {
#include "Engine/Gr/Fnt/GrFontDefaultData.inc"
};

}  // namespace

const u8* GrFontDefaultGlyphs(u32* size) {
    *size = sizeof DEFAULT_GLYPHS;
    return DEFAULT_GLYPHS;
}
