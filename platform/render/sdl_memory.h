// SDL's heap. SDL, SDL_ttf and the software renderer allocate as they draw:
// a surface and a texture each time a text changes, for instance. Installed,
// SDL_malloc and the rest take their blocks from free lists that keep what
// SDL gives back (platform/core/block_pool.h), so a drawn frame that does
// what an earlier one did touches the process heap no more. Blocks SDL took
// before it was installed are told apart and go back to the system heap.
//
// Process-wide and for the whole run; any thread may allocate through it.
#pragma once

namespace platform {

void installSdlMemory();

}  // namespace platform
