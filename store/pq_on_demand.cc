// libpq, loaded the first time a team's server is asked for rather than
// when the program starts. Linking it directly maps it and the libraries
// behind it (TLS, Kerberos, LDAP...) before main() runs, which costs every
// start of the window a share of its time, although most users keep their
// counts in their own file only and never need any of them.
//
// This file defines the part of libpq's API the store uses; each call loads
// the real library once (dlopen of its soname) and forwards to it. When it
// cannot be loaded, a connection fails the way libpq reports a failed one,
// and PQerrorMessage says why, so that counts are not shared, with a
// readable reason, instead of the program failing to start.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>

namespace {

constexpr char kSoname[] = "libpq.so.5";

struct Api {
  bool loaded = false;
  std::string error;  // why it did not load

  PGconn* (*connectdbParams)(const char* const*, const char* const*, int);
  PQconninfoOption* (*conninfoParse)(const char*, char**);
  void (*conninfoFree)(PQconninfoOption*);
  void (*freemem)(void*);
  ConnStatusType (*status)(const PGconn*);
  char* (*errorMessage)(const PGconn*);
  void (*finish)(PGconn*);
  char* (*db)(const PGconn*);
  char* (*host)(const PGconn*);
  char* (*port)(const PGconn*);
  PGresult* (*exec)(PGconn*, const char*);
  PGresult* (*execParams)(PGconn*, const char*, int, const Oid*, const char* const*,
                          const int*, const int*, int);
  PGresult* (*getResult)(PGconn*);
  int (*sendQueryParams)(PGconn*, const char*, int, const Oid*, const char* const*,
                         const int*, const int*, int);
  ExecStatusType (*resultStatus)(const PGresult*);
  char* (*resultErrorMessage)(const PGresult*);
  void (*clear)(PGresult*);
  int (*ntuples)(const PGresult*);
  char* (*getvalue)(const PGresult*, int, int);
  int (*getlength)(const PGresult*, int, int);
  int (*getisnull)(const PGresult*, int, int);
};

template <typename F>
bool Bind(void* library, const char* name, F& function, std::string& error) {
  function = reinterpret_cast<F>(dlsym(library, name));
  if (!function && error.empty()) error = std::string("it has no ") + name;
  return function != nullptr;
}

Api LoadApi() {
  Api api{};
  // Never closed: a connection may outlive any caller.
  void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    api.error = why ? why : "dlopen failed";
    return api;
  }
  std::string& e = api.error;
  bool ok = true;
  ok &= Bind(library, "PQconnectdbParams", api.connectdbParams, e);
  ok &= Bind(library, "PQconninfoParse", api.conninfoParse, e);
  ok &= Bind(library, "PQconninfoFree", api.conninfoFree, e);
  ok &= Bind(library, "PQfreemem", api.freemem, e);
  ok &= Bind(library, "PQstatus", api.status, e);
  ok &= Bind(library, "PQerrorMessage", api.errorMessage, e);
  ok &= Bind(library, "PQfinish", api.finish, e);
  ok &= Bind(library, "PQdb", api.db, e);
  ok &= Bind(library, "PQhost", api.host, e);
  ok &= Bind(library, "PQport", api.port, e);
  ok &= Bind(library, "PQexec", api.exec, e);
  ok &= Bind(library, "PQexecParams", api.execParams, e);
  ok &= Bind(library, "PQgetResult", api.getResult, e);
  ok &= Bind(library, "PQsendQueryParams", api.sendQueryParams, e);
  ok &= Bind(library, "PQresultStatus", api.resultStatus, e);
  ok &= Bind(library, "PQresultErrorMessage", api.resultErrorMessage, e);
  ok &= Bind(library, "PQclear", api.clear, e);
  ok &= Bind(library, "PQntuples", api.ntuples, e);
  ok &= Bind(library, "PQgetvalue", api.getvalue, e);
  ok &= Bind(library, "PQgetlength", api.getlength, e);
  ok &= Bind(library, "PQgetisnull", api.getisnull, e);
  api.loaded = ok;
  return api;
}

// The library, loaded (or tried) on the first call that needs it.
const Api& Library() {
  static const Api api = LoadApi();
  return api;
}

// The loaded library; nothing when it cannot be loaded.
const Api* Pq() {
  const Api& api = Library();
  return api.loaded ? &api : nullptr;
}

// Why the library is missing, for PQerrorMessage.
char* LoadFailure() {
  static std::string text =
      "libpq (" + std::string(kSoname) + ") could not be loaded: " + Library().error + "\n";
  return text.data();
}

char kEmpty[] = "";

}  // namespace

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
  const Api* api = Pq();
  return api ? api->connectdbParams(keywords, values, expand_dbname) : nullptr;
}

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  const Api* api = Pq();
  if (!api) {
    if (errmsg) *errmsg = nullptr;
    return nullptr;
  }
  return api->conninfoParse(conninfo, errmsg);
}

void PQconninfoFree(PQconninfoOption* options) {
  if (const Api* api = Pq(); api && options) api->conninfoFree(options);
}

void PQfreemem(void* ptr) {
  if (const Api* api = Pq(); api && ptr) api->freemem(ptr);
}

ConnStatusType PQstatus(const PGconn* conn) {
  const Api* api = Pq();
  return api && conn ? api->status(conn) : CONNECTION_BAD;
}

char* PQerrorMessage(const PGconn* conn) {
  const Api* api = Pq();
  return api ? api->errorMessage(conn) : LoadFailure();
}

void PQfinish(PGconn* conn) {
  if (const Api* api = Pq(); api && conn) api->finish(conn);
}

char* PQdb(const PGconn* conn) {
  const Api* api = Pq();
  return api ? api->db(conn) : nullptr;
}

char* PQhost(const PGconn* conn) {
  const Api* api = Pq();
  return api ? api->host(conn) : nullptr;
}

char* PQport(const PGconn* conn) {
  const Api* api = Pq();
  return api ? api->port(conn) : nullptr;
}

PGresult* PQexec(PGconn* conn, const char* query) {
  const Api* api = Pq();
  return api ? api->exec(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
  const Api* api = Pq();
  return api ? api->execParams(conn, command, nParams, paramTypes, paramValues, paramLengths,
                               paramFormats, resultFormat)
             : nullptr;
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths,
                      const int* paramFormats, int resultFormat) {
  const Api* api = Pq();
  return api ? api->sendQueryParams(conn, command, nParams, paramTypes, paramValues,
                                    paramLengths, paramFormats, resultFormat)
             : 0;
}

PGresult* PQgetResult(PGconn* conn) {
  const Api* api = Pq();
  return api ? api->getResult(conn) : nullptr;
}

ExecStatusType PQresultStatus(const PGresult* res) {
  const Api* api = Pq();
  return api && res ? api->resultStatus(res) : PGRES_FATAL_ERROR;
}

char* PQresultErrorMessage(const PGresult* res) {
  const Api* api = Pq();
  if (!api) return LoadFailure();
  return res ? api->resultErrorMessage(res) : kEmpty;
}

void PQclear(PGresult* res) {
  if (const Api* api = Pq(); api && res) api->clear(res);
}

int PQntuples(const PGresult* res) {
  const Api* api = Pq();
  return api && res ? api->ntuples(res) : 0;
}

char* PQgetvalue(const PGresult* res, int row, int column) {
  const Api* api = Pq();
  return api && res ? api->getvalue(res, row, column) : kEmpty;
}

int PQgetlength(const PGresult* res, int row, int column) {
  const Api* api = Pq();
  return api && res ? api->getlength(res, row, column) : 0;
}

int PQgetisnull(const PGresult* res, int row, int column) {
  const Api* api = Pq();
  return api && res ? api->getisnull(res, row, column) : 1;
}

}  // extern "C"
