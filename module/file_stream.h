// A stream callback set that reads a file by path, for the tools: the stream
// name given to loadModule is the path. Same contract as the resource stream;
// a file that cannot be opened, or is too large for 32-bit positions, gives a
// failed open (null).
#pragma once

#include <cstdint>

#include "module/load_report.h"
#include "module/song.h"

namespace qz5m::song {

void* fileStreamOpen(const char* path);
void fileStreamClose(void* stream);
int32_t fileStreamRead(void* destination, int32_t count, void* stream);
void fileStreamSeek(void* stream, int32_t offset, int32_t origin);
int32_t fileStreamTell(void* stream);

// Installs the five file callbacks as the process's stream callbacks.
void installFileStream();

// installFileStream, then loadModule with the path: a Module or null.
Module* loadModuleFile(const char* path, LoadReport* report = nullptr);

}  // namespace qz5m::song
