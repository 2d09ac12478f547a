// The books and their page definitions, against the records as the book window expects them:
// each book's type, flags, caption, cover and page count; runs that follow each other over the
// 252 definitions, slots counted from 0 in each; and the telling pages of books 0, 12 and 7.
#include <gtest/gtest.h>

#include "Kx/Const/ConstItem.h"
#include "Kx/Const/ConstText.h"

namespace {

constexpr u32 N = CONST_TEXT_NONE, E = 4;  // no caption; the type of an empty record

struct Expected {
    u32 type, flags, caption, picture, pages;
};
// Written out from the books' description, one row a book.
constexpr Expected BOOKS[ITEM_BOOKS] = {
    {0, 1, N, 0, 4},          {3, 0, N, 0, 3},          {2, 0, N, 0, 3},          {1, 0, N, 0, 1},
    {2, 0, N, 0, 7},          {E, 0, N, 0, 0},          {2, 1, N, 0, 6},          {0, 1, N, 0, 13},
    {0, 0, N, 0, 18},         {0, 0, N, 0, 18},         {0, 0, N, 0, 16},         {0, 0, N, 0, 16},
    {1, 0, N, 0, 9},          {3, 0, N, 0, 1},          {3, 0, N, 0, 1},          {3, 0, N, 0, 1},
    {E, 0, N, 0, 0},          {E, 0, N, 0, 0},          {E, 0, N, 0, 0},          {E, 0, N, 0, 0},
    {0, 3, 77031, 339651, 6}, {0, 3, 77195, 339653, 6}, {0, 3, 76972, 339655, 6}, {0, 3, 77149, 339657, 6},
    {0, 3, 82779, 346497, 5}, {0, 0, N, 0, 11},         {0, 0, N, 0, 11},         {0, 0, N, 0, 17},
    {0, 0, N, 0, 17},         {0, 0, N, 0, 18},         {0, 0, N, 0, 18},         {0, 0, N, 0, 13},
    {3, 0, N, 0, 1},
};

}  // namespace

TEST(ConstItemBookTest, TheBooksAreTheDescribedRecordsWithRunsThatFollowEachOther) {
    u32 next = 0;
    for (u32 b = 0; b < ITEM_BOOKS; ++b) {
        SCOPED_TRACE(b);
        const ConstItemBook* book = ConstItemGetBook(b);
        const Expected& e = BOOKS[b];
        EXPECT_EQ(book->book, e.type == E ? ITEM_BOOKS : b);
        EXPECT_EQ(book->type, e.type);
        EXPECT_EQ(book->flags, e.flags);
        EXPECT_EQ(book->caption, e.caption);
        EXPECT_EQ(book->picture, e.picture);
        EXPECT_EQ(book->pageStart, next);
        EXPECT_EQ(book->pageTerm - book->pageStart, e.pages);
        for (u32 p = book->pageStart; p < book->pageTerm; ++p)
            EXPECT_EQ(ConstItemGetPage(p)->slot, p - book->pageStart);
        next = book->pageTerm;
    }
    EXPECT_EQ(next, ITEM_PAGES);
    // The pairs of books whose runs are equal.
    for (u32 b : {8u, 10u, 25u, 27u, 29u}) {
        const ConstItemBook *a = ConstItemGetBook(b), *c = ConstItemGetBook(b + 1);
        for (u32 i = 0; i < a->pageTerm - a->pageStart; ++i) {
            const ConstItemPage *x = ConstItemGetPage(a->pageStart + i),
                                *y = ConstItemGetPage(c->pageStart + i);
            EXPECT_EQ(x->model, y->model);
            EXPECT_EQ(x->flags, y->flags);
            EXPECT_EQ(x->fileId, y->fileId) << b << " page " << i;
        }
    }
}

TEST(ConstItemBookTest, TheTellingPages) {
    const ConstItemBook* first = ConstItemGetBook(0);
    constexpr u32 MODELS[4] = {26, 27, 28, 29}, FLAGS[4] = {7, 5, 5, 5},
                  PICTURES[4] = {281705, 281702, 281699, 281696};
    for (u32 i = 0; i < 4; ++i) {
        const ConstItemPage* p = ConstItemGetPage(first->pageStart + i);
        EXPECT_EQ(p->model, MODELS[i]);
        EXPECT_EQ(p->flags, FLAGS[i]);
        EXPECT_EQ(p->fileId, PICTURES[i]);
    }
    const ConstItemBook* device = ConstItemGetBook(12);
    for (u32 i = 0; i < 9; ++i) {
        const ConstItemPage* p = ConstItemGetPage(device->pageStart + i);
        EXPECT_EQ(p->model, 27976 + i / 3) << i;
        EXPECT_EQ(p->fileId, 153951u) << i;
    }
    const ConstItemBook* text = ConstItemGetBook(7);
    for (u32 i = 0; i < 13; ++i) {
        const ConstItemPage* p = ConstItemGetPage(text->pageStart + i);
        EXPECT_EQ(p->model, ITEM_PAGE_NO_MODEL) << i;
        EXPECT_EQ(p->fileId, 332817 + 2 * i) << i;
    }
    // Every text-only book's pages have no item.
    for (u32 b : {8u, 9u, 10u, 11u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u}) {
        const ConstItemBook* book = ConstItemGetBook(b);
        for (u32 p = book->pageStart; p < book->pageTerm; ++p)
            EXPECT_EQ(ConstItemGetPage(p)->model, ITEM_PAGE_NO_MODEL) << b;
    }
}
