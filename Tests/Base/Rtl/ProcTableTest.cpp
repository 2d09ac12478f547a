/*
 * Checks that a table of function pointers is filled from a caller's table, with a default in
 * place of each null member, and that each call starts again from the defaults.
 */
#include "Base/Rtl/ProcTable.h"

#include <gtest/gtest.h>

namespace {

struct Procs {
    int (*a)();
    int (*b)(int);
    void (*c)(int*);
};

int DefaultA() {
    return 1;
}
int DefaultB(int x) {
    return x + 1;
}
void DefaultC(int* x) {
    *x = 1;
}
int GivenA() {
    return 10;
}
void GivenC(int* x) {
    *x = 10;
}

const Procs s_defaults = {DefaultA, DefaultB, DefaultC};

TEST(ProcTable, NullMembersAndANullTableKeepTheDefaults) {
    Procs table = s_defaults;
    const Procs given = {GivenA, nullptr, GivenC};
    ProcTableSet(&table, &given, s_defaults);
    int x = 0;
    table.c(&x);
    EXPECT_EQ(table.a(), 10);
    // The given b is null, so DefaultB answers: 4 + 1 is 5.
    EXPECT_EQ(table.b(4), 5);
    EXPECT_EQ(x, 10);

    // A second table replaces the first whole: its null members are defaults again.
    const Procs onlyB = {nullptr, [](int v) { return v * 3; }, nullptr};
    ProcTableSet(&table, &onlyB, s_defaults);
    table.c(&x);
    EXPECT_EQ(table.a(), 1);
    EXPECT_EQ(table.b(4), 12);
    EXPECT_EQ(x, 1);

    // A null table brings back the three defaults, including b, which the second table had
    // replaced.
    ProcTableSet(&table, static_cast<const Procs*>(nullptr), s_defaults);
    EXPECT_EQ(table.a, s_defaults.a);
    EXPECT_EQ(table.b, s_defaults.b);
    EXPECT_EQ(table.c, s_defaults.c);
}

}  // namespace
