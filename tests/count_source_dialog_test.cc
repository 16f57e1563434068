// The Count source dialog's part for the team's server: the connection
// string as the settings file holds it, and its password, which goes to the
// keyring for the string's host and never to the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "setup/api_key_store.h"
#include "setup/store_settings.h"
#include "tests/test_util.h"
#include "window/count_source_dialog.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// A keyring of the test's own: its entries by service and entry.
class RecordingKeyring : public Keyring {
 public:
  explicit RecordingKeyring(std::map<std::pair<QString, QString>, std::string>& entries)
      : entries_(entries) {}
  Answer Read(const QString& service, const QString& entry, std::chrono::milliseconds,
              const StopCheck&) override {
    Answer answer;
    answer.answered = true;
    const auto found = entries_.find({service, entry});
    answer.done = found != entries_.end();
    if (answer.done) answer.value = found->second;
    return answer;
  }
  Answer Write(const QString& service, const QString& entry, const std::string& value,
               std::chrono::milliseconds, const StopCheck&) override {
    entries_[{service, entry}] = value;
    return {true, true, false, "", ""};
  }
  Answer Remove(const QString& service, const QString& entry, std::chrono::milliseconds,
                const StopCheck&) override {
    entries_.erase({service, entry});
    return {true, true, false, "", ""};
  }
  bool StillAnswering() const override { return false; }

 private:
  std::map<std::pair<QString, QString>, std::string>& entries_;
};

std::string NoTry(const SourceChoice&, const std::string&) { return {}; }

std::string FileText(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ServerPartTest : public testing::Test {
 protected:
  ServerPartTest()
      : settingsFile_(QString::fromStdString(dir_.path() + "/brevantor.conf")),
        keys_(std::nullopt, [this](std::string*) {
          return std::make_unique<RecordingKeyring>(entries_);
        }) {}

  QLineEdit* Field(CountSourceDialog& dialog, const char* name) {
    auto* field = dialog.findChild<QLineEdit*>(name);
    EXPECT_NE(field, nullptr) << name;
    return field;
  }
  static void Save(CountSourceDialog& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  }

  ScopedWorkDir dir_;
  QString settingsFile_;
  std::map<std::pair<QString, QString>, std::string> entries_;
  ApiKeyStore keys_;
};

TEST_F(ServerPartTest, ThePasswordGoesToTheKeyringForTheHostAndNeverToTheFile) {
  // Written by hand, with the commas and quotes a connection string may have.
  const std::string written =
      "host=DB.example,db2.example port=5432,5433 dbname=counts user=ana "
      "application_name='a, b'";
  {
    std::ofstream(settingsFile_.toStdString())
        << "[source]\nkind=page\n\n[store]\nkeep-days=3\nname=Ana, the team\nserver="
        << written << "\n";
  }
  {
    CountSourceDialog dialog(settingsFile_, keys_, NoTry);
    EXPECT_EQ(Field(dialog, "server")->text().toStdString(), written);
    QLineEdit* password = Field(dialog, "serverPassword");
    EXPECT_TRUE(password->isEnabled());
    EXPECT_EQ(password->text(), "");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText("team's s3cret, pass");
    Save(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted)
        << dialog.findChild<QLabel*>("answer")->text().toStdString();
  }
  // Kept for the first host, in a service apart from the keys'.
  using Entries = std::map<std::pair<QString, QString>, std::string>;
  EXPECT_EQ(entries_, (Entries{{{"brevantor-server", "db.example"}, "team's s3cret, pass"}}));
  const std::string file = FileText(settingsFile_);
  EXPECT_THAT(file, Not(HasSubstr("s3cret")));
  {
    // The rest of the store's settings mean what they meant.
    QSettings settings(settingsFile_, QSettings::IniFormat);
    std::string problem;
    const std::optional<StoreSettings> store = ReadStoreSettings(settings, &problem);
    ASSERT_TRUE(store) << problem;
    EXPECT_EQ(store->server, written);
    EXPECT_EQ(store->name, "Ana, the team");
    EXPECT_EQ(store->keepDays, 3);
  }

  // Opened again: the kept password fills the field, hidden; emptied and
  // saved, it is forgotten.
  CountSourceDialog again(settingsFile_, keys_, NoTry);
  EXPECT_EQ(Field(again, "server")->text().toStdString(), written);
  QLineEdit* password = Field(again, "serverPassword");
  EXPECT_EQ(password->text(), "team's s3cret, pass");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_THAT(again.findChild<QLabel*>("serverPasswordWhere")->text().toStdString(),
              HasSubstr("kept in the desktop's keyring"));
  password->clear();
  Save(again);
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_TRUE(entries_.empty());
}

// A server typed in the dialog is written to the settings file; the
// password field is off, and says why, where no password of the keyring's
// would be used.
TEST_F(ServerPartTest, AServerTypedHereIsSavedAndThePasswordFieldFollowsIt) {
  CountSourceDialog dialog(settingsFile_, keys_, NoTry);
  QLineEdit* server = Field(dialog, "server");
  QLineEdit* password = Field(dialog, "serverPassword");
  auto* where = dialog.findChild<QLabel*>("serverPasswordWhere");
  EXPECT_FALSE(password->isEnabled());

  const struct {
    const char* connection;
    bool enabled;
    const char* says;
  } cases[] = {
      {"service=team", false, "names no host"},
      {"postgresql://ana:pw@db.example/counts", false, "holds its password itself"},
      {"host='db.example", false, "cannot be read"},
      {"postgresql://ana@db.example/counts?sslmode=verify-full", true, "db.example"},
  };
  for (const auto& c : cases) {
    server->setText(c.connection);
    emit server->editingFinished();
    EXPECT_EQ(password->isEnabled(), c.enabled) << c.connection;
    EXPECT_THAT(where->text().toStdString(), HasSubstr(c.says)) << c.connection;
  }
  password->setText("typed-secret");
  Save(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(QSettings(settingsFile_, QSettings::IniFormat).value("store/server").toString(),
            "postgresql://ana@db.example/counts?sslmode=verify-full");
  EXPECT_EQ(entries_.at({"brevantor-server", "db.example"}), "typed-secret");
  EXPECT_THAT(FileText(settingsFile_), Not(HasSubstr("typed-secret")));
  // The key store's keys are apart: the host has no key.
  EXPECT_EQ(keys_.Load("db.example").where, ApiKeyStore::Where::kNone);
}

}  // namespace
