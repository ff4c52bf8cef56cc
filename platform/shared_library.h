// A shared library opened when the program first needs it rather than by
// the dynamic loader at every start: the libraries that only an import or
// the review store use stay off the way to the first window.
#pragma once

#include <string>

namespace velmarind {

class SharedLibrary {
 public:
  // Opens the library by its soname, binding all of it at once. It stays
  // loaded until the process ends (its functions are used from then on).
  explicit SharedLibrary(const char* soname);
  bool Loaded() const { return m_handle != nullptr; }
  // Why the library or the last symbol bound could not be had.
  const std::string& Error() const { return m_error; }
  // Sets f to the library's function name; false (and Error) when the
  // library is not loaded or has no such function.
  template <typename F>
  bool Bind(const char* name, F& f) {
    void* symbol = Symbol(name);
    if (symbol == nullptr) return false;
    f = reinterpret_cast<F>(symbol);
    return true;
  }

 private:
  void* Symbol(const char* name);
  std::string m_soname;
  void* m_handle = nullptr;
  std::string m_error;
};

}  // namespace velmarind
