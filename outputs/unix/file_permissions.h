// The owner, group, permission bits and access ACL a new output gets.
// POSIX only: Windows keeps none of them.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/failure.h"

// Gives the new file open as descriptor what the regular file open as
// old_file, described by existing, has: its owner and group where the
// process may keep them, its permission bits without the set-user-ID,
// set-group-ID and sticky bits, and its access ACL (on Linux, macOS and
// FreeBSD). Where the group cannot be kept, or no call here reaches the
// system's ACLs, the group bits are at most the old file's bits for
// others: to the old file, the new group's members, and anyone the
// folder's default ACL names, were others.
int take_over_permissions(int descriptor, int old_file, const struct stat& existing);

// Gives the file open as to the owner, group, permission bits and access
// ACL (on Linux, macOS and FreeBSD) of the file open as from, which this
// process made.
int copy_permissions(int from, int to);

// Gives a file to be named in folder the permissions that creating it with
// mode 0666 there would have given: the umask's, or those of the folder's
// default ACL (on Linux), and no access ACL of its own beyond that.
int give_creation_permissions(int descriptor, int folder);
