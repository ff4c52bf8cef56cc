// libzip, loaded at the first read of an Anki package instead of at every
// start of the program: the main window never reads a zip, and libzip with
// the libraries it brings (libcrypto among them) is a large share of what
// the dynamic loader would otherwise bind before the first window.
#pragma once

#include <zip.h>

#include <string>

namespace velmarind {

// The functions of libzip that the Anki reader calls.
struct ZipLibrary {
  decltype(&::zip_fdopen) fdopen;
  decltype(&::zip_discard) discard;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_fclose) fclose;
};

// libzip, loaded once for the process (from any thread); nothing, with
// the reason in error, when it cannot be loaded.
const ZipLibrary* LoadZipLibrary(std::string& error);

}  // namespace velmarind
