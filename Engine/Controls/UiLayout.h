// Layout nodes: a small tree of rows, columns, frames and spacers that arranges the children of
// one frame. Written once by a window's code, replayed whenever the frame is laid out or
// measured.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

namespace Ui {

class CLayout {
public:
    enum : u32 {
        CODE_COLUMN = 0,
        CODE_FRAME = 1,
        CODE_SPACER = 2,
        CODE_ROW = 3,
    };
    // Placement codes of the building calls.
    enum : u32 {
        H_LEFT = 0,
        H_CENTER = 1,
        H_RIGHT = 2,
        H_FILL = 3,
        V_TOP = 0,
        V_CENTER = 1,
        V_BOTTOM = 2,
        V_FILL = 3,
    };
    // Dims types of SizeNode::SetSize.
    enum : u32 {
        DIMS_MAXIMUM = 0,
        DIMS_MINIMUM = 1,
        DIMS_EXACT = 2,
    };

    class SizeNode {
    public:
        enum : u8 {
            DIMS_IS_MAX = 1,
            DIMS_IS_MIN = 2,
            DIMS_IS_EXACT = 4,
            DIMS_KEEP_SPACE = 8,
        };
        SizeNode(u32 nodeType, u32 marginFlags) : m_marginFlags(marginFlags), m_nodeType(nodeType) {}
        virtual ~SizeNode() = default;
        // size: for a maximum, a 0 component means unbounded.
        virtual void SetSize(FrameVec2 size, u32 dimsType);
        virtual void SetMargins(float left, float bottom, float right, float top);
        virtual void SetKeepSpace(bool keep);

        u32 m_childId = 0;       // frame nodes
        FrameId m_child = 0;     // frame nodes: the frame last found for m_childId
        float m_spacerSize = 0;  // spacers
        FrameVec2 m_size{0, 0};
        u8 m_dims = 0;
        float m_margins[4] = {0, 0, 0, 0};  // left, bottom, right, top
        u32 m_marginFlags;
        u32 m_nodeType;
    };

    CLayout() = default;
    virtual ~CLayout();
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void SetFrame(FrameId frameId) { m_frameId = frameId; }
    SizeNode* BeginColumn(u32 horizontal, u32 vertical, bool stack);
    SizeNode* BeginRow(u32 horizontal, u32 vertical, bool stack);
    SizeNode* AddFrame(u32 childId, u32 horizontal, u32 vertical, bool stack);
    void AddSpacer(float size, u32 horizontal, u32 vertical);
    void End();
    void Clear();
    void Arrange(const FrameRect& rect);
    FrameVec2 Measure(FrameVec2 maxSize);

protected:
    // The edges a spacer shrinks, from its reduced margin flags.
    virtual u32 FilterSpacerFlags(u32 marginFlags) const;

private:
    SizeNode* NewNode(u32 nodeType, u32 marginFlags);
    SizeNode* BeginGroup(u32 nodeType, u32 horizontal, u32 vertical, bool stack);
    bool IsActive(SizeNode* node) const;
    FrameId ChildOf(SizeNode* node) const;
    void ArrangeNode(u32* index, FrameRect* rect, u32 passMask);
    FrameVec2 MeasureNode(u32* index, FrameVec2 maxSize, u32 passMask, bool* skippedGroupEnd);

    FrameId m_frameId = 0;
    TArray<SizeNode*> m_nodes{64};
};

}  // namespace Ui
