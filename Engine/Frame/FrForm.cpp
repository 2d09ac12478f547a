// Forms: named layouts of child frames from form files (INI-style profiles) or tables in code.
// A form applied to a frame binds its children to control entries; the placement pass then
// asks here for each bound child's size and position.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Engine/Frame/FrameInt.h"

using namespace FrameFormAnchor;

namespace {

// Control entries are indexed by 16 bits in their form's record.
constexpr u32 FORM_MAX_CONTROLS = 0x10000;

// Two arrays live here: forms, kept sorted by key, and ctlSpecs, which is only appended to. One
// form's entries lie in an unbroken run, so a record needs just a first index and a count, and a
// frame can hold a plain index that stays good until FrameFormsReset.
FrameFormState& Forms() {
    return FrameG().forms;
}

// index may be null for a plain lookup. Otherwise it receives the place where a record with this
// key belongs, ready for InsertForm. The returned pointer is good only until the next insertion
// into forms.
FrameFormRecord* FindForm(u32 key, u32* index) {
    u32 unused;
    TArray<FrameFormRecord>& forms = Forms().forms;
    return (FrameFormRecord*)SortedArrayFind(forms.Ptr(), forms.Count(), sizeof(FrameFormRecord), key,
                                             index ? index : &unused);
}

// index must come from a FindForm miss on the same key with no insertion between, or the order the
// binary search needs is lost. The first control is taken from the current end of ctlSpecs, so a
// form goes in before its entries are added; its control count starts at 0 and is filled in
// afterwards.
FrameFormRecord* InsertForm(u32 key, u32 index, u16 width, u16 height) {
    FrameFormRecord rec{key, width, height, (u16)std::min<u32>(Forms().ctlSpecs.Count(), 0xFFFF), 0};
    return Forms().forms.Insert(rec, index);
}

const FrameFormEntry* EntryOf(const CFrame* f) {
    // A negative m_ctlSpec marks a frame that no form has bound.
    if (f->form.m_ctlSpec < 0)
        return nullptr;
    ASSERTMSG((u32)f->form.m_ctlSpec < Forms().ctlSpecs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
    return &Forms().ctlSpecs[(u32)f->form.m_ctlSpec];
}

const FrameFormRecord* FormOfEntry(const FrameFormEntry* e) {
    const FrameFormRecord* form = FindForm(e->formKey, nullptr);
    ASSERTMSG(form, "dlgSpec");
    return form;
}

void ApplyForm(CFrame* f, u32 key) {
    const FrameFormRecord* form = FindForm(key, nullptr);
    // An unknown form leaves the frame and its children as they were.
    if (!form)
        return;
    f->form.m_formKey = key;
    u32 first = form->firstControl, count = form->controlCount;
    for (u32 i = 0; i < count; ++i) {
        u32 index = first + i;
        const FrameFormEntry& e = Forms().ctlSpecs[index];
        // Entries from tables in code are keyed by child id, entries from form files by a hash of
        // the child's name.
        CFrame* child = (e.flags & CODE_FORM) ? FrameFindChild(f, e.key) : FrameFindChildByName(f, e.key);
        // A form may list children that do not exist; the others are still bound.
        if (!child)
            continue;
        child->form.m_ctlSpec = (i32)index;
        FrameQueueLayout(child);
    }
}

CFrame* FrameOrRoot(FrameId frameId) {
    return frameId ? FrameFromId(frameId) : FrameGetRoot();
}

u32 ParseLetters(const char16_t* text) {
    u32 flags = 0;
    for (const char16_t* p = text; p && *p; ++p) {
        switch (*p) {
        case u'B': case u'b': flags |= B; break;
        case u'L': case u'l': flags |= L; break;
        case u'R': case u'r': flags |= R; break;
        case u'T': case u't': flags |= T; break;
        case u'S': case u's': flags |= S; break;
        default: break;
        }
    }
    return flags;
}

void LoadSection(HProfile profile, const char16_t* section) {
    u32 key = StrHashI(section);
    u32 index;
    // A section whose key is taken is dropped whole, so the form loaded first wins. On a miss
    // index holds the insertion place for InsertForm below.
    if (FindForm(key, &index)) {
        LogMsgW(2, u"Frame: Form '%s' hashes to same value as an existing form.", section);
        return;
    }
    u16 width = (u16)ProfileGetUnsigned(profile, section, u"DefSize", 0, 0);
    u16 height = (u16)ProfileGetUnsigned(profile, section, u"DefSize", 0, 1);
    FrameFormRecord* form = InsertForm(key, index, width, height);
    if (StrCmpI(section, u"SCREEN") == 0) {
        Forms().screenSize[0] = width;
        Forms().screenSize[1] = height;
    }
    u32 first = Forms().ctlSpecs.Count();
    // With 0x10000 entries already stored, the record's 16-bit first index cannot reach a new run:
    // the section's controls are then skipped and its count stays 0.
    bool firstFits = first < FORM_MAX_CONTROLS;
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
    while (const char16_t* name = ProfileKeyEnumNext(keys)) {
        if (StrCmpI(name, u"DefSize") == 0)
            continue;
        u32 ctlKey = StrHashI(name);
        bool duplicate = false;
        // Only this section's entries are compared, so different forms may use the same control
        // name.
        for (u32 i = first; i < Forms().ctlSpecs.Count(); ++i)
            duplicate |= Forms().ctlSpecs[i].key == ctlKey;
        if (duplicate) {
            LogMsgW(2, u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same section.",
                    name, section);
            continue;
        }
        const u32 count = Forms().ctlSpecs.Count();
        // The second test keeps the new entry's index within 16 bits, the third keeps the length
        // of the run within the 16-bit controlCount.
        if (!firstFits || count >= FORM_MAX_CONTROLS || count - first >= 0xFFFF) {
            LogMsgW(2, u"Frame: Control '%s' in form '%s' skipped: too many controls.", name, section);
            continue;
        }
        FrameFormEntry e{};
        e.key = ctlKey;
        e.formKey = key;
        // The value's fields are, in order: x, y, width, height, anchor letters, minimum width and
        // minimum height. A missing number reads as 0.
        e.x = (i16)ProfileGetInt(profile, section, name, 0, 0);
        e.y = (i16)ProfileGetInt(profile, section, name, 0, 1);
        e.width = (u16)ProfileGetUnsigned(profile, section, name, 0, 2);
        e.height = (u16)ProfileGetUnsigned(profile, section, name, 0, 3);
        e.flags = ParseLetters(ProfileGetString(profile, section, name, u"", 4));
        e.minWidth = (u16)ProfileGetUnsigned(profile, section, name, 0, 5);
        e.minHeight = (u16)ProfileGetUnsigned(profile, section, name, 0, 6);
        if (!(e.flags & S)) {
            // Horizontally, anything but a plain L anchor is computed from the form's design
            // width; vertically the same holds for T and the design height. The control is added
            // even after the message.
            if ((e.flags & (L | R)) != L && !width)
                LogMsgW(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", name, section);
            if ((e.flags & (T | B)) != T && !height)
                LogMsgW(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", name, section);
        }
        Forms().ctlSpecs.Add(e);
    }
    HandleClose(keys);
    // The insertions above may have moved the array: find the record again.
    form = FindForm(key, nullptr);
    form->controlCount = firstFits ? (u16)(Forms().ctlSpecs.Count() - first) : 0;
}

}  // namespace

// Binary search for the first record whose key is not below the one sought. Each record must begin
// with its u32 key and the records must be in ascending order. With keys 10, 20, 30, a search for
// 20 returns the second record and index 1; a search for 25 returns null and index 2, the place to
// insert it. An empty array gives null and index 0.
const void* SortedArrayFind(const void* records, u32 count, u32 stride, u32 key, u32* index) {
    const u8* base = static_cast<const u8*>(records);
    u32 lo = 0, hi = count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (ObjGetFirstU32(base + (size_t)mid * stride) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    if (lo < count && ObjGetFirstU32(base + (size_t)lo * stride) == key)
        return base + (size_t)lo * stride;
    return nullptr;
}

// The profile stays the caller's to close.
void FrameLoadFormProfile(const void* profile, const char16_t* fileNameForLog) {
    (void)fileNameForLog;
    HProfile prof = (HProfile)profile;
    HProfSectionEnum sections = ProfileSectionEnumOpen(prof);
    while (const char16_t* section = ProfileSectionEnumNext(sections))
        LoadSection(prof, section);
    HandleClose(sections);
}

void FrameLoadFormFile(const char16_t* filename) {
    ASSERTMSG(filename, "filename");
    HProfile profile = ProfileOpen();
    if (!ProfileAddFile(profile, filename)) {
        if (u32 fileId = ExtractArchiveFileId(filename))
            LogMsg(2, "Frame: Failed to load form file %#08x", fileId);
        else
            LogMsgW(2, u"Frame: Failed to load form file %s", filename);
        HandleClose(profile);
        return;
    }
    FrameLoadFormProfile(profile, filename);
    HandleClose(profile);
}

void FrameSetForm(FrameId frameId, const char16_t* formName) {
    ASSERTMSG(formName, "formName");
    ApplyForm(FrameOrRoot(frameId), StrHashI(formName));
}

// The table is read only when no form of this name is registered yet. Later calls, or a form file
// that already defined the name, make the stored form apply and the table is ignored, so changed
// sizes need a new name or a reset.
void FrameSetFormWithControls(FrameId frameId, const char16_t* formName, FrameFormSize designSize,
                              u32 controlCount, const FrameFormControl* controls) {
    ASSERTMSG(formName, "formName");
    ASSERTMSG(controlCount, "formControlCount");
    ASSERTMSG(controls, "formControls");
    CFrame* f = FrameOrRoot(frameId);
    u32 key = StrHashI(formName);
    u32 index;
    if (!FindForm(key, &index)) {
        u32 first = Forms().ctlSpecs.Count();
        ASSERTMSG(first + controlCount <= FORM_MAX_CONTROLS, "first + controlCount <= FORM_MAX_CONTROLS");
        InsertForm(key, index, (u16)designSize.width, (u16)designSize.height);
        for (u32 i = 0; i < controlCount; ++i) {
            const FrameFormControl& c = controls[i];
            Forms().ctlSpecs.Add(FrameFormEntry{c.childId, key, c.flags | CODE_FORM, (i16)c.x, (i16)c.y,
                                                  (u16)c.width, (u16)c.height, (u16)c.minWidth,
                                                  (u16)c.minHeight});
        }
        FindForm(key, nullptr)->controlCount = (u16)controlCount;
    }
    ApplyForm(f, key);
}

// Frames are not touched: they keep their m_ctlSpec and m_formKey, so a frame bound before the
// reset must be bound again before the placement pass asks about it.
void FrameFormsReset() {
    Forms().forms.SetAlloc(0, 0);
    Forms().ctlSpecs.SetAlloc(0, 0);
    Forms().screenSize[0] = Forms().screenSize[1] = 0;
}

// ---- Queries of the placement pass -------------------------------------------------------

FrameVec2 FrameFormGetSize(const CFrame* f) {
    // This key marks a frame with no form applied.
    if (f->form.m_formKey == 0xFFFFFFFFu)
        return FrameVec2{0, 0};
    const FrameFormRecord* form = FindForm(f->form.m_formKey, nullptr);
    if (!form)
        return FrameVec2{0, 0};
    return FrameVec2{(float)form->width, (float)form->height};
}

FrameVec2 FrameFormGetControlMinSize(const CFrame* f) {
    const FrameFormEntry* e = EntryOf(f);
    return e ? FrameVec2{(float)e->minWidth, (float)e->minHeight} : FrameVec2{0, 0};
}

namespace {

FrameVec2 ParentSizeFor(const FrameFormEntry* e, FrameVec2 parentSize) {
    // S measures against the whole root instead of the parent, rounded to whole units: 1079.5
    // becomes 1080.
    if (e->flags & S) {
        FrameVec2 root = FrameGetRootSize();
        return FrameVec2{(float)(i32)(root.x + 0.5f), (float)(i32)(root.y + 0.5f)};
    }
    return parentSize;
}

}  // namespace

bool FrameFormGetControlSize(const CFrame* f, FrameVec2 parentSize, FrameVec2* size) {
    const FrameFormEntry* e = EntryOf(f);
    if (!e)
        return false;
    const FrameFormRecord* form = FormOfEntry(e);
    FrameVec2 ps = ParentSizeFor(e, parentSize);
    i32 pw = (i32)ps.x, ph = (i32)ps.y;
    i32 width = e->width, height = e->height;
    // Anchored to both sides, a control keeps its margins and takes up the parent's growth. Width
    // 50 in a form 200 wide becomes 150 in a parent of 300, and in a parent of 100 it stops at 1
    // instead of going to -50. A width of 0 is passed on as 0.
    if (width && (e->flags & (L | R)) == (L | R))
        width = std::max(width + pw - (i32)form->width, 1);
    if (height && (e->flags & (T | B)) == (T | B))
        height = std::max(height + ph - (i32)form->height, 1);
    *size = FrameVec2{(float)width, (float)height};
    return true;
}

bool FrameFormGetControlPosition(const CFrame* f, FrameVec2 parentOrigin, FrameVec2 parentSize, FrameVec2 ctlSize,
                                 FrameVec2* pos) {
    const FrameFormEntry* e = EntryOf(f);
    if (!e)
        return false;
    const FrameFormRecord* form = FormOfEntry(e);
    FrameVec2 ps = ParentSizeFor(e, parentSize);
    u32 pw = (u32)(i32)ps.x, ph = (u32)(i32)ps.y;
    i32 cw = (i32)ctlSize.x, ch = (i32)ctlSize.y;
    i32 W0 = form->width, H0 = form->height;
    i32 x, y;
    // L wins over R, since with both set the size has already stretched. R keeps the design gap: x
    // 140 and width 50 in a form of 200 leave 10, and a 50 wide control in a parent of 300 lands
    // at 240, again 10 short of the edge. With neither, the offset between the centres is kept,
    // each half rounded down on its own.
    if (e->flags & L)
        x = e->x;
    else if (e->flags & R)
        x = e->x + e->width + (i32)pw - W0 - cw;
    else
        x = (i32)(pw / 2) + (i32)(e->width / 2u) + e->x - (i32)((u32)W0 / 2) - (i32)((u32)cw / 2);
    if (e->flags & T)
        y = e->y;
    else if (e->flags & B)
        y = e->y + e->height + (i32)ph - H0 - ch;
    else
        y = (i32)(ph / 2) + (i32)(e->height / 2u) + e->y - (i32)((u32)H0 / 2) - (i32)((u32)ch / 2);
    // The position so far is relative to the root; the result must be relative to the parent.
    if (e->flags & S) {
        x -= (i32)parentOrigin.x;
        y -= (i32)parentOrigin.y;
    }
    *pos = FrameVec2{(float)x, (float)y};
    return true;
}
