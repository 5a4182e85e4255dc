// The words of the reason a failure gives, and the name it gives them for,
// for the line a user reads.
#pragma once

#include <filesystem>

// The system's text for error_number, as strerror gives it; on Windows, a
// Windows error code (see error_codes_windows.h) gives Windows' own text for it,
// in the user's language, on one line and without its closing period. Like
// strerror's, the text stays valid until the next call; nothing is
// allocated, so that it serves when memory has run out too.
const char* error_text(int error_number);

// A file's name as the user gave it, for the same line: its bytes on POSIX;
// on Windows, in the code page that error_text words Windows' text in, so
// that the line is all in one (a character the code page lacks shows as
// it shows it, commonly "?"). Like error_text's, the text stays valid until
// the next call, and nothing is allocated.
const char* name_text(const std::filesystem::path& name);
