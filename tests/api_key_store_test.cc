// The key store against real keyrings. Each suite needs surroundings that
// keyring_test.sh sets up for it (a scratch HOME, and a private D-Bus session
// with its own keyring daemon, or a bus that is missing or silent) and names
// in BREVANTOR_KEYRING_CASE. Run by hand outside it, a suite would reach the
// user's own keyring, so it skips instead.
#include "setup/api_key_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Where = ApiKeyStore::Where;

// The keyring plugin as built beside this test.
KeyringOpener Plugin() { return KeyringPluginAt(QStringLiteral(BREVANTOR_KEYRING_PLUGIN)); }

std::string EnvOr(const char* name, const std::string& otherwise = "") {
  const char* value = std::getenv(name);
  return value ? value : otherwise;
}

// Files below `root` whose bytes hold `needle`.
std::vector<std::string> FilesHolding(const std::filesystem::path& root,
                                      const std::string& needle) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find(needle) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

// The keyring entry of each test is its own, so the tests sharing a keyring
// daemon cannot see each other's keys.
QString ServiceOfThisTest() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  return QString("brevantor-test-%1-%2").arg(info->test_suite_name(), info->name());
}

std::chrono::milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Skips the suite unless keyring_test.sh set up `keyringCase` for it.
class KeyringCase : public testing::Test {
 protected:
  explicit KeyringCase(const char* keyringCase) : case_(keyringCase) {}

  void SetUp() override {
    if (EnvOr("BREVANTOR_KEYRING_CASE") != case_) {
      GTEST_SKIP() << "runs only inside tests/keyring_test.sh with the case " << case_
                   << ", which keeps it away from the user's own keyring";
    }
    const std::string absent = EnvOr("BREVANTOR_KEYRING_ABSENT");
    if (!absent.empty()) GTEST_SKIP() << absent;
    scratch_ = EnvOr("BREVANTOR_KEYRING_SCRATCH");
    ASSERT_FALSE(scratch_.empty());
  }

  std::string scratch_;

 private:
  std::string case_;
};

class SecretService : public KeyringCase {
 protected:
  SecretService() : KeyringCase("secret-service") {}
};

TEST_F(SecretService, SavedKeyIsFoundByANewStoreEncryptedAndForItsServiceOnly) {
  const QString service = ServiceOfThisTest();
  {
    ApiKeyStore first(std::nullopt, Plugin(), service);
    std::string err = "left over";
    EXPECT_EQ(first.Save("first-keyring-secret", &err), Where::kKeyring);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(first.keyringAvailable());
    // A second save replaces the entry rather than adding one beside it.
    EXPECT_EQ(first.Save("second-keyring-secret", &err), Where::kKeyring);
  }

  ApiKeyStore second(std::nullopt, Plugin(), service);
  const ApiKeyStore::Key key = second.Load();
  EXPECT_EQ(key.value, "second-keyring-secret");
  EXPECT_EQ(key.where, Where::kKeyring);
  EXPECT_TRUE(second.keyringAvailable());

  ApiKeyStore otherService(std::nullopt, Plugin(), service + "-other");
  EXPECT_EQ(otherService.Load().where, Where::kNone);
  EXPECT_TRUE(otherService.keyringAvailable()) << "a keyring that finds nothing answered";

  // The daemon keeps its keyring file encrypted with the test password.
  EXPECT_EQ(FilesHolding(scratch_, "second-keyring-secret"), std::vector<std::string>{});
}

TEST_F(SecretService, EmptyKeyDeletesTheKeptOne) {
  const QString service = ServiceOfThisTest();
  ApiKeyStore store(std::nullopt, Plugin(), service);
  std::string err;
  ASSERT_EQ(store.Save("doomed-keyring-secret", &err), Where::kKeyring) << err;

  EXPECT_EQ(store.Save("", &err), Where::kNone);
  EXPECT_EQ(err, "");
  ApiKeyStore later(std::nullopt, Plugin(), service);
  EXPECT_EQ(later.Load().where, Where::kNone);
  EXPECT_TRUE(later.keyringAvailable());

  // Nothing left to delete is no failure.
  err = "left over";
  EXPECT_EQ(later.Save("", &err), Where::kNone);
  EXPECT_EQ(err, "");
}

TEST_F(SecretService, EnvironmentKeyWinsWithoutAskingTheKeyring) {
  const QString service = ServiceOfThisTest();
  std::string err;
  ASSERT_EQ(ApiKeyStore(std::nullopt, Plugin(), service).Save("kept-keyring-secret", &err),
            Where::kKeyring)
      << err;

  ApiKeyStore fromEnvironment(std::string("environment-secret"), Plugin(), service);
  const ApiKeyStore::Key key = fromEnvironment.Load();
  EXPECT_EQ(key.value, "environment-secret");
  EXPECT_EQ(key.where, Where::kEnvironment);
  // Asking the keyring, which answers here, would have made it available;
  // and its libraries are not even loaded.
  EXPECT_FALSE(fromEnvironment.keyringAvailable());
  EXPECT_FALSE(fromEnvironment.keyringOpened());

  // An empty variable gives no key.
  ApiKeyStore emptyEnvironment(std::string(), Plugin(), service);
  EXPECT_EQ(emptyEnvironment.Load().value, "kept-keyring-secret");
}

// The keyring daemon runs, but its collection is locked and no prompt can
// unlock it (there is no display).
class LockedKeyring : public KeyringCase {
 protected:
  LockedKeyring() : KeyringCase("locked-keyring") {}

  // Through the bus's own command line tool, as a session's screen lock
  // would through the same call.
  static void LockTheCollection() {
    QProcess send;
    send.start("dbus-send",
               {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_TRUE(send.waitForFinished(10000)) << send.errorString().toStdString();
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
  }
};

TEST_F(LockedKeyring, FindsNothingAndTakesNothing) {
  const QString service = ServiceOfThisTest();
  std::string err;
  ASSERT_EQ(ApiKeyStore(std::nullopt, Plugin(), service).Save("locked-away-secret", &err),
            Where::kKeyring)
      << err;
  ASSERT_NO_FATAL_FAILURE(LockTheCollection());

  ApiKeyStore store(std::nullopt, Plugin(), service);
  const auto start = Clock::now();
  // The kept key stays locked away. QtKeychain tells a read whose unlock
  // prompt failed from an empty keyring by nothing, so only the refused
  // write below shows the keyring unavailable.
  EXPECT_EQ(store.Load().where, Where::kNone);

  EXPECT_EQ(store.Save("while-locked-secret", &err), Where::kThisSession);
  EXPECT_FALSE(store.keyringAvailable());
  EXPECT_NE(err, "");
  EXPECT_EQ(err.find("while-locked-secret"), std::string::npos);
  const ApiKeyStore::Key key = store.Load();
  EXPECT_EQ(key.value, "while-locked-secret");
  EXPECT_EQ(key.where, Where::kThisSession);
  EXPECT_LT(Since(start), ApiKeyStore::kDefaultKeyringWait);

  EXPECT_EQ(FilesHolding(scratch_, "while-locked-secret"), std::vector<std::string>{});
}

// The session bus address names a socket that does not exist.
class NoBus : public KeyringCase {
 protected:
  NoBus() : KeyringCase("no-bus") {}
};

TEST_F(NoBus, KeyIsKeptForThisSessionOnlyAndInNoFile) {
  const QString service = ServiceOfThisTest();
  const auto start = Clock::now();
  {
    ApiKeyStore store(std::nullopt, Plugin(), service);
    std::string err;
    EXPECT_EQ(store.Save("session-only-secret", &err), Where::kThisSession);
    EXPECT_NE(err, "");
    EXPECT_EQ(err.find("session-only-secret"), std::string::npos);
    EXPECT_FALSE(store.keyringAvailable());

    const ApiKeyStore::Key key = store.Load();
    EXPECT_EQ(key.value, "session-only-secret");
    EXPECT_EQ(key.where, Where::kThisSession);
  }
  ApiKeyStore next(std::nullopt, Plugin(), service);
  EXPECT_EQ(next.Load().where, Where::kNone);
  EXPECT_FALSE(next.keyringAvailable());
  // A missing bus is known at once: nothing waits out the bound.
  EXPECT_LT(Since(start), ApiKeyStore::kDefaultKeyringWait);

  EXPECT_EQ(FilesHolding(scratch_, "session-only-secret"), std::vector<std::string>{});
}

TEST_F(NoBus, EmptyKeyForgetsTheSessionCopy) {
  ApiKeyStore store(std::nullopt, Plugin(), ServiceOfThisTest());
  std::string err;
  ASSERT_EQ(store.Save("forgotten-secret", &err), Where::kThisSession);
  EXPECT_EQ(store.Save("", &err), Where::kNone);
  EXPECT_EQ(store.Load().where, Where::kNone);
}

TEST_F(NoBus, AKeyringPluginThatDoesNotLoadKeepsTheKeyForThisSession) {
  ApiKeyStore store(std::nullopt, KeyringPluginAt(QString::fromStdString(scratch_) + "/none.so"),
                    ServiceOfThisTest());
  EXPECT_EQ(store.Load().where, Where::kNone);
  EXPECT_FALSE(store.keyringAvailable());
  std::string err;
  EXPECT_EQ(store.Save("pluginless-secret", &err), Where::kThisSession);
  EXPECT_NE(err.find("keyring support could not be loaded"), std::string::npos) << err;
  EXPECT_EQ(store.Load().value, "pluginless-secret");
}

// Something listens on the session bus address but never answers, as a
// hung bus or keyring would.
class SilentBus : public KeyringCase {
 protected:
  SilentBus() : KeyringCase("silent-bus") {}

  void SetUp() override {
    KeyringCase::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string path = scratch_ + "/silent-bus";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, path.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Connections wait in the queue, never accepted, never answered.
    ASSERT_EQ(listen(listener_, 16), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
  }

  void TearDown() override {
    if (listener_ >= 0) close(listener_);
    std::filesystem::remove(scratch_ + "/silent-bus");
  }

  static constexpr std::chrono::milliseconds kWait = 1500ms;
  int listener_ = -1;
};

TEST_F(SilentBus, LoadAndSaveGiveUpWithinTheBound) {
  const QString service = ServiceOfThisTest();

  auto start = Clock::now();
  ApiKeyStore fromEnvironment(std::string("environment-secret"), Plugin(), service, kWait);
  EXPECT_EQ(fromEnvironment.Load().where, Where::kEnvironment);
  EXPECT_LT(Since(start), kWait / 2) << "the keyring was asked";

  ApiKeyStore store(std::nullopt, Plugin(), service, kWait);
  start = Clock::now();
  EXPECT_EQ(store.Load().where, Where::kNone);
  const auto waited = Since(start);
  EXPECT_GE(waited, kWait - 100ms)
      << "the bus answered: the test's silent bus is not in use";
  EXPECT_LT(waited, kWait + 2s);
  EXPECT_FALSE(store.keyringAvailable());

  // The store does not queue behind the silent job again.
  start = Clock::now();
  std::string err;
  EXPECT_EQ(store.Save("unanswered-secret", &err), Where::kThisSession);
  EXPECT_NE(err, "");
  EXPECT_EQ(store.Load().value, "unanswered-secret");
  EXPECT_LT(Since(start), kWait / 2);

  // A new store asks afresh and waits out the bound once more.
  ApiKeyStore next(std::nullopt, Plugin(), service, kWait);
  EXPECT_EQ(next.Load().where, Where::kNone);

  EXPECT_EQ(FilesHolding(scratch_, "unanswered-secret"), std::vector<std::string>{});
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The program's own name: a settings file written behind the store's back
  // would land where the program's would.
  QCoreApplication::setApplicationName("brevantor");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
