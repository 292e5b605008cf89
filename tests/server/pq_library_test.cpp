// Loading libpq at run time: a library that is missing, or one that lacks libpq's functions,
// fails as a store error that names what to install, never as a call through a null pointer.
// (The PostgreSQL store tests are the proof that the loaded functions work.)
#include "server/pq_library.h"

#include <gtest/gtest.h>

#include "server/store.h"

using namespace server;

namespace {

TEST(PqLibrary, AMissingLibraryOrFunctionIsAStoreErrorNamingThePackage) {
  struct Case {
    const char* soname;
    const char* reason;  // part of the loader's own words
  };
  const Case cases[] = {
      {"libtapdrift-no-such-pq.so.5", "libtapdrift-no-such-pq.so.5"},
      {"libc.so.6", "PQconnectdb"},  // loads, but is not libpq
  };
  for (const Case& c : cases) {
    try {
      load_pq_library(c.soname);
      ADD_FAILURE() << c.soname << " loaded as libpq";
    } catch (const StoreError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(std::string("PostgreSQL needs ") + c.soname + " (Debian package libpq5): ", 0), 0u)
          << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
}

}  // namespace
