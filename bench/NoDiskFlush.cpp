// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded (LD_PRELOAD) into product_bench's "without the flush" installs only: the calls
// that wait for the disk return at once, so the figure beside the real one shows what the
// flush before a product counts as installed costs. Never built into a program.
#include <unistd.h>

extern "C"
{
int syncfs (int) noexcept { return 0; }
int fsync (int) { return 0; }
int fdatasync (int) { return 0; }
}
