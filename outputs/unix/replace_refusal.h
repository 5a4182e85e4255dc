// Whether a regular file the kernel let the user write can be replaced
// whole, or must be written in place, as ">" writes it.
#pragma once

#include "output_place.h"

// Whether the folder of place, a regular file found in its folder, refuses
// what replacing takes: a new name beside the file and a rename over it,
// which the system tells without making either. The file is a mount point
// (a bind-mounted file); the folder may not be written by the effective
// user, or is on a read-only mount; the folder is sticky and neither it
// nor the file is the user's (and the user is not root); or the folder is
// immutable or append-only.
bool replacing_is_refused(const OutputPlace& place);

// Forgets the folder replacing_is_refused last found writable, for a test
// that changes what the system tells of a folder.
void forget_writable_folder();

// Whether error, from making the file that would replace another or from
// renaming it, is a refusal that only trying tells: a sandbox, a policy, a
// file system's rule, a capability the user lacks. The file is then written
// in place instead.
bool is_refusal_to_replace(int error);
