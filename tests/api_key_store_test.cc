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

// The host most tests keep their key for.
constexpr char kHost[] = "serpapi.com";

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
    EXPECT_EQ(first.Save(kHost, "first-keyring-secret", &err), Where::kKeyring);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(first.keyringAvailable());
    // A second save replaces the entry rather than adding one beside it.
    EXPECT_EQ(first.Save(kHost, "second-keyring-secret", &err), Where::kKeyring);
  }

  ApiKeyStore second(std::nullopt, Plugin(), service);
  const ApiKeyStore::Key key = second.Load(kHost);
  EXPECT_EQ(key.value, "second-keyring-secret");
  EXPECT_EQ(key.where, Where::kKeyring);
  EXPECT_TRUE(second.keyringAvailable());

  ApiKeyStore otherService(std::nullopt, Plugin(), service + "-other");
  EXPECT_EQ(otherService.Load(kHost).where, Where::kNone);
  EXPECT_TRUE(otherService.keyringAvailable()) << "a keyring that finds nothing answered";

  // The daemon keeps its keyring file encrypted with the test password.
  EXPECT_EQ(FilesHolding(scratch_, "second-keyring-secret"), std::vector<std::string>{});
}

// A key belongs to the host it was entered for: each host's key is its
// own entry, and no host gets another's.
TEST_F(SecretService, EachHostKeepsItsOwnKey) {
  const QString service = ServiceOfThisTest();
  {
    ApiKeyStore store(std::nullopt, Plugin(), service);
    std::string err;
    ASSERT_EQ(store.Save("serpapi.com", "serp-keyring-secret", &err), Where::kKeyring)
        << err;
    ASSERT_EQ(store.Save("api.mojeek.com", "mojeek-keyring-secret", &err),
              Where::kKeyring)
        << err;
    // Deleting one host's key leaves the other's.
    ASSERT_EQ(store.Save("127.0.0.1", "doomed-keyring-secret", &err), Where::kKeyring);
    ASSERT_EQ(store.Save("127.0.0.1", "", &err), Where::kNone);
  }
  // A key kept the old way, one for every service, is left where it is and
  // sent to no host.
  std::string err;
  std::unique_ptr<Keyring> raw = Plugin()(&err);
  ASSERT_NE(raw, nullptr) << err;
  ASSERT_TRUE(raw->Write(service, "api-key", "old-keyring-secret", 5s, {}).done);

  ApiKeyStore later(std::nullopt, Plugin(), service);
  EXPECT_EQ(later.Load("serpapi.com").value, "serp-keyring-secret");
  EXPECT_EQ(later.Load("api.mojeek.com").value, "mojeek-keyring-secret");
  EXPECT_EQ(later.Load("127.0.0.1").where, Where::kNone);
  EXPECT_EQ(later.Load("example.org").where, Where::kNone);
  EXPECT_EQ(later.Load("").where, Where::kNone);
  EXPECT_TRUE(later.keyringAvailable());

  // The environment's key is the one key of every host.
  ApiKeyStore fromEnvironment(std::string("environment-secret"), Plugin(), service);
  for (const char* host : {"serpapi.com", "api.mojeek.com", "example.org"})
    EXPECT_EQ(fromEnvironment.Load(host).value, "environment-secret") << host;
}

TEST_F(SecretService, EmptyKeyDeletesTheKeptOne) {
  const QString service = ServiceOfThisTest();
  ApiKeyStore store(std::nullopt, Plugin(), service);
  std::string err;
  ASSERT_EQ(store.Save(kHost, "doomed-keyring-secret", &err), Where::kKeyring) << err;

  EXPECT_EQ(store.Save(kHost, "", &err), Where::kNone);
  EXPECT_EQ(err, "");
  ApiKeyStore later(std::nullopt, Plugin(), service);
  EXPECT_EQ(later.Load(kHost).where, Where::kNone);
  EXPECT_TRUE(later.keyringAvailable());

  // Nothing left to delete is no failure.
  err = "left over";
  EXPECT_EQ(later.Save(kHost, "", &err), Where::kNone);
  EXPECT_EQ(err, "");
}

TEST_F(SecretService, EnvironmentKeyWinsWithoutAskingTheKeyring) {
  const QString service = ServiceOfThisTest();
  std::string err;
  ASSERT_EQ(ApiKeyStore(std::nullopt, Plugin(), service)
                .Save(kHost, "kept-keyring-secret", &err),
            Where::kKeyring)
      << err;

  ApiKeyStore fromEnvironment(std::string("environment-secret"), Plugin(), service);
  const ApiKeyStore::Key key = fromEnvironment.Load(kHost);
  EXPECT_EQ(key.value, "environment-secret");
  EXPECT_EQ(key.where, Where::kEnvironment);
  // Asking the keyring, which answers here, would have made it available;
  // and its libraries are not even loaded.
  EXPECT_FALSE(fromEnvironment.keyringAvailable());
  EXPECT_FALSE(fromEnvironment.keyringOpened());

  // An empty variable gives no key.
  ApiKeyStore emptyEnvironment(std::string(), Plugin(), service);
  EXPECT_EQ(emptyEnvironment.Load(kHost).value, "kept-keyring-secret");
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
  ASSERT_EQ(ApiKeyStore(std::nullopt, Plugin(), service)
                .Save(kHost, "locked-away-secret", &err),
            Where::kKeyring)
      << err;
  ASSERT_NO_FATAL_FAILURE(LockTheCollection());

  ApiKeyStore store(std::nullopt, Plugin(), service);
  const auto start = Clock::now();
  // The kept key stays locked away. QtKeychain tells a read whose unlock
  // prompt failed from an empty keyring by nothing, so only the refused
  // write below shows the keyring unavailable.
  EXPECT_EQ(store.Load(kHost).where, Where::kNone);

  EXPECT_EQ(store.Save(kHost, "while-locked-secret", &err), Where::kThisSession);
  EXPECT_FALSE(store.keyringAvailable());
  EXPECT_NE(err, "");
  EXPECT_EQ(err.find("while-locked-secret"), std::string::npos);
  const ApiKeyStore::Key key = store.Load(kHost);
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
    EXPECT_EQ(store.Save(kHost, "session-only-secret", &err), Where::kThisSession);
    EXPECT_NE(err, "");
    EXPECT_EQ(err.find("session-only-secret"), std::string::npos);
    EXPECT_FALSE(store.keyringAvailable());

    const ApiKeyStore::Key key = store.Load(kHost);
    EXPECT_EQ(key.value, "session-only-secret");
    EXPECT_EQ(key.where, Where::kThisSession);
  }
  ApiKeyStore next(std::nullopt, Plugin(), service);
  EXPECT_EQ(next.Load(kHost).where, Where::kNone);
  EXPECT_FALSE(next.keyringAvailable());
  // A missing bus is known at once: nothing waits out the bound.
  EXPECT_LT(Since(start), ApiKeyStore::kDefaultKeyringWait);

  EXPECT_EQ(FilesHolding(scratch_, "session-only-secret"), std::vector<std::string>{});
}

TEST_F(NoBus, EachHostKeepsItsOwnKeyForThisSession) {
  ApiKeyStore store(std::nullopt, Plugin(), ServiceOfThisTest());
  std::string err;
  ASSERT_EQ(store.Save("127.0.0.1", "first-session-secret", &err), Where::kThisSession);
  ASSERT_EQ(store.Save("127.0.0.2", "second-session-secret", &err), Where::kThisSession);
  EXPECT_EQ(store.Load("127.0.0.1").value, "first-session-secret");
  EXPECT_EQ(store.Load("127.0.0.2").value, "second-session-secret");
  EXPECT_EQ(store.Load("127.0.0.3").where, Where::kNone);
  EXPECT_EQ(store.Save("127.0.0.1", "", &err), Where::kNone);
  EXPECT_EQ(store.Load("127.0.0.1").where, Where::kNone);
  EXPECT_EQ(store.Load("127.0.0.2").value, "second-session-secret");
}

TEST_F(NoBus, EmptyKeyForgetsTheSessionCopy) {
  ApiKeyStore store(std::nullopt, Plugin(), ServiceOfThisTest());
  std::string err;
  ASSERT_EQ(store.Save(kHost, "forgotten-secret", &err), Where::kThisSession);
  EXPECT_EQ(store.Save(kHost, "", &err), Where::kNone);
  EXPECT_EQ(store.Load(kHost).where, Where::kNone);
}

TEST_F(NoBus, AKeyringPluginThatDoesNotLoadKeepsTheKeyForThisSession) {
  ApiKeyStore store(std::nullopt, KeyringPluginAt(QString::fromStdString(scratch_) + "/none.so"),
                    ServiceOfThisTest());
  EXPECT_EQ(store.Load(kHost).where, Where::kNone);
  EXPECT_FALSE(store.keyringAvailable());
  std::string err;
  EXPECT_EQ(store.Save(kHost, "pluginless-secret", &err), Where::kThisSession);
  EXPECT_NE(err.find("keyring support could not be loaded"), std::string::npos) << err;
  EXPECT_EQ(store.Load(kHost).value, "pluginless-secret");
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
  EXPECT_EQ(fromEnvironment.Load(kHost).where, Where::kEnvironment);
  EXPECT_LT(Since(start), kWait / 2) << "the keyring was asked";

  ApiKeyStore store(std::nullopt, Plugin(), service, kWait);
  start = Clock::now();
  EXPECT_EQ(store.Load(kHost).where, Where::kNone);
  const auto waited = Since(start);
  EXPECT_GE(waited, kWait - 100ms)
      << "the bus answered: the test's silent bus is not in use";
  EXPECT_LT(waited, kWait + 2s);
  EXPECT_FALSE(store.keyringAvailable());

  // The store does not queue behind the silent job again.
  start = Clock::now();
  std::string err;
  EXPECT_EQ(store.Save(kHost, "unanswered-secret", &err), Where::kThisSession);
  EXPECT_NE(err, "");
  EXPECT_EQ(store.Load(kHost).value, "unanswered-secret");
  EXPECT_LT(Since(start), kWait / 2);

  // A new store asks afresh and waits out the bound once more.
  ApiKeyStore next(std::nullopt, Plugin(), service, kWait);
  EXPECT_EQ(next.Load(kHost).where, Where::kNone);

  EXPECT_EQ(FilesHolding(scratch_, "unanswered-secret"), std::vector<std::string>{});
}

// The store's questions to a keyring that may be locked, against a keyring
// of the test's own: it needs no surroundings.
class FakeKeyring : public Keyring {
 public:
  // While held, a question gets no answer, as a keyring waiting for the
  // user to type its password; the question stays under way until release.
  bool held = false;
  int asked = 0;
  bool stopCheckGiven = false;
  std::string kept;

  Answer Read(const QString&, const QString& entry, std::chrono::milliseconds,
              const StopCheck& stopped) override {
    ++asked;
    stopCheckGiven = static_cast<bool>(stopped);
    Answer answer;
    if (held) {
      late_ = true;
      return answer;
    }
    answer.answered = true;
    answer.done = entry == "serpapi.com" && !kept.empty();
    answer.value = answer.done ? kept : "";
    return answer;
  }
  Answer Write(const QString&, const QString&, const std::string&,
               std::chrono::milliseconds, const StopCheck&) override {
    ++asked;
    return {};
  }
  Answer Remove(const QString&, const QString&, std::chrono::milliseconds,
                const StopCheck&) override {
    ++asked;
    return {};
  }
  bool StillAnswering() const override { return late_; }
  // The user unlocked the keyring: the question under way ends.
  void Release() { held = late_ = false; }

 private:
  bool late_ = false;
};

class CountingWaitView : public KeyringWaitView {
 public:
  void KeyringWaitStarts() override { ++starts; }
  void KeyringWaitEnds() override { ++ends; }
  bool KeyringWaitStopped() override { return false; }
  int starts = 0, ends = 0;
};

TEST(AskedAfresh, ALockedKeyringIsAskedAgainOnceItHasAnswered) {
  FakeKeyring* ring = nullptr;
  ApiKeyStore store(std::nullopt, [&](std::string*) {
    auto made = std::make_unique<FakeKeyring>();
    ring = made.get();
    return made;
  });
  CountingWaitView view;
  store.ShowWaitsIn(&view);

  // Locked: the first question goes unanswered, and is shown as a wait the
  // user can stop.
  ASSERT_EQ(store.Load("serpapi.com").where, Where::kNone);
  ASSERT_NE(ring, nullptr);
  ring->held = true;
  ring->kept = "unlocked-secret";
  EXPECT_EQ(store.Load("serpapi.com").where, Where::kNone);
  EXPECT_TRUE(store.keyringWaiting());
  EXPECT_FALSE(store.keyringAvailable());
  EXPECT_TRUE(ring->stopCheckGiven);
  EXPECT_EQ(view.starts, 2);
  EXPECT_EQ(view.ends, 2);

  // While that question is under way, another would only queue behind it.
  const int asked = ring->asked;
  EXPECT_EQ(store.Load("serpapi.com").where, Where::kNone);
  std::string err;
  EXPECT_EQ(store.Save("api.mojeek.com", "meanwhile-secret", &err), Where::kThisSession);
  EXPECT_NE(err, "");
  EXPECT_EQ(ring->asked, asked);
  EXPECT_EQ(view.starts, 2);

  // Unlocked: the next question finds the key, in the same store.
  ring->Release();
  const ApiKeyStore::Key key = store.Load("serpapi.com");
  EXPECT_EQ(key.value, "unlocked-secret");
  EXPECT_EQ(key.where, Where::kKeyring);
  EXPECT_FALSE(store.keyringWaiting());
  EXPECT_TRUE(store.keyringAvailable());
  EXPECT_EQ(store.Load("api.mojeek.com").value, "meanwhile-secret");

  // Without a view, nobody guards the input: the keyring gets no stop check.
  store.ShowWaitsIn(nullptr);
  store.Load("serpapi.com");
  EXPECT_FALSE(ring->stopCheckGiven);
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
