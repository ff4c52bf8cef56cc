// File helpers. Every file the program reads from outside goes through
// OpenRegularFileForReading (directly or through ReadWholeFile), so a FIFO,
// a device or a folder in place of a file is refused before anything could
// block on it. Every file the program writes goes through
// WriteFileAtomically: a temporary file beside the target, flushed to disk,
// then renamed over it, so a crash or a kill never leaves a half-written file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmarind {

// Opens path for reading when it is a regular file (after following links),
// never blocking on the open: a FIFO, a socket or a device is refused. The
// descriptor is blocking again once returned; -1 (errno set) on failure.
[[nodiscard]] int OpenRegularFileForReading(const std::filesystem::path& path);

// The most bytes the program reads of any one file it did not write in
// this run (word files, settings, the record of the shipped data, pictures
// read as files): a file longer than that is refused as a bad file.
inline constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20;

// Whole file as bytes, as long as it was when opened (what it grows by
// meanwhile is not read); nullopt when it cannot be opened, is not a regular
// file, or is longer than maxBytes (errno EFBIG).
[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                                       uint64_t maxBytes = kMaxFileBytes);

// At most maxBytes (and never more than kMaxFileBytes) from the start of
// the file, what it grew by while read included; *fileSize (when given)
// gets the file's whole length. nullopt when it cannot be opened or is not
// a regular file.
[[nodiscard]] std::optional<std::string> ReadFileHead(const std::filesystem::path& path, uint64_t maxBytes,
                                                      uint64_t* fileSize);

// Writes bytes to path through a temporary file and rename. A symlink is
// written through: its target gets the new bytes and the link stays. An
// existing file keeps its permission bits. When no temporary file can be
// made beside the target (a folder the user may not write, a name too long
// for the suffix) an existing target is written in place instead, then
// flushed; what it adds is reserved first (posix_fallocate), and a full
// disk (ENOSPC, EDQUOT) never leads to it. A file the user made read-only
// (IsReadOnlyFile) is not written. False on failure, with errno telling why
// (EISDIR or EINVAL for a folder or another kind of file in its place,
// EACCES for a read-only file); the old file, if any, is then left as it
// was.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// A file written in pieces as they are made, whole or not at all like
// WriteFileAtomically: produce gets a function that appends a piece (false
// when the write failed) and returns whether it made the whole file; when it
// returns false the temporary file is removed and nothing is noted as a
// write failure unless a write failed. A folder without room for the
// temporary file is a failure (no in-place write).
using PieceWriter = std::function<bool(std::string_view piece)>;
using PieceProducer = std::function<bool(const PieceWriter& write)>;
[[nodiscard]] bool WriteFileAtomicallyInPieces(const std::filesystem::path& path, const PieceProducer& produce);
// Writes bytes over the start of an existing regular file, leaving the rest
// of it as it is, then flushes it. False when the file is missing or any step
// fails.
[[nodiscard]] bool OverwriteFileHead(const std::filesystem::path& path, std::string_view bytes);

// The file a write of path changes: path itself, or the end of its chain of
// symlinks (a relative link resolved against the link's folder). A chain
// that loops or is too long gives path unchanged.
std::filesystem::path WriteTargetOf(const std::filesystem::path& path);

// Whether name is one of the temporary names WriteFileAtomically makes
// ("<name>.tmp<pid>_<n>"); *pid gets the process id in it.
bool IsOwnTemporaryName(std::string_view name, long* pid);

// Removes the temporary files a killed writer left in folder: regular files
// with our temporary names, made from a file name that ours() accepts (the
// name before ".tmp"), whose process is no longer running (or is this
// process, which has no write under way when this is called). The number
// removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view fileName)>& ours);

// Whether an existing file is one the user made read-only (no write bit
// left) or may not write. Such a file is never replaced.
bool IsReadOnlyFile(const std::filesystem::path& path);

// Why a save failed, for the message that tells it: while a WriteFailures
// lives, it keeps the errno of the first write that failed on its thread
// (WriteFileAtomically, OverwriteFileHead, or a writer that refused a file
// and noted it); 0 while none failed. A save makes one for itself; an outer
// one sees the failures of an inner one too.
class WriteFailures {
 public:
  WriteFailures();
  ~WriteFailures();
  WriteFailures(const WriteFailures&) = delete;
  WriteFailures& operator=(const WriteFailures&) = delete;
  int First() const { return m_first; }

 private:
  friend void NoteWriteFailure(int error, const std::filesystem::path& path);
  int m_first = 0;
  WriteFailures* m_outer;
};
// Notes a failed write (EIO for an error of 0) for the WriteFailures that
// live, and tells the failure log (below) which file failed.
void NoteWriteFailure(int error, const std::filesystem::path& path = {});

// Where failed file operations are told: every write noted above and every
// stale temporary file RemoveStaleTemporaryFiles could not remove, with the
// file and errno. The windows log them (platform/qt/log.h); while none is set
// (the default) they are told nowhere. Set once, before any write.
enum class FileAction { kWrite, kRemove };
using FileFailureLog = void (*)(FileAction action, const std::filesystem::path& path, int error);
void SetFileFailureLog(FileFailureLog log);

// Full path of the running executable (/proc/self/exe).
std::filesystem::path ExecutablePath();

// A seam for the tests: while set, the named step of every file write fails
// with the given errno, as a full disk or a read-only file system would.
enum class WriteStep { kNone, kOpenTemporary, kWrite, kFsync, kRename, kOpenInPlace };
void SetWriteFault(WriteStep step, int error);

}  // namespace velmarind
