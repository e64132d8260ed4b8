// SPDX-License-Identifier: GPL-3.0-or-later
// solvi-hangfs: a file system that does not answer, as a stale network mount does. It is
// mounted as usual, but the first request about it (stat of its root, statfs, access) never
// returns; it prints "hanging" then. Every later request stays unread behind it (the loop is
// single-threaded): statvfs, access and stat of the mount hang in the kernel. The test that
// mounts it kills this process, which fails every waiting request, and detaches the mount.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <errno.h>
#include <unistd.h>

static int hang (void)
{
    static const char told[] = "hanging\n";
    if (write (STDOUT_FILENO, told, sizeof told - 1) < 0)
        return -EIO;

    // pause returns only after a signal handler ran; libfuse's own (SIGINT, SIGTERM) only
    // ask the loop to end, which waits for this request, so it waits again.
    while (pause() == -1)
        ;
    return -EIO;
}

static int hangfs_getattr (const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void) path;
    (void) st;
    (void) fi;
    return hang();
}

static int hangfs_statfs (const char* path, struct statvfs* st)
{
    (void) path;
    (void) st;
    return hang();
}

static const struct fuse_operations operations = {
    .getattr = hangfs_getattr,
    .statfs = hangfs_statfs,
};

int main (int argc, char* argv[])
{
    return fuse_main (argc, argv, &operations, NULL);
}
