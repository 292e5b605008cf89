// libpq, PostgreSQL's client library, loaded the first time a PostgreSQL store is opened rather
// than linked: it brings Kerberos, LDAP, SASL and TLS libraries with it, which every launch of the
// game would otherwise map before main(), and a machine without it still plays, simulates and
// serves from SQLite.
#pragma once

#include <libpq-fe.h>

namespace server {

// The libpq functions the PostgreSQL connection calls, resolved from one loaded library. Every
// pointer is set; the library stays loaded for the rest of the process.
struct PqLibrary {
  decltype(&PQconnectdb) connectdb;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) error_message;
  decltype(&PQexec) exec;
  decltype(&PQexecParams) exec_params;
  decltype(&PQprepare) prepare;
  decltype(&PQexecPrepared) exec_prepared;
  decltype(&PQresultStatus) result_status;
  decltype(&PQresultErrorMessage) result_error_message;
  decltype(&PQntuples) ntuples;
  decltype(&PQnfields) nfields;
  decltype(&PQgetvalue) getvalue;
  decltype(&PQgetlength) getlength;
  decltype(&PQgetisnull) getisnull;
  decltype(&PQftype) ftype;
  decltype(&PQclear) clear;
  decltype(&PQfinish) finish;
  decltype(&PQunescapeBytea) unescape_bytea;
  decltype(&PQfreemem) freemem;
  decltype(&PQresultErrorField) result_error_field;
};

// Opens the shared library `soname` and resolves every function of the table from it. Throws
// StoreError naming the library, its Debian package and the loader's reason when the library or
// one of the functions is missing (nothing stays loaded then).
PqLibrary load_pq_library(const char* soname);

// The process's libpq (libpq.so.5), loaded by the first call from any thread; later calls return
// the same table. A failed load throws StoreError and the next call tries again.
const PqLibrary& pq();

}  // namespace server
