// The keyring half of the key store, built as a plugin of its own so that
// QtKeychain and what it pulls in (QtDBus, libsecret) are loaded only when a
// key is first needed. It answers through QtKeychain's asynchronous jobs,
// each run to its end in a local event loop.
#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <memory>
#include <utility>

#include "setup/keyring.h"

namespace {

// Runs `job` to its end, or until `wait` has passed. A job still under way
// then cannot be deleted: the keyring's late answer would reach freed
// memory. It is let go to delete itself whenever it ends, and `job` is left
// empty.
template <typename Job>
Keyring::Answer RunToEnd(std::unique_ptr<Job>& job, const QString& entry,
                         std::chrono::milliseconds wait) {
  job->setAutoDelete(false);
  // Some builds keep the secret in a plain settings file when no keyring
  // answers; a key must never land in a file.
  job->setInsecureFallback(false);
  job->setKey(entry);

  bool ended = false;
  {
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
      ended = true;
      loop.quit();
    });
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    job->start();
    // The window's own input waits meanwhile: it must not start anything
    // from inside this wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  Keyring::Answer answer;
  if (!ended) {
    job->setAutoDelete(true);
    (void)job.release();
    answer.refused = true;
    answer.reason = "the keyring did not answer within " +
                    QString::number(wait.count() / 1000.0).toStdString() + " s";
    return answer;
  }
  answer.answered = true;
  const QKeychain::Error error = job->error();
  answer.done = error == QKeychain::NoError;
  answer.refused = error != QKeychain::NoError && error != QKeychain::EntryNotFound;
  if (!answer.done) answer.reason = job->errorString().toStdString();
  return answer;
}

class QtKeychainKeyring : public Keyring {
 public:
  Answer Read(const QString& service, const QString& entry,
              std::chrono::milliseconds wait) override {
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    Answer answer = RunToEnd(job, entry, wait);
    if (answer.done) answer.value = job->textData().toStdString();
    return answer;
  }
  Answer Write(const QString& service, const QString& entry, const std::string& value,
               std::chrono::milliseconds wait) override {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setTextData(QString::fromStdString(value));
    return RunToEnd(job, entry, wait);
  }
  Answer Remove(const QString& service, const QString& entry,
                std::chrono::milliseconds wait) override {
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    return RunToEnd(job, entry, wait);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) Keyring* brevantor_make_keyring() {
  return new QtKeychainKeyring;
}
