// The folder that holds an output's name, held open so that no path longer
// than one name is ever handed over again.
#pragma once

#include <string>

// The folder part of a path, opened by the kernel, and the last name in it.
struct OpenedFolder {
    int error;
    int folder;
    std::string name;
};

// Opens the folder part of path as the kernel finds it (the working folder
// for a bare name), and gives the last name in it.
OpenedFolder open_folder_of(const std::string& path);

// Walks path from the working folder as the kernel walked it, one name at a
// time: each link read and its text walked from the folder that holds it
// (from the root where it begins with a slash), each folder opened with no
// link followed, so that no path longer than one name is handed over. Gives
// the folder that holds the last name, and that name; the caller believes
// them only where that name holds the very file the kernel opened, since
// anything may have changed since.
OpenedFolder walk_to_last_name(const std::string& path);
