// The reference transcription of the colour block encoder.
#pragma once

#include "Base/Rtl/Types.h"

namespace ImgDxtRef {
void RefEncodeColor(u32* endpoints, u32* indices, const u32 pixels[16], u32 threshold);
}
