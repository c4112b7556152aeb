// The program's own song: the image in its "music" resource (identifier
// 150), read in place through the resource stream. Built apart from the
// engine, since finding a resource is the platform's.
#pragma once

#include "module/song.h"

namespace qz5m::song {

// The resource stream's open: a ResourceStream over the resource's bytes
// (empty when the program has no such resource); the name is not used.
void* resourceOpen(const char* name);

// Installs the resource stream callbacks, loads the program's "music"
// resource and keeps the result (a Module or null) as the current module.
Module* loadMusic();
// What the last loadMusic returned.
Module* currentModule();

}  // namespace qz5m::song
