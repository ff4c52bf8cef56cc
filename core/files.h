// File helpers. Every file the program writes goes through
// WriteFileAtomically: a temporary file beside the target, flushed to disk,
// then renamed over it, so a crash or a kill never leaves a half-written file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmarind {

// Whole file as bytes; nullopt when it cannot be opened or is not a regular file.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// Writes bytes to path through a temporary file and rename. False on failure
// (the old file, if any, is then left as it was).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Full path of the running executable (/proc/self/exe).
std::filesystem::path ExecutablePath();

}  // namespace velmarind
