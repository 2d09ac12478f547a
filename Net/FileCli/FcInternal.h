// Entry points between the parts of the file client: tasks, server connections and protocol,
// and the archive writer. Lock order: task lock, then server lock, then writer lock; the
// server layer releases its lock around every call into the task layer.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Net/FileCli/FcDep.h"
#include "Net/FileCli/FcProto.h"
#include "Net/FileCli/FileCli.h"

struct PropContext;

// Task layer.
const FcHostProcs* FcHost();
PropContext* FcPropContext();
void FcOnServerChange(u32 programFileId, u32 dependencyTableFileId, u32 helloWord);
// A whole file arrived; takes the data. False when no request exists for it (freed).
bool FcOnFileData(u32 fileId, u32 crc, u32 outputBytes, u32 compressedBytes, TArray<u8>* data);
void FcOnCancelDone(u32 lastFileId);
void FcRetryFile(u32 fileId, u32 baseId);
// Loads the table and prunes the archive; the parse code (FC_DEP_OK on success).
u32 FcLoadDependencyTable(u32 fileId, u32 baseId, const void* data, u32 bytes);
void FcWriterNotify(bool fileWritten);
// The priority of the caller's task, or ~0 when it has none of that number (tests).
u32 FcGetTaskPriority(u32 sequence);

// Server layer.
void FcSrvStart(u32 lookupOptions);
void FcSrvStop();
u32 FcSrvGetState();
void FcSrvDropCurrent();
void FcSrvSetRate(u32 index);
void FcSrvSetRequestsInFlight(bool flag);
void FcSrvGetProgress(u32* fileBytes, u32* fileSize, u32* totalBytes);
void FcSrvSendRequest(u32 count, const FcRequestEntry* entries);
void FcSrvSendCancel();
// One run of the 300 ms timer (tests drive it by hand).
void FcSrvTimerRun();
// Sets the configured port (at start, from the archive's profile).
void FcSrvSetPort(u32 port);

// Archive writer.
void FcArchiveRegister();
void FcArchiveStart(FileMgrArchive* archive);
void FcArchiveStop();
// 1 when the file is present; else *deltaFileId is the older version to ask a delta against
// and *pending whether its data is already waiting in the writer.
u32 FcArchiveCheck(FcDepCache* cache, u32 priority, u32 fileId, u32 baseId, u32* deltaFileId, u32* pending);
// A file the archive holds whole under its number but not under its base number (the process
// stopped between its write and its link): finishes the write by linking it.
void FcArchiveLinkStored(u32 fileId, u32 baseId);
void FcArchiveAdd(u32 fileId, u32 deltaFileId, u32 crc, u32 outputBytes, u32 compressedBytes, TArray<u8>* data);
void FcArchiveSetMode(u32 threshold, bool yield);
void FcArchiveLowerAll();
void FcArchivePrune();
