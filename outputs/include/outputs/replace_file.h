// Writing a whole output file so that no reader ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The step of writing an output that failed.
enum class OutputStep {
    none,             // nothing failed
    opening,          // finding where the output goes, as ">" opens it
    writing,          // its bytes and permissions, into a new file or in place
    naming,           // the new file taking the output's name
    syncing_folders,  // the folders of the new names, after the last output
};

// A hidden name that a folder kept from being removed, as the user finds it
// beside the output, and the reason the removal failed.
struct NameLeft {
    std::string name;  // empty when nothing stays
    int error = 0;
};

// What writing an output came to. error is the system's reason as one error
// number: errno's, or on Windows its own code as windows_error_number makes
// it. A name that stays fails the output too, whether or not the output
// itself was written (error is 0 then); its reason is told after error's.
struct OutputFailure {
    OutputStep step = OutputStep::none;
    int error = 0;
    NameLeft left;
};

inline bool failed(const OutputFailure& failure) { return failure.step != OutputStep::none; }

// Writes size bytes as the whole content of path, as the shell's ">" writes
// it, but never half-written. A regular file, or a name that does not exist
// yet, gets a new file that takes the name only once it is complete and
// synced, with the old file's permissions; links are followed as ">"
// follows them, and stay. Anything else there (a device, a FIFO, a socket,
// or a regular file whose folder refuses replacing it) is written in place;
// a folder fails with EISDIR. No temporary file is left, or the failure
// names it. docs/outputs.md (How it is built) tells the steps.
OutputFailure replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size);

// Syncs the folders of the files replace_file named since the last call,
// each once, so that their new names survive a power cut: call it after the
// last output.
OutputFailure sync_output_folders();
