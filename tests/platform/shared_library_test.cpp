// Libraries opened when first used: a missing library or function is an
// error that says which, never a crash.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmarind {
namespace {

TEST(SharedLibraryTest, BindsAFunctionOfALoadedLibrary) {
  SharedLibrary libc("libc.so.6");
  ASSERT_TRUE(libc.Loaded()) << libc.Error();
  decltype(&std::strlen) length = nullptr;
  ASSERT_TRUE(libc.Bind("strlen", length));
  EXPECT_EQ(length("seven"), 5u);
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsToldByName) {
  SharedLibrary missing("libvelmarind-none.so.9");
  EXPECT_FALSE(missing.Loaded());
  EXPECT_NE(missing.Error().find("libvelmarind-none.so.9"), std::string::npos) << missing.Error();
  int (*f)() = nullptr;
  EXPECT_FALSE(missing.Bind("anything", f));
  EXPECT_EQ(f, nullptr);

  SharedLibrary libc("libc.so.6");
  ASSERT_TRUE(libc.Loaded());
  EXPECT_FALSE(libc.Bind("velmarind_no_such_function", f));
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(libc.Error().find("velmarind_no_such_function"), std::string::npos) << libc.Error();
}

}  // namespace
}  // namespace velmarind
