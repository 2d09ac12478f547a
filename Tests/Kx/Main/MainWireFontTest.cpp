// The program's font table as the frame layer reads it: widths in units of the text height,
// whatever the height, from the graphics font's built-in face (whose "AV" is 22 pixels in its
// 21-pixel cell, the V kerned three pixels into the A).
#include <gtest/gtest.h>

#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Gr/Fnt/GrFont.h"
#include "Kx/Main/MainWire.h"

TEST(MainWireFont, WidthsAreInUnitsOfTheHeight) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeUseContext();
    TimeSetReal(TimeSecondsToFile(600), 100000);
    MainWireGraphicsCore();
    const FrameFontProcs& fonts = FrameFonts();
    HGrFont font = fonts.createDefault();
    ASSERT_NE(font, nullptr);
    for (float height : {21.0f, 42.0f, 10.5f}) {
        float width = -1;
        u32 chars = 0;
        fonts.measureText(font, u"AV", 2, 1e9f, height, 0, &chars, &width);
        EXPECT_EQ(chars, 2u) << height;
        EXPECT_NEAR(width, 22.0f / 21.0f, 1e-5f) << height;
    }
    // What fits is counted in output units: at a height of 42 the A alone (26 units) fits 30.
    u32 chars = 0;
    fonts.measureText(font, u"AV", 2, 30.0f, 42.0f, 0, &chars, nullptr);
    EXPECT_EQ(chars, 1u);
    HandleClose(font);
    TimeUseSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
