// Recording and fault injection: the one gate every entry point passes (see D3d9Entries.h),
// and the calls that arm faults and read the record.
#include <cstdarg>
#include <cstdio>

#include "Platform/D3d9/D3d9Internal.h"

namespace D3d9Impl {

// Records the call before looking for a fault, so a call made to fail still appears in the record.
// With no fault armed the search is skipped.
HRESULT Shared::Enter(const char* object, const char* call, D3DFORMAT depth, const char* format, ...) {
    if (config.recording) {
        va_list args;
        va_start(args, format);
        Record(object, call, format, args);
        va_end(args);
    }
    return faults.empty() ? D3D_OK : Fault(call, depth);
}

void Shared::Note(const char* object, const char* call, const char* format, ...) {
    if (!config.recording)
        return;
    va_list args;
    va_start(args, format);
    Record(object, call, format, args);
    va_end(args);
}

void Shared::Record(const char* object, const char* call, const char* format, va_list args) {
    char text[512];
    // Puts "object::" before the call name, or just the name when object is null. snprintf returns
    // the length it wanted, so the arguments follow only if the prefix fitted; text is cut at 511
    // characters.
    int at = std::snprintf(text, sizeof text, "%s%s%s", object ? object : "", object ? "::" : "", call);
    if (at >= 0 && size_t(at) < sizeof text)
        std::vsnprintf(text + at, sizeof text - size_t(at), format, args);
    log.emplace_back(text);
}

// Answers the armed fault's result for a call of this name, or D3D_OK.
HRESULT Shared::Fault(const char* call, D3DFORMAT depth) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->call != call)
            continue;
        if (it->depthFormat != D3DFMT_UNKNOWN && it->depthFormat != depth)
            continue;
        // A skipped match moves on to later faults, which may still answer this call. With skip 2
        // and count 1, two matches pass, the third fails, and the fault is gone.
        if (it->skip) {
            it->skip--;
            continue;
        }
        // Copied first, because erase destroys the entry. A count of 0 is never counted down, so
        // that fault stays armed until cleared.
        const HRESULT hr = it->result;
        if (it->count && --it->count == 0)
            faults.erase(it);
        return hr;
    }
    return D3D_OK;
}

}  // namespace D3d9Impl

using namespace D3d9Impl;

void D3d9InjectFault(IDirect3D9* d3d, const D3d9Fault& fault) {
    static_cast<Direct3D*>(d3d)->m_shared.faults.push_back(fault);
}
void D3d9ClearFaults(IDirect3D9* d3d) {
    static_cast<Direct3D*>(d3d)->m_shared.faults.clear();
}
void D3d9SetLostDuration(IDirect3D9* d3d, u32 testCalls) {
    static_cast<Direct3D*>(d3d)->m_shared.lostDuration = testCalls;
}
// The reference is to the live log, so later calls and a clear change what the caller sees.
const std::vector<std::string>& D3d9RecordedCalls(IDirect3D9* d3d) {
    return static_cast<Direct3D*>(d3d)->m_shared.log;
}
void D3d9ClearRecordedCalls(IDirect3D9* d3d) {
    static_cast<Direct3D*>(d3d)->m_shared.log.clear();
}
