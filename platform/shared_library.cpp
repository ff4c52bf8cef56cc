/*
 * Turns a failed dlopen or dlsym into a null pointer plus a stored message.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace velmarind {

SharedLibrary::SharedLibrary(const char* soname) : m_soname(soname) {
  m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (m_handle == nullptr) {
    // Read once into a variable, since dlerror clears its message.
    const char* why = ::dlerror();
    m_error = "cannot load " + m_soname + (why != nullptr ? std::string(": ") + why : std::string());
  }
}

void* SharedLibrary::Symbol(const char* name) {
  // Leaves m_error alone, so it still tells why loading failed.
  if (m_handle == nullptr) return nullptr;
  void* symbol = ::dlsym(m_handle, name);
  if (symbol == nullptr) m_error = m_soname + " has no " + name;
  return symbol;
}

}  // namespace velmarind
