// How the process keeps the memory it frees. The C library's defaults hand
// large freed blocks, and the free top of the heap past a small threshold,
// back to the system; it raises those thresholds only after a large block
// has come and gone. A query frees megabytes at its end (its page cache, its
// result table's records) and the next one takes as much again, so each
// query faulted every page of that memory in anew, which costs more than
// reading a page from the file. Kept, the memory is reused without a fault.
#pragma once

namespace platform {

// Blocks below 32 MiB come from the heap, and up to 64 MiB of free heap top
// stays with the process (the most the C library's own adaptation would
// reach), from the start. Idempotent; without glibc it does nothing.
void KeepFreedMemoryForReuse();

}  // namespace platform
