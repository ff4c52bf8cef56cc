/*
 * Looks up libzip's functions by name at run time and hands out one shared table of them.
 * LoadZipLibrary runs Load on its first call and keeps the outcome, table or error text, for later
 * callers.
 */
#include "import/zip_library.h"

#include <optional>

#include "platform/shared_library.h"

namespace velmarind {

namespace {

// The library's file name as the build found it (its soname).
#ifndef VELMARIND_LIBZIP_SONAME
#error "VELMARIND_LIBZIP_SONAME names libzip's soname (set by the build)"
#endif

struct Loaded {
  std::optional<ZipLibrary> library;
  std::string error;
};

Loaded Load() {
  Loaded out;
  SharedLibrary so(VELMARIND_LIBZIP_SONAME);
  ZipLibrary z{};
  // The chain stops at the first name that does not bind, so the table is handed out only when
  // complete and callers need not test single pointers.
  if (so.Bind("zip_fdopen", z.fdopen) && so.Bind("zip_discard", z.discard) &&
      so.Bind("zip_name_locate", z.name_locate) && so.Bind("zip_get_num_entries", z.get_num_entries) &&
      so.Bind("zip_get_name", z.get_name) && so.Bind("zip_stat_init", z.stat_init) &&
      so.Bind("zip_stat_index", z.stat_index) && so.Bind("zip_fopen_index", z.fopen_index) &&
      so.Bind("zip_fread", z.fread) && so.Bind("zip_fclose", z.fclose)) {
    out.library = z;
  } else {
    out.error = "the zip library is missing (" + so.Error() + ")";
  }
  return out;
}

}  // namespace

const ZipLibrary* LoadZipLibrary(std::string& error) {
  // Initialised once even when threads race here. A failure is kept too: later calls report the
  // same text without another try.
  static const Loaded loaded = Load();
  if (!loaded.library) {
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.library;
}

}  // namespace velmarind
