#pragma once

// Sets the C allocator up for a long session of frames, for the rest of
// the process:
// - Every block of at least 128 KiB gets a mapping of its own, returned to
//   the system when freed. glibc otherwise raises that threshold each time
//   such a block is freed, up to 32 MiB, after which textures and atlas
//   blends of changing sizes come from the heap, fragment it, and a long
//   session's resident memory creeps upwards.
// - Up to 32 MiB of free memory at the top of the heap is kept instead of
//   being returned at once. Fixing the first threshold also fixes glibc's
//   trim threshold at 128 KiB, and the GL driver frees and regrows some
//   megabytes of the heap in every frame: each frame would then shrink the
//   heap and fault every page back in (thousands of brk calls a second).
// Does nothing where the C library is not glibc.
void keepLargeBlocksMapped();
