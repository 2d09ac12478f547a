// Colour adjustment: one affine colour transform over every pixel of an image, built as a
// floating-point matrix and applied in 16.16 fixed point by one adjuster per format.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Engine/Gr/Img/ImgFmt.h"

// Rows give the output blue, green and red; columns the factors of the input blue, green and
// red and an offset in channel units. Alpha is never transformed.
struct ImgAdjMatrix {
    float m[3][4];
};

// The applied form: each entry times 65,536, truncated and held within 32 bits.
struct ImgAdjFixed {
    i32 m[3][4];
};

class CImgAdjuster {
public:
    CImgAdjuster() = default;
    CImgAdjuster(const CImgAdjuster&) = delete;
    CImgAdjuster& operator=(const CImgAdjuster&) = delete;
    virtual ~CImgAdjuster() = default;
    virtual void Adjust(u8* bits, const Coord2u& dims, const ImgAdjFixed& matrix) const = 0;

    u32 m_format = GR_FORMATS;
    CHashLink m_link;
};

void ImgAdjRegister(CImgAdjuster* adjuster, u32 format);
const CImgAdjuster* ImgAdjFind(u32 format);
u32 ImgAdjCount();

void ImgAdjIdentity(ImgAdjMatrix* m);
void ImgAdjBrightnessContrast(float brightness, float contrast, ImgAdjMatrix* m);
void ImgAdjBrightnessContrast3(float brightnessBlue, float brightnessGreen, float brightnessRed, float contrast,
                               ImgAdjMatrix* m);
void ImgAdjScale(float scaleBlue, float scaleGreen, float scaleRed, ImgAdjMatrix* m);
void ImgAdjHueSaturation(float hue, float saturation, float value, ImgAdjMatrix* m);
// m = l x m: l is applied after what m already does.
void ImgAdjConcat(const ImgAdjMatrix& l, ImgAdjMatrix* m);
void ImgAdjToFixed(const ImgAdjMatrix& m, ImgAdjFixed* fixed);
// One channel value from 8-bit blue, green and red through row `row`.
u32 ImgAdjApply(const ImgAdjFixed& m, u32 row, u32 b, u32 g, u32 r);
void ImgAdjust(u8* const* bits, u32 format, const Coord2u& dims, u32 levels, const ImgAdjMatrix* matrix);
