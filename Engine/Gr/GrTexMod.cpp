// The texture modification queue: blits, colour adjustments, level removal, unpacking and
// copies run at once when their textures are idle and the frame's budget allows, else become
// records linked into the queues of their target and source, run in order when both are ready.
#include <algorithm>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexInt.h"
#include "Engine/Gr/Img/ImgAdj.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgMip.h"
#include "Engine/Gr/Img/ImgPal.h"

namespace {

// The limit is compared with s_counter before an operation starts, so the last one can overshoot:
// at 59 a large blended blit still runs and leaves 69.
constexpr u32 BUDGET_LIMITED = 60;

// Work done since the last GrTextureResetFrameBudget(), in rough cost units rather than calls.
u32 s_counter = 0;
u32 s_budget = BUDGET_LIMITED;
// Textures with queued records. A data appears at most once, m_pendingIt means something only
// while m_onPending is set, and the list holds no reference of its own.
std::list<CIGrTexture2dData*> s_pending;

// A record sits in two queues at once, so its neighbours there depend on whose queue is walked.
// Data that is not the target falls through to the source link, which is why callers assert that
// the link found really belongs to their data.
GrTexModLink& LinkOf(CIGrTextureMod* rec, CIGrTexture2dData* data) {
    return rec->m_linkTarget.data == data ? rec->m_linkTarget : rec->m_linkSource;
}

void MoveToPendingTail(CIGrTexture2dData* data) {
    GrTexModLeavePending(data);
    data->m_pendingIt = s_pending.insert(s_pending.end(), data);
    data->m_onPending = true;
}

// Appends at the tail, so a data's queue keeps the order of the calls. The old tail may know this
// data as target or as source, hence the lookup through LinkOf().
void LinkInto(CIGrTextureMod* rec, GrTexModLink& link, CIGrTexture2dData* data) {
    link.data = data;
    link.prev = data->m_modTail;
    link.next = nullptr;
    if (!data->m_modTail) {
        ASSERTMSG(!data->m_modHead, "!data->m_modHead");
        data->m_modHead = rec;
    } else {
        ASSERTMSG(LinkOf(data->m_modTail, data).data == data, "prev->m_linkTarget.data == data");
        LinkOf(data->m_modTail, data).next = rec;
    }
    data->m_modTail = rec;
    // A new record sends the data to the back of the pending list, behind textures that have
    // waited without being touched again.
    MoveToPendingTail(data);
}

// Works at the head, middle or tail of a queue. A link without data, as in a record with no
// source, is left alone. The pending list is not touched here, so a data can be on it with an
// empty queue for a while.
void UnlinkFrom(CIGrTextureMod* rec, GrTexModLink& link) {
    CIGrTexture2dData* data = link.data;
    if (!data) {
        ASSERTMSG(!link.prev, "!prev");
        ASSERTMSG(!link.next, "!next");
        return;
    }
    if (link.prev) {
        ASSERTMSG(LinkOf(link.prev, data).data == data, "prev->m_linkTarget.data == data");
        LinkOf(link.prev, data).next = link.next;
    } else {
        data->m_modHead = link.next;
    }
    if (link.next) {
        ASSERTMSG(LinkOf(link.next, data).data == data, "next->m_linkTarget.data == data");
        LinkOf(link.next, data).prev = link.prev;
    } else {
        data->m_modTail = link.prev;
    }
    ASSERTMSG(!data->m_modHead || data->m_modTail, "!data->m_modHead || data->m_modTail");
    (void)rec;
    link = GrTexModLink{};
}

// Unlinks a record from both queues, drops its source reference and frees it.
void Free(CIGrTextureMod* rec) {
    // Both unlinks come before DecRef(), which may end the source's life while its queue still
    // named this record.
    UnlinkFrom(rec, rec->m_linkTarget);
    UnlinkFrom(rec, rec->m_linkSource);
    if (rec->m_source)
        rec->m_source->DecRef();
    delete rec;
}

// Returns a record already linked but without its parameters; the caller fills them in before
// anything can run the queue. The source is referenced until Free(), the target is not.
CIGrTextureMod* NewRecord(u32 type, CIGrTexture2dData* target, CIGrTexture2dData* source) {
    ASSERTMSG(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    if (source) {
        // LinkOf() tells the two links apart by their data alone, so a record with the same data
        // twice would corrupt its queue.
        ASSERTMSG(target != source, "target != source");
        ASSERTMSG(!source->IsRenderTarget(), "!source || !source->IsRenderTarget()");
    }
    auto* rec = new CIGrTextureMod;
    rec->m_modType = type;
    LinkInto(rec, rec->m_linkTarget, target);
    if (source) {
        source->IncRef();
        rec->m_source = source;
        LinkInto(rec, rec->m_linkSource, source);
    }
    return rec;
}

void CheckTarget(CIGrTexture2dData* data) {
    ASSERTMSG(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERTMSG(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
}

Rect2u WholeLevel0(const CIGrTexture2dData* d) {
    return Rect2u{0, 0, d->m_dims.x, d->m_dims.y};
}

// Takes brightness, contrast, hue, saturation and luminance scale in p[0] to p[4]; 0, 1, 0, 1, 1
// is neutral. Early returns cost no budget, a finished adjustment costs 1.
void RunAdjust(CIGrTexture2dData* d, const float* p) {
    if (!d->m_valid)
        return;
    CheckTarget(d);
    d->ReloadIfFreed();
    if (!d->m_bits)
        return;
    // Texture files bring formats that no adjustment takes (alpha or normal maps).
    if (!ImgAdjFind(d->m_format)) {
        LogMsg(2, "ProcessAdjust(): format %u takes no colour adjustment; the texture is left as it is", d->m_format);
        return;
    }
    // The builders combine their transform into the matrix (applied after what it holds).
    ImgAdjMatrix m;
    ImgAdjIdentity(&m);
    // Neutral pairs are skipped. The order matters: brightness and contrast go in first, so hue
    // and saturation work on their result.
    if (p[0] != 0.0f || p[1] != 1.0f)
        ImgAdjBrightnessContrast(p[0], p[1], &m);
    if (p[2] != 0.0f || p[3] != 1.0f || p[4] != 1.0f)
        ImgAdjHueSaturation(p[2], p[3], p[4], &m);
    ImgAdjust(d->m_bits, d->m_format, d->m_dims, d->m_levels, &m);
    d->ReportRect(WholeLevel0(d));
    ++s_counter;
}

// Follows the same steps as RunAdjust(). lowHalf goes to both the lookup and the unpacking, so the
// format is checked for the very half that is asked for.
void RunUnpack(CIGrTexture2dData* d, bool lowHalf) {
    if (!d->m_valid)
        return;
    CheckTarget(d);
    d->ReloadIfFreed();
    if (!d->m_bits)
        return;
    if (!ImgUnpackFind(d->m_format, lowHalf)) {
        LogMsg(2, "ProcessUnpack(): format %u has no alpha to unpack; the texture is left as it is", d->m_format);
        return;
    }
    ImgUnpack(d->m_bits, d->m_format, d->m_dims, d->m_levels, lowHalf);
    d->ReportRect(WholeLevel0(d));
    ++s_counter;
}

// Makes level 1 the new top size and drops one level: 64x32 with 3 levels becomes 32x16 with 2. It
// adds nothing to s_counter.
void RunRemoveLevel(CIGrTexture2dData* d, bool report) {
    if (!d->m_valid)
        return;
    CheckTarget(d);
    d->ReloadIfFreed();
    Coord2u block;
    ImgFmtGetBlockSize(d->m_format, &block);
    // Both sides must exceed the format's block, so with 4x4 blocks an 8x4 texture keeps its size
    // even if it has more levels.
    if (d->m_levels > 1 && d->m_dims.x > block.x && d->m_dims.y > block.y) {
        // Size and count change before the resize, because ImgMemResize() is given the new values.
        d->m_dims = Coord2u{std::max(d->m_dims.x / 2, 1u), std::max(d->m_dims.y / 2, 1u)};
        --d->m_levels;
        if (d->m_bits)
            d->m_bits = ImgMemResize(d->m_bits, d->m_format, d->m_dims, d->m_levels);
        if (report)
            d->ReportWhole();
    } else {
        LogMsg(2, "ProcessRemoveLevel(): Attempted to remove last level");
    }
}

// Clips the request against the source level and the target as they are now, since records that
// ran earlier may have changed either size. It then copies level for level when the sizes match,
// or as a rectangle otherwise.
void RunBlt(CIGrTexture2dData* d, CIGrTexture2dData* s, const CIGrTextureMod& p) {
    if (!d->m_valid)
        return;
    CheckTarget(d);
    ASSERTMSG(d->m_ready, "m_ready");
    bool allocated = false;
    d->ReloadIfFreed();
    if (!d->m_bits) {
        d->m_bits = ImgMemAlloc(d->m_format, d->m_dims, d->m_levels, nullptr);
        allocated = true;
        const bool whole = p.m_rect.x0 == 0 && p.m_rect.y0 == 0 && p.m_rect.x1 == d->m_dims.x &&
                           p.m_rect.y1 == d->m_dims.y && p.m_level == 0;
        if (!whole)
            for (u32 l = 0; l < d->m_levels; ++l)
                std::fill_n(d->m_bits[l], ImgCalcLevelBytes(d->m_format, d->m_dims, l), u8(0));
    }
    s->ReloadIfFreed();
    ASSERTMSG(s->m_bits, "source.m_bits");
    ASSERTMSG(s->m_ready, "source.m_ready");
    if (!s->m_valid)
        return;
    // This test also keeps the offset into s->m_bits within its levels and the subtraction for the
    // level count below from wrapping.
    if (!d->m_levels || p.m_level >= s->m_levels) {
        LogMsg(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u sd = ImgCalcLevelDims(s->m_dims, p.m_level);
    // A position past the edge is pulled back to it, so the room left of the target is 0 instead
    // of a wrapped number and the rectangle ends up empty.
    Coord2u pos{std::min(p.m_destPos.x, d->m_dims.x), std::min(p.m_destPos.y, d->m_dims.y)};
    Rect2u r = p.m_rect;
    r.x1 = std::min(r.x1, sd.x);
    r.y1 = std::min(r.y1, sd.y);
    // Cuts the rectangle to the room right of pos. With a target 100 wide, pos.x 60 and source
    // columns 0 to 128, x1 becomes 40 and columns 60 to 100 are written. The sum is 64-bit so that
    // a large x0 cannot wrap.
    if (r.x0 < r.x1)
        r.x1 = std::min<u64>(r.x1, u64(r.x0) + (d->m_dims.x - pos.x));
    if (r.y0 < r.y1)
        r.y1 = std::min<u64>(r.y1, u64(r.y0) + (d->m_dims.y - pos.y));
    if (r.x0 >= r.x1 || r.y0 >= r.y1) {
        LogMsg(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // Levels both sides have: a source of 5 levels read from level 2 gives 3, so a target of 4
    // gets its last level from ImgMipGenerate(). The rectangle path does not use this number.
    const u32 levels = std::min(s->m_levels - p.m_level, d->m_levels);
    u32 passes = 0;
    // Only an uncut copy of a whole level onto a target of the same size may take the source's
    // smaller levels as they are.
    if (sd.x == d->m_dims.x && sd.y == d->m_dims.y && r.x0 == 0 && r.y0 == 0 && r.x1 == sd.x && r.y1 == sd.y &&
        pos.x == 0 && pos.y == 0) {
        GrTexBltLevels(d->m_bits, d->m_format, nullptr, s->m_bits + p.m_level, s->m_format, d->m_dims, levels,
                       p.m_bltFlags, &passes);
        if (levels < d->m_levels)
            ImgMipGenerate(d->m_bits, d->m_format, d->m_dims, nullptr, levels, d->m_levels);
    } else {
        GrTexBltRectLevels(d->m_bits, d->m_format, pos, d->m_dims, nullptr, s->m_bits + p.m_level, s->m_format, r,
                           sd, d->m_levels, p.m_bltFlags, &passes);
    }
    GrTexNoteTwoPass(passes, "ProcessBlt()", s->m_format, d->m_format, p.m_bltFlags);
    // New storage has to be reported in full; otherwise the report covers the written area in
    // level 0 texels, or the whole of level 0 when the source was read from a smaller level.
    if (allocated)
        d->ReportWhole();
    else if (p.m_level != 0)
        d->ReportRect(WholeLevel0(d));
    else
        d->ReportRect(Rect2u{pos.x, pos.y, pos.x + r.x1 - r.x0, pos.y + r.y1 - r.y0});
    // Only blended blits are charged here, by the size of the source and not of the rectangle:
    // 16x16 texels out of a 256x256 source cost 10, so six of these use up a limited budget.
    if (p.m_bltFlags & GR_BLT_ALPHA_BLEND)
        s_counter += (s->m_dims.x > 64 || s->m_dims.y > 64) ? 10 : 1;
}

// Runs a record's kind on its target.
void Run(CIGrTextureMod* rec) {
    CIGrTexture2dData* target = rec->m_linkTarget.data;
    // The record must head both queues; otherwise it would overtake an earlier change to its
    // target or source.
    ASSERTMSG(target->m_modHead == rec, "m_linkTarget.data->m_modHead == this");
    ASSERTMSG(!rec->m_linkSource.data || rec->m_linkSource.data->m_modHead == rec,
              "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
    switch (rec->m_modType) {
    case GR_TEXMOD_ADJUST:
        RunAdjust(target, rec->m_adjust);
        break;
    case GR_TEXMOD_BLT:
        RunBlt(target, rec->m_source, *rec);
        break;
    case GR_TEXMOD_COPY:
        GrTexModProcessCopy(target, rec->m_source);
        break;
    case GR_TEXMOD_REMOVE_LEVEL:
        RunRemoveLevel(target, rec->m_param != 0);
        break;
    case GR_TEXMOD_UNPACK:
        RunUnpack(target, rec->m_param != 0);
        break;
    default:
        ASSERT_SWITCH(m_modType);
    }
}

// A copy replaces the target's format, size and bits and then marks it ready, so it is the one
// kind of record that can run on a target that is not ready yet.
bool IsCopyInto(const CIGrTextureMod* rec, const CIGrTexture2dData* data) {
    return rec->m_modType == GR_TEXMOD_COPY && rec->m_linkTarget.data == data;
}

// True when FinishLoad() has something to finish, as opposed to a data that is unready for another
// reason.
bool WaitingForFile(const CIGrTexture2dData* d) {
    return !d->m_ready && d->m_file && d->m_file->onLoadList;
}

CIGrTexture2dData* Target(HGrTexture texture, const char* typeText, const char* flagText) {
    CIGrTexture* t = GrTextureObject(texture);
    ASSERTMSG(IGrTextureGetType(t) == DDI_TEXTURE_2D, typeText);
    // m_data is read after this call, so that the modification goes to the data the texture has
    // once it is unique.
    IGrTextureMakeUnique(t);
    auto* d = static_cast<CIGrTexture2dData*>(t->m_data);
    ASSERTMSG(d->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, flagText);
    return d;
}

}  // namespace

// Hands out the counter itself, so that work done elsewhere can be charged to the same budget.
u32& GrTexModCounter() {
    return s_counter;
}

u32 GrTexModBudget() {
    return s_budget;
}

bool GrTexModBelowBudget() {
    return s_counter < s_budget;
}

void GrTextureResetFrameBudget() {
    s_counter = 0;
}

void GrTextureSetModificationBudget(bool limited) {
    s_budget = limited ? BUDGET_LIMITED : 0xFFFFFFFF;
}

void GrTexModLeavePending(CIGrTexture2dData* data) {
    if (!data->m_onPending)
        return;
    s_pending.erase(data->m_pendingIt);
    data->m_onPending = false;
}

// Runs the queue from its head until it is empty, the budget is spent or a record has to wait for
// its other party. Forced ignores the budget and pushes that party forward. Unforced simply stops,
// and the record runs later from whichever side becomes ready last.
void GrTexProcessModifications(CIGrTexture2dData* data, bool forced) {
    if (!data->m_modHead)
        return;
    if (!data->m_ready && !IsCopyInto(data->m_modHead, data))
        return;
    if (!forced && s_counter >= s_budget)
        return;
    // Freeing a record that has this data as its source drops a reference, possibly the last one.
    data->IncRef();
    while (CIGrTextureMod* rec = data->m_modHead) {
        if (!forced && s_counter >= s_budget)
            break;
        CIGrTexture2dData* other = rec->m_linkTarget.data == data ? rec->m_linkSource.data : rec->m_linkTarget.data;
        // Say A holds a blit from B, and B holds an adjustment followed by that blit. A forced
        // call on A finds the adjustment at B's head and processes B, which runs the adjustment
        // and then the blit, now first in both queues. Back here A's head has changed, which
        // counts as progress.
        if (other && !(other->m_modHead == rec && (other->m_ready || IsCopyInto(rec, other)))) {
            // Forced: bring the other party forward (its file now, or its earlier records),
            // then look again; otherwise wait.
            // The record may run (and drop the last reference on the other party) meanwhile.
            bool progressed = false;
            other->IncRef();
            if (forced && WaitingForFile(other)) {
                other->FinishLoad();
                progressed = other->m_ready || data->m_modHead != rec;
            } else if (forced && other->m_modHead != rec) {
                // Kept for comparison only; the record may be freed by the call below.
                const CIGrTextureMod* head = other->m_modHead;
                GrTexProcessModifications(other, true);
                progressed = other->m_modHead != head || data->m_modHead != rec;
            }
            // Without progress the loop has to end, or a file that fails to load would keep it
            // spinning.
            other->DecRef();
            if (progressed)
                continue;
            break;
        }
        // Free() drops the record's reference on its source, but the other party is still needed
        // afterwards, when its queue may continue with the next record.
        if (other)
            other->IncRef();
        Run(rec);
        Free(rec);
        if (other) {
            GrTexProcessModifications(other, forced);
            other->DecRef();
        }
    }
    if (!data->m_modHead)
        GrTexModLeavePending(data);
    data->DecRef();
}

// Visits the pending textures in order while budget remains. One that is still at the front after
// its turn is set aside with its reference, so that it cannot block those behind it.
void GrTexModProcessPending() {
    std::vector<CIGrTexture2dData*> aside;
    while (!s_pending.empty() && s_counter < s_budget) {
        CIGrTexture2dData* d = s_pending.front();
        d->IncRef();
        GrTexProcessModifications(d, false);
        if (d->m_onPending && !s_pending.empty() && s_pending.front() == d) {
            GrTexModLeavePending(d);
            aside.push_back(d);
        } else {
            d->DecRef();
        }
    }
    // Going backwards while inserting at the front restores the old order: A and B set aside go
    // back as B, then A before it. Those whose queue emptied in the meantime stay off the list,
    // and those that queued themselves again keep their new place.
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
        CIGrTexture2dData* d = *it;
        if (d->m_modHead && !d->m_onPending) {
            d->m_pendingIt = s_pending.insert(s_pending.begin(), d);
            d->m_onPending = true;
        }
        d->DecRef();
    }
}

// Drops work whose result nobody can see, from the tail backwards. In the queue adjust D, blit D
// into T, adjust D, the last record goes. If T has an owner, the blit stays and the walk stops,
// because the first adjustment feeds that blit.
void GrTexModDiscardOnLastOwner(CIGrTexture2dData* data) {
    while (CIGrTextureMod* rec = data->m_modTail) {
        if (rec->m_linkTarget.data == data) {
            Free(rec);
            continue;
        }
        CIGrTexture2dData* target = rec->m_linkTarget.data;
        if (target->m_modTail == rec && !target->m_ownerCount) {
            Free(rec);
            continue;
        }
        break;
    }
    if (!data->m_modHead)
        GrTexModLeavePending(data);
}

// Also frees records that only read this data, so their targets lose that blit or copy. The caller
// needs its own reference, as Free() gives up the one such a record holds.
void GrTexModDiscardAll(CIGrTexture2dData* data) {
    while (CIGrTextureMod* rec = data->m_modTail)
        Free(rec);
}

void GrTexModQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source) {
    NewRecord(GR_TEXMOD_COPY, target, source);
}

// Turns the target into a copy of the source, whatever it held before. A source without bits gives
// a target without bits that is nevertheless ready.
void GrTexModProcessCopy(CIGrTexture2dData* t, CIGrTexture2dData* s) {
    if (t->m_bits) {
        ImgMemFree(t->m_bits);
        t->m_bits = nullptr;
    }
    // The reload comes before format, size and validity are read from the source.
    s->ReloadIfFreed();
    t->m_format = s->m_format;
    t->m_dims = s->m_dims;
    // The count follows from the size and not from the source's own levels; those the source lacks
    // are generated below.
    t->m_levels = (t->m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(s->m_dims);
    t->m_valid = s->m_valid;
    if (s->m_bits) {
        t->m_bits = ImgMemAlloc(t->m_format, t->m_dims, t->m_levels, nullptr);
        const u32 n = std::min(t->m_levels, s->m_levels);
        GrTexBltLevels(t->m_bits, t->m_format, nullptr, s->m_bits, s->m_format, t->m_dims, n, 0, nullptr);
        if (n < t->m_levels)
            ImgMipGenerate(t->m_bits, t->m_format, t->m_dims, nullptr, n, t->m_levels);
    }
    // Later records in the target's queue wait for this flag.
    t->m_ready = true;
    t->ReportWhole();
}

// ---- Operations -------------------------------------------------------------------------------

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float luminanceScale) {
    CIGrTexture2dData* d =
        Target(texture, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D", "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    const float p[5] = {brightness, contrast, hue, saturation, luminanceScale};
    // Running at once is allowed only on an idle texture, or the change would overtake records
    // already queued.
    if (d->IsIdle() && s_counter < s_budget) {
        RunAdjust(d, p);
        return;
    }
    CIGrTextureMod* rec = NewRecord(GR_TEXMOD_ADJUST, d, nullptr);
    std::copy(p, p + 5, rec->m_adjust);
}

void GrTextureBltRect(HGrTexture dest, const Coord2u& destPos, HGrTexture source, const Rect2u& sourceRect,
                      u32 sourceLevel, u32 bltFlags) {
    CIGrTexture* st = GrTextureObject(source);
    ASSERTMSG(IGrTextureGetType(st) == DDI_TEXTURE_2D, "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D");
    CIGrTexture2dData* d =
        Target(dest, "IGrTextureGetType(destPtr) == DDI_TEXTURE_2D", "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    auto* s = static_cast<CIGrTexture2dData*>(st->m_data);
    ASSERTMSG(d != s, "target != source");
    // Serves only to carry the parameters to RunBlt(); it is never linked into a queue.
    CIGrTextureMod params;
    params.m_destPos = destPos;
    params.m_rect = sourceRect;
    params.m_level = sourceLevel;
    params.m_bltFlags = bltFlags;
    if (d->IsIdle() && s->IsIdle() && s_counter < s_budget) {
        ASSERTMSG(!d->IsRenderTarget(), "!target->IsRenderTarget()");
        ASSERTMSG(!s->IsRenderTarget(), "!source || !source->IsRenderTarget()");
        RunBlt(d, s, params);
        return;
    }
    CIGrTextureMod* rec = NewRecord(GR_TEXMOD_BLT, d, s);
    rec->m_destPos = destPos;
    rec->m_rect = sourceRect;
    rec->m_level = sourceLevel;
    rec->m_bltFlags = bltFlags;
}

void GrTextureBlt(HGrTexture dest, const Coord2u& destPos, HGrTexture source, u32 bltFlags) {
    // The oversized ends are cut to the source and the room in the target when the blit runs.
    GrTextureBltRect(dest, destPos, source, Rect2u{0, 0, GR_TEXTURE_WHOLE, GR_TEXTURE_WHOLE}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, bool report) {
    CIGrTexture2dData* d =
        Target(texture, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D", "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    // The budget is not asked here, in line with RunRemoveLevel() charging nothing. Once queued,
    // though, the removal waits for budget like other records unless it is forced.
    if (d->IsIdle()) {
        RunRemoveLevel(d, report);
        return;
    }
    NewRecord(GR_TEXMOD_REMOVE_LEVEL, d, nullptr)->m_param = report ? 1 : 0;
}

void GrTextureUnpack(HGrTexture texture, bool lowHalf) {
    CIGrTexture2dData* d =
        Target(texture, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D", "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    if (d->IsIdle() && s_counter < s_budget) {
        RunUnpack(d, lowHalf);
        return;
    }
    NewRecord(GR_TEXMOD_UNPACK, d, nullptr)->m_param = lowHalf ? 1 : 0;
}
