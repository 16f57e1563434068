#pragma once

#include <optional>
#include <string>
#include <vector>

// A PostgreSQL 15 server of the test's own on loopback, made afresh in a
// scratch folder by initdb and run by pg_ctl as the `postgres` system user
// when the test runs as root (the server refuses to run as root), with one
// password user (scram-sha-256) that owns one database. Stopped, and its
// folder removed, when the object goes, whatever the test did.
//
// The binaries are looked for under /usr/lib/postgresql/15/bin (Debian's
// postgresql-15); Available() says whether they are there.
class TestPostgres {
 public:
  struct Tls {
    std::string certFile;  // PEM, for the server
    std::string keyFile;
  };
  static constexpr char kUser[] = "ana";
  static constexpr char kPassword[] = "s3cr3t 'pass' \\word";
  static constexpr char kDatabase[] = "counts";

  static bool Available();

  // Makes and starts the server; throws std::runtime_error with the
  // server's log when it cannot. With `tls`, the server speaks TLS with that
  // certificate (and takes plain connections too).
  explicit TestPostgres(std::optional<Tls> tls = std::nullopt);
  ~TestPostgres();
  TestPostgres(const TestPostgres&) = delete;
  TestPostgres& operator=(const TestPostgres&) = delete;

  // Stops the server (fast: open connections are ended) and starts it
  // again on the same port, with what it held.
  void Stop();
  void Start();

  int port() const { return port_; }
  // The scratch folder the server lives in, gone with the object.
  const std::string& folder() const { return dir_; }
  // A libpq connection string for the user and the database, without the
  // password (given through PGPASSWORD or `extra`, as a person would);
  // `extra` is added as "&extra".
  std::string Url(const std::string& extra = "") const;
  // The same with the password in it, for the test's own look at the
  // tables.
  std::string UrlWithPassword() const;
  // Runs `sql` (no parameters: the test's own statements) and returns the
  // first column of the first row, or "" when there is none; throws with
  // the server's words when it fails.
  std::string Query(const std::string& sql) const;

 private:
  void Run(const std::vector<std::string>& command, const std::string& log) const;
  std::string Log() const;
  void Remove();

  std::string dir_;
  std::string data_;
  int port_ = 0;
  bool running_ = false;
};
