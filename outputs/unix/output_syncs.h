// What reaches the disk before what: an output's bytes and permissions
// before its name, and each name's folder once the name is given, so that
// a power cut leaves every output old or new.
#pragma once

// Syncs the file open as descriptor: 0 or the error number.
int sync_file(int descriptor);

// Syncs the folder open as folder (for reading, or only for searching, in
// which case it is opened again for reading). A folder this process may
// not read, or on a file system that cannot sync one, is left as it is.
int sync_folder(int folder);

// Keeps the folder open as folder, once however many outputs it names, for
// replace_file.h's sync_output_folders, which the run calls after its last
// output: a new name frees no blocks, so it can wait.
void sync_folder_later(int folder);
