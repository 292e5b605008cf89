// Loading libpq with dlopen and filling the function table from it.
#include "server/pq_library.h"

#include <dlfcn.h>

#include <string>

#include "server/store.h"

namespace server {
namespace {

// Throws with the loader's reason, read before anything else can replace it.
[[noreturn]] void fail(const char* soname, void* handle_to_close) {
  const char* reason = dlerror();
  const std::string message =
      std::string("PostgreSQL needs ") + soname + " (Debian package libpq5): " + (reason ? reason : "unknown error");
  if (handle_to_close) dlclose(handle_to_close);
  throw StoreError(message);
}

template <typename Fn>
void resolve(void* handle, const char* soname, const char* name, Fn& fn) {
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) fail(soname, handle);
  fn = reinterpret_cast<Fn>(symbol);
}

}  // namespace

PqLibrary load_pq_library(const char* soname) {
  // RTLD_LOCAL: libpq's own dependencies never resolve symbols of ours, nor ours of theirs.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) fail(soname, nullptr);
  PqLibrary lib{};
  resolve(handle, soname, "PQconnectdb", lib.connectdb);
  resolve(handle, soname, "PQstatus", lib.status);
  resolve(handle, soname, "PQerrorMessage", lib.error_message);
  resolve(handle, soname, "PQexec", lib.exec);
  resolve(handle, soname, "PQexecParams", lib.exec_params);
  resolve(handle, soname, "PQprepare", lib.prepare);
  resolve(handle, soname, "PQexecPrepared", lib.exec_prepared);
  resolve(handle, soname, "PQresultStatus", lib.result_status);
  resolve(handle, soname, "PQresultErrorMessage", lib.result_error_message);
  resolve(handle, soname, "PQntuples", lib.ntuples);
  resolve(handle, soname, "PQnfields", lib.nfields);
  resolve(handle, soname, "PQgetvalue", lib.getvalue);
  resolve(handle, soname, "PQgetlength", lib.getlength);
  resolve(handle, soname, "PQgetisnull", lib.getisnull);
  resolve(handle, soname, "PQftype", lib.ftype);
  resolve(handle, soname, "PQclear", lib.clear);
  resolve(handle, soname, "PQfinish", lib.finish);
  resolve(handle, soname, "PQunescapeBytea", lib.unescape_bytea);
  resolve(handle, soname, "PQfreemem", lib.freemem);
  resolve(handle, soname, "PQresultErrorField", lib.result_error_field);
  return lib;
}

const PqLibrary& pq() {
  // A static's initialiser runs once even when threads race to it; one that throws leaves it
  // unset, so a later open tries the load again.
  static const PqLibrary lib = load_pq_library("libpq.so.5");
  return lib;
}

}  // namespace server
