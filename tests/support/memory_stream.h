// A stream callback set over bytes in memory, for tests and fuzzing: the
// loader reads a song image without a file or the program's resource.
//
//   auto module = loadBytes(XmBuilder()...xm());   // null when refused
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "module/song.h"

namespace qz5m::test {

// Installs the memory callbacks as the process's stream callbacks; every
// open reads a private copy of these bytes (exactly sized, so a sanitizer
// catches any read past them). The name given to open is ignored.
void installMemoryStream(const uint8_t* bytes, size_t size);
void installMemoryStream(const std::vector<uint8_t>& bytes);

void* memoryOpen(const char* name);
void memoryClose(void* stream);
// Reads, seeks and tells are the resource stream's, over the copy.

// Memory streams opened and not yet closed.
int openMemoryStreams();

struct FreeModule {
    void operator()(song::Module* module) const;
};
using LoadedModule = std::unique_ptr<song::Module, FreeModule>;

// installMemoryStream, then loadModule.
LoadedModule loadBytes(const std::vector<uint8_t>& bytes);

}  // namespace qz5m::test
