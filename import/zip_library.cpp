#include "import/zip_library.h"

#include <dlfcn.h>

#include <optional>

namespace velmarind {

namespace {

// The library's file name as the build found it (its soname).
#ifndef VELMARIND_LIBZIP_SONAME
#error "VELMARIND_LIBZIP_SONAME names libzip's soname (set by the build)"
#endif
constexpr char kSoname[] = VELMARIND_LIBZIP_SONAME;

struct Loaded {
  std::optional<ZipLibrary> library;
  std::string error;
};

template <typename F>
bool Bind(void* handle, const char* name, F& f, std::string& error) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    error = std::string(kSoname) + " has no " + name;
    return false;
  }
  f = reinterpret_cast<F>(symbol);
  return true;
}

Loaded Load() {
  Loaded out;
  // Kept loaded until the process ends: the functions are used from then on.
  void* handle = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    out.error = std::string("the zip library cannot be loaded (") + (why != nullptr ? why : kSoname) + ")";
    return out;
  }
  ZipLibrary z{};
  if (Bind(handle, "zip_fdopen", z.fdopen, out.error) && Bind(handle, "zip_discard", z.discard, out.error) &&
      Bind(handle, "zip_name_locate", z.name_locate, out.error) &&
      Bind(handle, "zip_get_num_entries", z.get_num_entries, out.error) &&
      Bind(handle, "zip_get_name", z.get_name, out.error) && Bind(handle, "zip_stat_init", z.stat_init, out.error) &&
      Bind(handle, "zip_stat_index", z.stat_index, out.error) &&
      Bind(handle, "zip_fopen_index", z.fopen_index, out.error) && Bind(handle, "zip_fread", z.fread, out.error) &&
      Bind(handle, "zip_fclose", z.fclose, out.error)) {
    out.library = z;
  }
  return out;
}

}  // namespace

const ZipLibrary* LoadZipLibrary(std::string& error) {
  static const Loaded loaded = Load();
  if (!loaded.library) {
    error = loaded.error;
    return nullptr;
  }
  return &*loaded.library;
}

}  // namespace velmarind
