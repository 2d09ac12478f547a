// Every back-end call of a scripted archive workload failing, one at a time: the workload runs
// once to count its calls, then once for each failure point with that call failing (EIO,
// ENOSPC, a short transfer). After each run the archive, opened again, holds the last
// transaction whose commit was reported good, or the one in flight, with every byte.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>

#include "Tests/Base/Rtl/Exe/ArcModel.h"
#include "Tests/Base/Rtl/Exe/FileMgrHelpers.h"
#include "Tests/Support/TestSupport.h"

using TestSupport::TempDir;

namespace {

enum FaultKind { FAULT_EIO, FAULT_ENOSPC, FAULT_SHORT };

// Counts the back-end calls on files under one folder and fails the chosen one.
class FaultHook {
public:
    FaultHook(const std::string& folder, FaultKind kind, u32 failAt)
        : m_folder(folder + "/"), m_kind(kind), m_failAt(failAt) {
        ExeFileSetTestHook(Hook, this);
    }
    ~FaultHook() { ExeFileSetTestHook(nullptr, nullptr); }
    u32 Calls() const { return m_calls.load(); }
    bool Fired() const { return m_fired.load(); }
    u32 FiredOp() const { return m_firedOp.load(); }

private:
    static void Hook(void* context, const ExeIoHookCall& call, ExeIoHookFault* fault) {
        static_cast<FaultHook*>(context)->OnCall(call, fault);
    }
    void OnCall(const ExeIoHookCall& call, ExeIoHookFault* fault) {
        if (call.op == EXE_HOOK_FLUSHED || !call.path || strncmp(call.path, m_folder.c_str(), m_folder.size()))
            return;
        // A short transfer only means something for reads and writes of more than a byte.
        if (m_kind == FAULT_SHORT && (call.op != EXE_HOOK_WRITE && call.op != EXE_HOOK_READ))
            return;
        if (m_kind == FAULT_SHORT && call.bytes < 2)
            return;
        u32 n = ++m_calls;
        if (getenv("THV_SWEEP_TRACE"))
            printf("call %u: op %u offset %llu bytes %u %s\n", n, call.op, (unsigned long long)call.offset, call.bytes, call.path);
        if (n != m_failAt)
            return;
        m_fired = true;
        m_firedOp = call.op;
        if (m_kind == FAULT_SHORT)
            fault->maxBytes = call.bytes / 2;
        else
            fault->error = m_kind == FAULT_EIO ? EIO : ENOSPC;
    }
    std::string m_folder;
    FaultKind m_kind;
    u32 m_failAt;
    std::atomic<u32> m_calls{0};
    std::atomic<bool> m_fired{false};
    std::atomic<u32> m_firedOp{0};
};

void CountDiskFull() {}

// The workload's outcome as its caller saw it.
struct Outcome {
    u32 committed = 0;  // the last transaction whose commit was reported good
    u32 attempted = 0;  // the last transaction tried
    bool failureSeen = false;  // some call reported a failure
    bool copied = false;       // the copy's destination committed good
};

// Runs transaction k as one commit; true when the commit was reported good.
bool Commit(FileMgrArchive* arc, u32 k) {
    FileMgrSetAutoFlush(arc, false);
    for (const ArcModel::Op& op : ArcModel::Transaction(k, 24, 2500))
        // Odd sizes are stored raw, even ones compressed.
        ApplyOp(arc, op, op.bytes.size() % 2 ? (u32)FILEMGR_WRITE_RAW : 0u);
    FileMgrSetAutoFlush(arc, true);
    WaitIdle(arc);
    return !FileMgrHasWriteFailed(arc);
}

// Every number and stream of the model transactions 1..k, and no other number.
std::string Compare(FileMgrArchive* arc, u32 k) {
    ArcModel model;
    for (u32 t = 1; t <= k; ++t)
        for (const ArcModel::Op& op : ArcModel::Transaction(t, 24, 2500))
            model.Apply(op);
    return CompareToModel(arc, model, 24);
}

// Create, three commits, close, reopen, a fourth commit, then a copy into a new archive.
Outcome Workload(const std::string& dir) {
    Outcome o;
    u32 result;
    FileMgrArchive* arc = OpenArchive(dir + "/A.dat", FILE_OPEN_WRITE, &result);
    if (!arc) {
        o.failureSeen = true;
        return o;
    }
    WaitIdle(arc);
    for (u32 k = 1; k <= 3; ++k) {
        o.attempted = k;
        if (!Commit(arc, k)) {
            o.failureSeen = true;
            break;
        }
        o.committed = k;
    }
    FileMgrReleaseArchive(arc);
    if (o.failureSeen)
        return o;

    arc = OpenArchive(dir + "/A.dat", FILE_OPEN_WRITE, &result);
    if (!arc) {
        o.failureSeen = true;
        return o;
    }
    WaitIdle(arc);
    if (FoundTransaction(arc) != 3) {
        o.failureSeen = true;  // a read failed and said so
        FileMgrReleaseArchive(arc);
        return o;
    }
    o.attempted = 4;
    if (Commit(arc, 4))
        o.committed = 4;
    else
        o.failureSeen = true;

    FileMgrArchive* copy = OpenArchive(dir + "/B.dat", FILE_OPEN_WRITE, &result);
    if (!copy) {
        o.failureSeen = true;
    } else {
        std::vector<FileMgrCopyRecord> records;
        FileMgrEnumerate(arc, &records);
        u32 canceled = 0;
        if (!records.empty())
            FileMgrCopy(arc, copy, &records, nullptr, nullptr, &canceled);
        WaitIdle(copy);
        o.copied = !FileMgrHasWriteFailed(copy) && !canceled;
        o.failureSeen |= !o.copied;
        FileMgrReleaseArchive(copy);
    }
    // A copy that failed may leave reads of the source under way; they end before the
    // archive is checked.
    WaitIdle(arc);
    FileMgrReleaseArchive(arc);
    return o;
}

// Checks the archives on disk against what the workload was told; "" when they agree.
std::string Verify(const std::string& dir, const Outcome& o) {
    u32 result;
    FileMgrArchive* arc = OpenArchive(dir + "/A.dat", 0, &result);
    if (!arc)
        return o.committed ? "the archive does not open: " + std::to_string(result) : "";
    u32 found = FoundTransaction(arc);
    std::string diff;
    if (found != o.committed && found != o.attempted)
        diff = "found transaction " + std::to_string(found) + ", committed " + std::to_string(o.committed);
    else
        diff = Compare(arc, found);
    FileMgrReleaseArchive(arc);
    // Once a write of the source failed, what it reads back of the lost change is not defined.
    if (!diff.empty() || !o.copied || o.committed != o.attempted)
        return diff;
    // A copy reported good holds every file the source held when it was made, committed there
    // or not.
    FileMgrArchive* copy = OpenArchive(dir + "/B.dat", 0, &result);
    if (!copy)
        return "the copy does not open";
    diff = Compare(copy, o.attempted);
    FileMgrReleaseArchive(copy);
    return diff.empty() ? "" : "copy: " + diff;
}

// The failure points of one sweep: all of them up to 150, else 150 spread evenly over the
// range, always with the first and last 10.
std::vector<u32> FailurePoints(u32 count) {
    std::set<u32> points;
    const u32 budget = 150;
    if (count <= budget) {
        for (u32 n = 1; n <= count; ++n)
            points.insert(n);
    } else {
        for (u32 n = 1; n <= 10; ++n)
            points.insert(n), points.insert(count + 1 - n);
        for (u32 i = 0; i < budget - 20; ++i)
            points.insert(11 + (u32)((u64)i * (count - 20) / (budget - 20)));
    }
    return {points.begin(), points.end()};
}

void Sweep(FaultKind kind) {
    ExeFileSetDiskFullProc(CountDiskFull);
    u32 count;
    {
        TempDir dir;
        FaultHook counter(dir.Path(), kind, 0);
        Outcome clean = Workload(dir.Path());
        ASSERT_EQ(clean.committed, 4u);
        ASSERT_TRUE(clean.copied);
        ASSERT_FALSE(clean.failureSeen);
        count = counter.Calls();
        ASSERT_EQ(Verify(dir.Path(), clean), "");
    }
    ASSERT_GT(count, 20u);
    u32 swept = 0, fired = 0;
    for (u32 n : FailurePoints(count)) {
        SCOPED_TRACE("failure at call " + std::to_string(n) + " of " + std::to_string(count));
        TempDir dir;
        Outcome o;
        bool hit;
        u32 op;
        {
            FaultHook hook(dir.Path(), kind, n);
            o = Workload(dir.Path());
            hit = hook.Fired();
            op = hook.FiredOp();
        }
        ++swept;
        fired += hit;
        // The only truncation is the one that trims the archive as it closes: when it fails
        // the file stays longer than it needs to be, which loses nothing and has no caller.
        if (hit && kind != FAULT_SHORT && op != EXE_HOOK_TRUNCATE) {
            EXPECT_TRUE(o.failureSeen) << "a failed call was reported as success";
        }
        if (kind == FAULT_SHORT) {
            // A short transfer is carried on to the end: nothing fails.
            EXPECT_EQ(o.committed, 4u);
            EXPECT_TRUE(o.copied);
        }
        EXPECT_EQ(Verify(dir.Path(), o), "");
        if (::testing::Test::HasFailure())
            break;
    }
    ExeFileSetDiskFullProc(nullptr);
    printf("%u back-end calls, %u failure points swept, %u hit\n", count, swept, fired);
}

}  // namespace

TEST(ArcFaultSweep, EveryCallFailingWithEio) {
    Sweep(FAULT_EIO);
}

TEST(ArcFaultSweep, EveryCallFailingWithDiskFull) {
    Sweep(FAULT_ENOSPC);
}

TEST(ArcFaultSweep, EveryTransferCutShort) {
    Sweep(FAULT_SHORT);
}
