// Names as Windows reads them: "\\?\" and "\\.\" prefixes, UNC paths,
// names relative to a drive's own folder ("C:x"), either slash, trailing
// dots and spaces, any case, and device names such as NUL and COM1 that
// reach a device in every folder.
#pragma once

#ifdef _WIN32

#include <filesystem>
#include <string>

// The full name Windows makes of name, as every call that takes a name
// makes it, in the "\\?\" form, which no length limits; a name in "\\?\"
// form already, and a device's "\\.\" name, are kept as they are.
std::wstring extended_name(const std::filesystem::path& name);

// Whether Windows takes name for a device (NUL.bmp, for one, where it
// does) rather than a file in a folder.
bool names_a_device(const std::filesystem::path& name);

#endif
