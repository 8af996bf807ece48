#pragma once

// Makes the C allocator hand every block of at least 128 KiB straight to
// the system (a mapping of its own, returned when freed) for the rest of
// the process. glibc otherwise raises that threshold each time such a block
// is freed, up to 32 MiB, after which textures and atlas blends of changing
// sizes come from the heap, fragment it, and a long session's resident
// memory creeps upwards. Does nothing where the C library is not glibc.
void keepLargeBlocksMapped();
