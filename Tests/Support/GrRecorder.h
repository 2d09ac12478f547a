// A recording back end for the graphics device's tests and benchmarks: it takes the place of
// an interface entry, checks every run it is given (record sizes, batches by their totals, inner
// records only inside batches), keeps the runs, answers with scripted results and outputs, and
// prints them as a dump with pointers named P1, P2... by first appearance.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Engine/Gr/GrDevice.h"

namespace GrRecorder {

struct Run {
    u32 deviceId;
    u32 queue;  // GR_QUEUES for a record handed over directly
    std::vector<u8> bytes;
    std::map<u32, std::string> notes;  // by record offset: the values behind a graph record
};

struct Script {
    std::map<u32, u32> results;  // by command type; 0 otherwise
    void* window = nullptr;      // what command 8 stores
    u32 adapterFlags = 0;        // command 26: capability flags and video memory (bytes)
    u32 adapterMemory = 0;
    u32 mode[4] = {800, 600, 32, 60};  // command 27: width, height, colour bits, refresh
    // On command 17: the mode reported through slot 8, then metrics through slot 7.
    u32 reportMode = GR_MODE_NONE;
    std::vector<std::pair<u32, u32>> reportMetrics;
    bool markReports = false;
    // Called for every record of a run, after it was parsed.
    std::function<void(u32 deviceId, const u8* record)> onRecord;
};

// Installs the recorder as the entry of the interface (and forgets the interface choice).
void Install(u32 interfaceId = GR_INTERFACE_D3D9);
void Uninstall(u32 interfaceId = GR_INTERFACE_D3D9);
Script& GetScript();
std::vector<Run>& Runs();
void Clear();
// Parse failures so far (each a message); the entry records and goes on.
const std::vector<std::string>& Errors();
// The callback table the last create command carried.
const GrDdiCallbacks* Callbacks();
// One line per record: "q<queue> r<run> <type>: words", pointers as P1, P2..., batches with
// their inner records indented; the values behind a performance-graph record.
std::string Dump();
// The entry itself.
u32 Entry(u32 deviceId, u32 bytes, const void* records);

}  // namespace GrRecorder
