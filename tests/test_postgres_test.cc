// The test's own PostgreSQL server: it takes the password user and no
// other, on loopback only, keeps what it holds across a stop and a start,
// and leaves nothing behind.
#include "tests/test_postgres.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <filesystem>
#include <memory>

#include "tests/scoped_environment.h"

namespace {

// False for whatever reason the connection fails, be it a refused password or a stopped server.
// The connection is closed again on return.
bool Connects(const std::string& connection) {
  const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(connection.c_str()),
                                                          &PQfinish);
  return PQstatus(conn.get()) == CONNECTION_OK;
}

TEST(TestPostgresTest, ItTakesThePasswordKeepsItsDataAndLeavesNothing) {
  if (!TestPostgres::Available())
    GTEST_SKIP() << "PostgreSQL 15 is not installed (no initdb and pg_ctl in "
                    "/usr/lib/postgresql/15/bin): apt-get install postgresql-15";
  ScopedEnvironment environment;
  // libpq looks in PGPASSWORD and then in the password file when the connection string gives no
  // password, or an empty one. With both out of the way, the refusals below depend on the string
  // alone.
  environment.Unset("PGPASSWORD");
  environment.Set("PGPASSFILE", "/nonexistent/pgpass");
  // Declared outside the block so that the path outlives the server, whose destructor runs at the
  // block's end.
  std::string folder;
  {
    TestPostgres server;
    folder = server.folder();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(Connects(server.UrlWithPassword()));
    EXPECT_FALSE(Connects(server.Url("password=wrong&sslmode=disable")));
    EXPECT_FALSE(Connects(server.Url("password=&sslmode=disable")));
    EXPECT_EQ(server.Query("SELECT current_user || ' ' || current_database()"), "ana counts");
    EXPECT_EQ(server.Query("SHOW listen_addresses"), "127.0.0.1");
    EXPECT_EQ(server.Query("SHOW password_encryption"), "scram-sha-256");
    server.Query("CREATE TABLE kept(n integer); INSERT INTO kept VALUES (42)");
    server.Stop();
    // Shows that the server really went down, so the 42 read below has come through a restart.
    EXPECT_FALSE(Connects(server.UrlWithPassword()));
    server.Start();
    EXPECT_EQ(server.Query("SELECT n FROM kept"), "42");
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
