// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that stops answering, as a stale network mount does: its root answers
// until the first statfs, which never returns; from then on every request waits behind it
// (the loop is single-threaded), so statvfs, access and stat of the mount all hang in the
// kernel. The test that mounts it kills this process and detaches the mount to end it.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int hangfs_getattr (const char* path, struct stat* st, struct fuse_file_info* fi)
{
    (void) fi;

    if (strcmp (path, "/") != 0)
        return -ENOENT;

    memset (st, 0, sizeof *st);
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    st->st_uid = getuid();
    st->st_gid = getgid();
    return 0;
}

static int hangfs_statfs (const char* path, struct statvfs* st)
{
    (void) path;
    (void) st;

    // pause returns only after a signal handler ran; libfuse's own (SIGINT, SIGTERM) only
    // ask the loop to end, which waits for this request, so it waits again.
    while (pause() == -1)
        ;
    return -EIO;
}

static const struct fuse_operations operations = {
    .getattr = hangfs_getattr,
    .statfs = hangfs_statfs,
};

int main (int argc, char* argv[])
{
    return fuse_main (argc, argv, &operations, NULL);
}
