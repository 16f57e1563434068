/*
 * Runs a throwaway PostgreSQL server by starting initdb and pg_ctl as child processes, and talks
 * to it through libpq. The constructor makes a scratch folder, has initdb fill it, writes the
 * server's settings, starts the server on a free loopback port and creates the database. Programs
 * are started through Run(), whose output gathers in commands.log, and a failing one throws with
 * both logs in the message. Start() and Stop() go by running_, and Remove() serves the destructor
 * as well as a constructor that fails half way.
 */
#include "tests/test_postgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kBin[] = "/usr/lib/postgresql/15/bin/";

// A loopback port nothing listens on now. Another process may take it
// before the server does: the start is tried again on another.
int FreePort() {
  // The port in `addr` is left at zero, so bind() lets the kernel choose a free one, and
  // getsockname() reads back which it was.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("test postgres: no free port");
  ::close(s);
  return ntohs(addr.sin_port);
}

// Escapes whatever is not a letter or digit, so that a password can stand between ':' and '@' in a
// connection URL. The loop takes unsigned chars because a negative value must not reach isalnum()
// or the shift below.
std::string PercentEncoded(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      // High half first: a backslash, 0x5C, gives 5 and 12, and so "%5C"; a space, 0x20, gives
      // "%20".
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

// The `postgres` system user when the test runs as root: the server will
// not run as root, and its folder must be its own.
const passwd* ServerUser() { return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr; }

// Does nothing unless the test runs as root. It changes this one path, not what a folder holds.
void GiveToServerUser(const std::string& path) {
  if (const passwd* user = ServerUser())
    if (::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0)
      throw std::runtime_error("test postgres: cannot give " + path + " to postgres");
}

void Append(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::app) << text;
}

void WriteOwned(const std::string& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::trunc) << text;
  fs::permissions(path, perms);
  GiveToServerUser(path);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// As root the `postgres` user must exist too, since the server is run as that user. Nothing is
// started here.
bool TestPostgres::Available() {
  return ::access((std::string(kBin) + "initdb").c_str(), X_OK) == 0 &&
         ::access((std::string(kBin) + "pg_ctl").c_str(), X_OK) == 0 &&
         (::geteuid() != 0 || ::getpwnam("postgres") != nullptr);
}

// Runs `command` to its end, as the server's user when the test is root, with its output appended
// to `log`. Throws unless it exits with status 0; an end by a signal counts as a failure too.
void TestPostgres::Run(const std::vector<std::string>& command,
                       const std::string& log) const {
  std::vector<std::string> args;
  if (ServerUser()) args = {"runuser", "-u", "postgres", "--"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  // These pointers go into the strings of `args`, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // The actions run in the order they were added, so standard error joins the log that was just
  // opened as standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // A folder the server user may enter, whatever the test's own is.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("test postgres: cannot run " + args[0]);
  int status = 0;
  // A signal that interrupts the wait is no end of the child: wait again, or it would be left
  // unreaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("test postgres: " + command[0] + " failed:\n" + Log());
}

// A log that does not exist yet reads as empty, as server.log does when initdb fails.
std::string TestPostgres::Log() const {
  return ReadAll(dir_ + "/commands.log") + ReadAll(dir_ + "/server.log");
}

TestPostgres::TestPostgres(std::optional<Tls> tls) {
  char scratch[] = "/tmp/brevantor-pg-XXXXXX";
  if (!::mkdtemp(scratch)) throw std::runtime_error("test postgres: no scratch folder");
  dir_ = scratch;
  data_ = dir_ + "/data";
  try {
    // mkdtemp() gives a folder only its maker may enter, so under root the server's user needs to
    // own it before initdb can make the data folder inside.
    GiveToServerUser(dir_);
    const std::string log = dir_ + "/commands.log";
    WriteOwned(log, "", fs::perms::owner_read | fs::perms::owner_write |
                            fs::perms::group_read | fs::perms::others_read);
    WriteOwned(dir_ + "/password", std::string(kPassword) + "\n",
               fs::perms::owner_read | fs::perms::owner_write);
    Run({std::string(kBin) + "initdb", "-D", data_, "-U", kUser, "--auth=scram-sha-256",
         "--pwfile=" + dir_ + "/password", "-E", "UTF8", "--locale=C", "--no-sync"},
        log);
    // Loopback only, a socket folder of its own, and every connection with
    // the password.
    std::string conf = "listen_addresses = '127.0.0.1'\nunix_socket_directories = '" +
                       dir_ + "'\nfsync = off\nmax_connections = 40\n";
    // Copies are put in the data folder, where the relative names in the settings are looked up.
    // The server's user owns them, and the key is for its owner alone: the server refuses a key
    // file others can read.
    if (tls) {
      WriteOwned(data_ + "/server.crt", ReadAll(tls->certFile),
                 fs::perms::owner_read | fs::perms::owner_write);
      WriteOwned(data_ + "/server.key", ReadAll(tls->keyFile),
                 fs::perms::owner_read | fs::perms::owner_write);
      conf += "ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\n";
    }
    // Appended after initdb's own settings: where a name occurs twice, the later line counts.
    Append(data_ + "/postgresql.conf", conf);
    // Replaces the rules initdb wrote, so a connection that matches neither line is refused.
    WriteOwned(data_ + "/pg_hba.conf",
               "local all all scram-sha-256\nhost all all 127.0.0.1/32 scram-sha-256\n",
               fs::perms::owner_read | fs::perms::owner_write);
    // Three starts at most, attempts 0, 1 and 2, each on a newly chosen port; the third failure is
    // passed on. The port goes to pg_ctl as an option, so the settings file need not change
    // between attempts.
    for (int attempt = 0;; ++attempt) {
      port_ = FreePort();
      try {
        Start();
        break;
      } catch (const std::runtime_error&) {
        if (attempt == 2) throw;
      }
    }
    // Connects to the `postgres` database, as `counts` does not exist yet. The user is the one
    // initdb made, and so owns the database it creates.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> admin(
        PQconnectdb(("postgresql://" + std::string(kUser) + ":" +
                     PercentEncoded(kPassword) + "@127.0.0.1:" + std::to_string(port_) +
                     "/postgres?sslmode=disable")
                        .c_str()),
        &PQfinish);
    if (PQstatus(admin.get()) != CONNECTION_OK)
      throw std::runtime_error(std::string("test postgres: ") + PQerrorMessage(admin.get()));
    const std::unique_ptr<PGresult, decltype(&PQclear)> made(
        PQexec(admin.get(), "CREATE DATABASE counts"), &PQclear);
    if (PQresultStatus(made.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(std::string("test postgres: ") +
                               PQresultErrorMessage(made.get()));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the server and folder
    // are removed here.
    Remove();
    throw;
  }
}

TestPostgres::~TestPostgres() { Remove(); }

// Stops the server before deleting its files. Nothing is thrown from here, because the destructor
// calls it, and a second call finds nothing left to do.
void TestPostgres::Remove() {
  try {
    Stop();
  } catch (const std::exception&) {
    // Removed regardless: a server whose folder is gone ends itself.
  }
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
  dir_.clear();
}

// Needs port_ to be set. With -w, pg_ctl returns once the server is ready or 60 seconds have
// passed; running_ is set only after that, so a failed start can be tried again.
void TestPostgres::Start() {
  if (running_) return;
  Run({std::string(kBin) + "pg_ctl", "-D", data_, "-l", dir_ + "/server.log", "-w", "-t",
       "60", "-o", "-p " + std::to_string(port_), "start"},
      dir_ + "/commands.log");
  running_ = true;
}

void TestPostgres::Stop() {
  if (!running_) return;
  // Cleared before the command runs, so a stop that throws is not repeated by Remove().
  running_ = false;
  Run({std::string(kBin) + "pg_ctl", "-D", data_, "-w", "-t", "60", "-m", "fast", "stop"},
      dir_ + "/commands.log");
}

std::string TestPostgres::Url(const std::string& extra) const {
  // With `extra` as "sslmode=disable" the end is "?connect_timeout=10&sslmode=disable". `extra`
  // goes in as it is, so special characters must already be percent-encoded.
  return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port_) + "/" +
         kDatabase + "?connect_timeout=10" + (extra.empty() ? "" : "&" + extra);
}

std::string TestPostgres::UrlWithPassword() const {
  return "postgresql://" + std::string(kUser) + ":" + PercentEncoded(kPassword) +
         "@127.0.0.1:" + std::to_string(port_) + "/" + kDatabase + "?sslmode=disable";
}

// Opens a connection of its own for each call, so session settings and temporary tables do not
// last from one call to the next. An SQL NULL comes back as "" too.
std::string TestPostgres::Query(const std::string& sql) const {
  const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
      PQconnectdb(UrlWithPassword().c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error(std::string("test postgres: ") + PQerrorMessage(conn.get()));
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()),
                                                             &PQclear);
  // Rows give PGRES_TUPLES_OK, and statements such as CREATE or INSERT give PGRES_COMMAND_OK; with
  // several in one string, the status is the last one's.
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
    throw std::runtime_error(std::string("test postgres: ") +
                             PQresultErrorMessage(result.get()));
  return status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 &&
                 PQnfields(result.get()) > 0
             ? PQgetvalue(result.get(), 0, 0)
             : "";
}
