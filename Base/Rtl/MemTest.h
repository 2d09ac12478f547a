// For tests only, beside MemTestFailAllocation (Base/Rtl/Mem.h): the allocations counted on the
// calling thread alone, so that a test can tell its own thread's work from that of the servers
// and sockets running beside it.
#pragma once

#include "Base/Rtl/Types.h"

// The allocations of the calling thread since the hook was armed (MemTestFailAllocation), and
// none before; a running total that the hook's re-arming does not reset.
u64 MemTestThreadAllocationCount();
