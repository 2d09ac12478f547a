// The markup of marked-up text: tags in angle brackets inside a decoded text change colour,
// font, bold, underline and strike-out, indent blocks, start bulleted items, break lines, place
// images in the flow and mark links. CtlTextMlMarkup reads the tags and lays the text out top
// down in a rectangle; what becomes of each run of text and each image is the sink's business
// (measure it, draw it, make children of it or collect the links). Markup errors are logged and
// skipped, never fatal: the texts come from servers and content. Event thread only.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Gr/GrMaterial.h"

constexpr u32 CTLTEXTML_TEXT_CHARS = 128;  // link texts and "text=" values, terminator included
constexpr u32 CTLTEXTML_MAX_OPEN_TAGS = 256;

// The style in force for a run of text.
struct CtlTextMlStyle {
    u32 linkId;         // the enclosing link's value, 0xFFFFFFFF when it has none
    u32 linkColor;
    u32 linkTextFlags;  // the text flags of the link buttons
    u32 hoverColor;
    u32 textColor;
    u32 textFlags;      // bold 1, strike-out 0x80, underline 0x100, and the owner's
    u32 textStyle;      // -1: the control's own
    u32 nesting;        // open indent and li tags
    u32 link;           // 1 inside a link
    char16_t linkText[CTLTEXTML_TEXT_CHARS];
};

// The defaults of a control's base style.
CtlTextMlStyle CtlTextMlDefaultStyle();

// An image placed in the flow. The material is null for sinks that only place images.
struct CtlTextMlImage {
    HGrMaterial material;
    FrameRect rect;
    FrameVec2 artSize, viewPos, viewSize;
};

class CtlTextMlSink {
public:
    // Whether images take room in the flow (and reach Image); a sink without them lays out the
    // text alone.
    virtual bool PlacesImages() const { return false; }
    // Whether Image wants the images' materials (made from the image list or archive files).
    virtual bool WantsMaterials() const { return false; }
    virtual void Image(const CtlTextMlStyle& style, const CtlTextMlImage& image) {
        (void)style;
        (void)image;
    }
    // Lays out as much of the run as fits the rectangle (wrapping at its right edge), starting
    // from the pen {x from the left edge, y at or below the rectangle's top}; answers the
    // characters taken (at most length), moves the pen to where the run ended and gives the
    // run's bounds (left empty: nothing drawn).
    virtual u32 Run(const CtlTextMlStyle& style, const FrameRect& rect, float pen[2], const char16_t* text,
                    u32 length, FrameRect* bounds) = 0;

protected:
    ~CtlTextMlSink() = default;
};

// The bullet of "<li" items, shared by every marked-up text.
struct CtlTextMlBullet {
    HGrMaterial material;  // null: no bullet
    FrameVec2 artSize, viewPos, size, offset;
};
CtlTextMlBullet& CtlTextMlBulletGet();

// Lays the text out in the rectangle from its top edge down. lineHeight is the control's own
// (the height of text style -1); images are the control's image list ("<img=N"); bounds, when
// given, receives the union of what the runs and images took (left as {0, 0, 0, 0} when
// nothing).
void CtlTextMlMarkup(const CtlTextMlStyle& base, float lineHeight, const FrameRect& rect, FrameRect* bounds,
                     const char16_t* text, const TArray<HGrMaterial>& images, CtlTextMlSink* sink);

// A one-layer material of a texture file (null when the texture cannot be made); arg is the
// texture operation's argument: CTLTEXTML_IMAGE_ARG for images, CTLTEXTML_BULLET_ARG for the
// bullet.
constexpr u32 CTLTEXTML_IMAGE_ARG = 410;
constexpr u32 CTLTEXTML_BULLET_ARG = 18;
HGrMaterial CtlTextMlMaterialFromFile(const char16_t* fileName, u32 arg);
