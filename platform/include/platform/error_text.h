// The words of the reason a failure gives, for the line a user reads.
#pragma once

// The system's text for error_number, as strerror gives it; on Windows, a
// Windows error code (see error_codes_windows.h) gives Windows' own text for it,
// in the user's language, on one line and without its closing period. Like
// strerror's, the text stays valid until the next call; nothing is
// allocated, so that it serves when memory has run out too.
const char* error_text(int error_number);
