#include "window/count_source_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "setup/api_key_store.h"
#include "setup/setting_text.h"
#include "setup/source_presets.h"
#include "store/server_store.h"

namespace {

// The service preset a place in the list stands for, if it stands for one.
const SourcePreset* ServicePresetAt(int preset) {
  const std::vector<SourcePreset>& presets = ServicePresets();
  const int at = preset - CountSourceDialog::kSerpApiPreset;
  if (at < 0 || at >= static_cast<int>(presets.size())) return nullptr;
  return &presets[static_cast<std::size_t>(at)];
}

QString Text(const std::string& text) { return QString::fromStdString(text); }


QString WhereWords(const ApiKeyStore& keys, ApiKeyStore::Where where,
                   const std::string& host) {
  const QString forHost = QString::fromStdString(host);
  switch (where) {
    case ApiKeyStore::Where::kEnvironment:
      return "The key comes from BREVANTOR_API_KEY and is used as it is, for whatever "
             "source is set here.";
    case ApiKeyStore::Where::kThisSession:
      return "No keyring: the key for " + forHost + " is kept until the program closes.";
    case ApiKeyStore::Where::kKeyring:
      return "The key for " + forHost + " is kept in the desktop's keyring.";
    case ApiKeyStore::Where::kNone:
      break;
  }
  if (keys.keyringWaiting())
    return "The keyring has not answered: it may be waiting for you to unlock it. A key "
           "saved meanwhile is kept until the program closes.";
  if (host.empty()) return "A key is kept for the host of the address it is entered for.";
  return keys.keyringAvailable()
             ? "A key saved here is kept in the desktop's keyring, for " + forHost +
                   " only."
             : "No keyring: a key for " + forHost + " is kept until the program closes.";
}

// Frames `field` in red, or not: the dialog's style sheet picks the
// property up once the field is polished again.
void SetUnusable(QWidget* field, bool unusable) {
  field->setProperty("unusable", unusable);
  field->style()->unpolish(field);
  field->style()->polish(field);
}

const QString kInFlightWords =
    QString("In flight at once must be from 1 to %1.").arg(kMostInFlight);

// "In flight at once" takes any number typed, so that 99 stays 99 and is
// said to be too many rather than cut to 9 as a box bounded at 64 would;
// its arrows stay within 1 to 64.
class InFlightBox : public QSpinBox {
 public:
  explicit InFlightBox(QWidget* parent) : QSpinBox(parent) { setRange(0, 9999); }
  void stepBy(int steps) override {
    setValue(std::clamp(value() + steps, 1, kMostInFlight));
  }

 protected:
  StepEnabled stepEnabled() const override {
    if (isReadOnly()) return StepNone;
    StepEnabled steps = StepNone;
    if (value() < kMostInFlight) steps |= StepUpEnabled;
    if (value() > 1) steps |= StepDownEnabled;
    return steps;
  }
};

// The texts of a search that found nothing as the field shows them, and
// back: commas between, blanks around each left out.
QString WordsText(const std::vector<std::string>& words) {
  QStringList texts;
  for (const std::string& text : words) texts << QString::fromStdString(text);
  return texts.join(", ");
}

}  // namespace

CountSourceDialog::CountSourceDialog(QString settingsFile, ApiKeyStore& keys, TryIt tryIt,
                                     QWidget* parent)
    : QDialog(parent),
      settingsFile_(std::move(settingsFile)),
      keys_(keys),
      tryIt_(std::move(tryIt)) {
  setObjectName("CountSourceDialog");
  setWindowTitle("Count source");
  // A setting the file holds but that cannot be used is framed in red.
  setStyleSheet("*[unusable=\"true\"] { border: 2px solid #c00000; }");
  preset_ = new QComboBox(this);
  preset_->setObjectName("preset");
  preset_->addItem("The search engine's result page");
  for (const SourcePreset& p : ServicePresets()) preset_->addItem(p.label);
  preset_->addItem("Custom");
  address_ = new QLineEdit(this);
  address_->setObjectName("address");
  address_->setPlaceholderText("https://…{query}…{key}…");
  count_ = new QLineEdit(this);
  count_->setObjectName("count");
  count_->setPlaceholderText("/search_information/total_results");
  keyHeader_ = new QLineEdit(this);
  keyHeader_->setObjectName("keyHeader");
  keyHeader_->setPlaceholderText("(the key goes in the address)");
  key_ = new QLineEdit(this);
  key_->setObjectName("key");
  key_->setEchoMode(QLineEdit::Password);
  parallel_ = new InFlightBox(this);
  parallel_->setObjectName("parallel");
  keyWhere_ = new QLabel(this);
  keyWhere_->setObjectName("keyWhere");
  keyWhere_->setWordWrap(true);
  answer_ = new QLabel(this);
  answer_->setObjectName("answer");
  answer_->setWordWrap(true);
  answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* form = new QFormLayout;
  form->addRow("&Preset:", preset_);
  form->addRow("&Address:", address_);
  form->addRow("&Count at:", count_);
  form->addRow("Key &header:", keyHeader_);
  form->addRow("&Key:", key_);
  form->addRow("", keyWhere_);
  form->addRow("&In flight at once:", parallel_);
  AddServiceRows(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
  QPushButton* tryButton = buttons->addButton("&Try", QDialogButtonBox::ActionRole);
  tryButton->setObjectName("try");
  auto* note = new QLabel(
      "A keyed service needs a key of your own, and its terms apply. Each key is kept "
      "for the host it was entered for and sent only there; it is never written to the "
      "settings file.",
      this);
  note->setWordWrap(true);
  auto* team = new QGroupBox("The team's server", this);
  auto* teamForm = new QFormLayout(team);
  AddServerRows(teamForm);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(team);
  layout->addWidget(answer_);
  layout->addWidget(buttons);

  ShowSaved();

  connect(preset_, &QComboBox::activated, this, [this](int p) {
    if (const SourcePreset* service = ServicePresetAt(p)) {
      // Custom goes on with the queue of the preset shown last, if any.
      queue_ = service->json.queue;
      SourceChoice form;
      form.json = service->json;
      form.json.login = login_->text().trimmed().toStdString();  // the user's own
      form.pace = service->pace;
      address_->setText(Text(form.json.address));
      count_->setText(Text(form.json.countPointer));
      keyHeader_->clear();
      ShowServiceForm(form);
    }
    ApplyPreset(p);
    ShowKeyForAddress();
  });
  connect(address_, &QLineEdit::editingFinished, this,
          &CountSourceDialog::ShowKeyForAddress);
  // A key typed belongs to the host the address names while it is typed.
  connect(key_, &QLineEdit::textEdited, this,
          [this] { keyHost_ = AddressHost(address_->text().trimmed().toStdString()); });
  // A marked setting the user changes is theirs again.
  for (QLineEdit* field : {address_, count_, keyHeader_, body_, login_, message_,
                           noResults_, empty_, account_, left_, rate_, balance_, price_})
    connect(field, &QLineEdit::textEdited, field, [field] { SetUnusable(field, false); });
  connect(pace_, &QSpinBox::valueChanged, pace_, [this] { SetUnusable(pace_, false); });
  connect(parallel_, &QSpinBox::valueChanged, this, &CountSourceDialog::CheckInFlight);
  for (QComboBox* field : {preset_, method_, contentType_, auth_})
    connect(field, &QComboBox::activated, field, [field] { SetUnusable(field, false); });
  connect(percentDecoded_, &QCheckBox::toggled, percentDecoded_,
          [this] { SetUnusable(percentDecoded_, false); });
  connect(tryButton, &QPushButton::clicked, this, &CountSourceDialog::Try);
  connect(buttons, &QDialogButtonBox::accepted, this, &CountSourceDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CountSourceDialog::ShowSaved() {
  // The file's values as they are, even one that cannot be used: opening on
  // anything else would let Save wipe a set-up that only needs one fix.
  QSettings settings(settingsFile_, QSettings::IniFormat);
  const SourceSettingsRead saved = ReadSourceSettings(settings);
  const SourceChoice& choice = saved.choice;
  // Unusable signs of nothing found are the user's own to fix: a preset
  // would save its own over them.
  const bool signsUnusable = saved.problem && (saved.problem->setting == "empty" ||
                                               saved.problem->setting == "no-results");
  int preset = kPagePreset;
  SourceChoice shown = choice;
  // The form has no rows for a queue: its settings, the preset's or the
  // user's own, go on as they are.
  queue_ = choice.json.queue;
  if (choice.kind == SourceChoice::Kind::kJson) {
    const std::optional<std::size_t> known = PresetOf(choice.json);
    preset = known && !signsUnusable ? kSerpApiPreset + static_cast<int>(*known)
                                     : kCustomPreset;
    // A preset is shown, and saved, with its own signs (a file written
    // before it had them gains them).
    if (const SourcePreset* service = ServicePresetAt(preset)) {
      shown.json.noResults = service->json.noResults;
      shown.json.account = service->json.account;
      shown.json.leftPointer = service->json.leftPointer;
      shown.json.ratePointer = service->json.ratePointer;
      shown.json.balancePointer = service->json.balancePointer;
    }
  }
  address_->setText(QString::fromStdString(choice.json.address));
  count_->setText(QString::fromStdString(choice.json.countPointer));
  keyHeader_->setText(QString::fromStdString(choice.json.keyHeader));
  parallel_->setValue(choice.parallel);
  ShowServiceForm(shown);
  if (signsUnusable && saved.problem->setting == "empty") {
    // Not read as a sign: shown as it is written.
    settings.beginGroup("source");
    empty_->setText(QString::fromStdString(SettingText(settings, "empty")));
    settings.endGroup();
  }
  if (saved.problem && saved.problem->setting == "price") {
    // Not read as a price: shown as it is written, to be mended.
    settings.beginGroup("source");
    price_->setText(QString::fromStdString(SettingText(settings, "price")));
    settings.endGroup();
  }
  preset_->setCurrentIndex(preset);
  ApplyPreset(preset);
  if (saved.problem) {
    const QString why = QString::fromStdString(saved.problem->sentence);
    answer_->setText(why);
    MarkUnusable(saved.problem->setting, why);
  }
  // The key is shown hidden, and only when one is kept for the host.
  ShowKeyFor(AddressHost(choice.json.address));
  settings.beginGroup("store");
  server_->setText(QString::fromStdString(SettingText(settings, "server")));
  settings.endGroup();
  ShowServerPassword();
}

void CountSourceDialog::ApplyPreset(int preset) {
  const bool json = preset != kPagePreset;
  const bool custom = preset == kCustomPreset;
  address_->setEnabled(custom);
  count_->setEnabled(custom);
  keyHeader_->setEnabled(custom);
  key_->setEnabled(json);
  parallel_->setEnabled(json);
  for (QWidget* fixed : std::initializer_list<QWidget*>{
           method_, body_, contentType_, percentDecoded_, auth_, message_, noResults_,
           empty_, account_, left_, rate_, balance_})
    fixed->setEnabled(custom);
  login_->setEnabled(json);
  price_->setEnabled(json);
  pace_->setEnabled(json);
  ShowServiceRows();
}

void CountSourceDialog::MarkUnusable(const std::string& setting, const QString& why) {
  const std::pair<const char*, QWidget*> fields[] = {{"address", address_},
                                                     {"count", count_},
                                                     {"key-header", keyHeader_},
                                                     {"parallel", parallel_},
                                                     {"kind", preset_},
                                                     {"method", method_},
                                                     {"body", body_},
                                                     {"content-type", contentType_},
                                                     {"auth", auth_},
                                                     {"login", login_},
                                                     {"query-decoding", percentDecoded_},
                                                     {"message", message_},
                                                     {"pace", pace_},
                                                     {"no-results", noResults_},
                                                     {"empty", empty_},
                                                     {"account", account_},
                                                     {"left", left_},
                                                     {"rate", rate_},
                                                     {"balance", balance_},
                                                     {"price", price_}};
  QWidget* field = nullptr;
  for (const auto& [word, control] : fields)
    if (setting == word) field = control;
  if (!field) return;  // a setting without a control here: the words say which
  SetUnusable(field, true);
  field->setToolTip(why);
}

void CountSourceDialog::ShowKeyForAddress() {
  const std::string host = AddressHost(address_->text().trimmed().toStdString());
  if (host == keyHost_) return;
  keyFor_[keyHost_] = key_->text();
  ShowKeyFor(host);
}

void CountSourceDialog::ShowKeyFor(const std::string& host) {
  keyHost_ = host;
  // The keyring is asked afresh: it may have been unlocked since.
  const ApiKeyStore::Key kept = keys_.Load(host);
  const auto typed = keyFor_.find(host);
  key_->setText(typed != keyFor_.end() && !typed->second.isEmpty() &&
                        kept.where != ApiKeyStore::Where::kEnvironment
                    ? typed->second
                    : QString::fromStdString(kept.value));
  keyWhere_->setText(WhereWords(keys_, kept.where, host));
}

bool CountSourceDialog::Current(SourceChoice* choice, std::string* key) {
  choice->kind = preset_->currentIndex() == kPagePreset ? SourceChoice::Kind::kPage
                                                        : SourceChoice::Kind::kJson;
  choice->json.address = address_->text().trimmed().toStdString();
  choice->json.countPointer = count_->text().trimmed().toStdString();
  choice->json.keyHeader = keyHeader_->text().trimmed().toStdString();
  choice->parallel = parallel_->value();
  // The key field only ever goes to the host it was filled for. An empty
  // one asks the keyring again: it may have been unlocked since.
  ShowKeyForAddress();
  if (key_->text().isEmpty()) ShowKeyFor(keyHost_);
  ReadServiceForm(choice);
  // A preset is saved whole, with its signs of a search that found nothing
  // (a file written before it had them gains them).
  const SourcePreset* service = ServicePresetAt(preset_->currentIndex());
  if (service) choice->json.noResults = service->json.noResults;
  choice->json.queue = service ? service->json.queue : queue_;
  *key = key_->text().toStdString();
  if (choice->kind == SourceChoice::Kind::kPage) return true;
  std::optional<SettingProblem> problem;
  const std::string emptySign = empty_->text().trimmed().toStdString();
  if (!service && !emptySign.empty() && !EmptySignFrom(emptySign))
    problem = SettingProblem{"empty", "The count source's empty \"" + emptySign +
                                          "\" is not written pointer=value."};
  const std::string price = price_->text().trimmed().toStdString();
  if (!problem && !price.empty() && !choice->json.price)
    problem = SettingProblem{"price", PriceProblem(price)};
  if (!problem) problem = FirstSettingProblem(choice->json);
  if (problem) {
    MarkUnusable(problem->setting, QString::fromStdString(problem->sentence));
    answer_->setText(QString::fromStdString(problem->sentence));
    return false;
  }
  if (!CheckInFlight()) return false;
  if (key->empty()) {
    answer_->setText(
        QString::fromStdString("The count source needs a key for " + keyHost_ + "."));
    return false;
  }
  return true;
}

bool CountSourceDialog::CheckInFlight() {
  const int value = parallel_->value();
  const bool usable = value >= 1 && value <= kMostInFlight;
  SetUnusable(parallel_, !usable);
  parallel_->setToolTip(usable ? QString() : kInFlightWords);
  if (!usable)
    answer_->setText(kInFlightWords);
  else if (answer_->text() == kInFlightWords)
    answer_->clear();
  return usable;
}

void CountSourceDialog::FitHeight() {
  // Before it is first shown the dialog takes its size from its rows.
  if (!isVisible()) return;
  layout()->activate();
  const int width = this->width();
  const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
  resize(width, std::max(height, minimumSizeHint().height()));
}

void CountSourceDialog::Try() {
  SourceChoice choice;
  std::string key;
  if (!Current(&choice, &key)) return;
  answer_->setText("Asking for example.com…");
  answer_->setText(QString::fromStdString(tryIt_(choice, key)));
}

void CountSourceDialog::Save() {
  SourceChoice choice;
  std::string key;
  if (!Current(&choice, &key)) return;
  {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    WriteSourceChoice(settings, choice);
    // The file is written whole: a text QSettings would read as a list (a
    // connection string, a name, written by hand with commas) is set again
    // as the text it means, or it would come back with its blanks changed.
    settings.beginGroup("store");
    const std::string name = SettingText(settings, "name");
    if (!name.empty()) settings.setValue("name", QString::fromStdString(name));
    const QString server = server_->text().trimmed();
    if (!server.isEmpty())
      settings.setValue("server", server);
    else
      settings.remove("server");
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
      answer_->setText("Cannot write " + settingsFile_ + ".");
      return;
    }
  }
  if (!SaveServerPassword()) return;  // the user should read why first
  if (choice.kind == SourceChoice::Kind::kJson && !keys_.keyFromEnvironment()) {
    const ApiKeyStore::Key kept = keys_.Load(keyHost_);
    if (kept.value != key) {
      std::string why;
      const ApiKeyStore::Where where = keys_.Save(keyHost_, key, &why);
      keyWhere_->setText(WhereWords(keys_, where, keyHost_));
      if (where == ApiKeyStore::Where::kThisSession) {
        answer_->setText("Saved. No keyring: the key for " +
                         QString::fromStdString(keyHost_) +
                         " is kept until the program closes.");
        return;  // the user should read this before the dialog goes
      }
    }
  }
  accept();
}

void CountSourceDialog::AddServerRows(QFormLayout* form) {
  server_ = new QLineEdit(this);
  server_->setObjectName("server");
  server_->setPlaceholderText("(none: counts are kept on this computer only)");
  server_->setToolTip(
      "A libpq connection string: postgresql://ana@db.example/counts?sslmode=verify-full, "
      "or service=team.");
  serverPassword_ = new QLineEdit(this);
  serverPassword_->setObjectName("serverPassword");
  serverPassword_->setEchoMode(QLineEdit::Password);
  serverPasswordWhere_ = new QLabel(this);
  serverPasswordWhere_->setObjectName("serverPasswordWhere");
  serverPasswordWhere_->setWordWrap(true);
  form->addRow("Ser&ver:", server_);
  form->addRow("Server pa&ssword:", serverPassword_);
  form->addRow("", serverPasswordWhere_);
  connect(server_, &QLineEdit::editingFinished, this,
          &CountSourceDialog::ShowServerPassword);
}

void CountSourceDialog::ShowServerPassword() {
  const std::string server = server_->text().trimmed().toStdString();
  std::string host;
  QString why;
  if (server.empty()) {
    why = "Without a server, counts are kept on this computer only.";
  } else {
    const ServerStore::Named named = ServerStore::HostNamed(server);
    if (!named.readable)
      why = "The connection string cannot be read: " + Text(named.problem) + ".";
    else if (named.password)
      why = "The connection string holds its password itself.";
    else if (named.host.empty())
      why = "The connection string names no host: its password comes from ~/.pgpass or "
            "PGPASSWORD.";
    else
      host = named.host;
  }
  if (host == passwordHost_ && !host.empty()) return;  // the field holds its password
  passwordHost_ = host;
  passwordKept_.clear();
  serverPassword_->clear();
  serverPassword_->setEnabled(!host.empty());
  if (host.empty()) {
    serverPasswordWhere_->setText(why);
    return;
  }
  // Asked afresh: the keyring may have been unlocked since.
  ApiKeyStore::Key kept = keys_.LoadServerPassword(host);
  passwordKept_ = std::move(kept.value);
  serverPassword_->setText(Text(passwordKept_));
  const QString forHost = Text(host);
  switch (kept.where) {
    case ApiKeyStore::Where::kKeyring:
      why = "The password for " + forHost + " is kept in the desktop's keyring.";
      break;
    case ApiKeyStore::Where::kThisSession:
      why = "No keyring: the password for " + forHost + " is kept until the program closes.";
      break;
    default:
      why = keys_.keyringWaiting()
                ? "The keyring has not answered: it may be waiting for you to unlock it."
                : "A password saved here is kept in the desktop's keyring for " + forHost +
                      "; without one, ~/.pgpass or PGPASSWORD gives it.";
  }
  serverPasswordWhere_->setText(why);
}

bool CountSourceDialog::SaveServerPassword() {
  // The field belongs to the host the string names now.
  ShowServerPassword();
  const std::string password = serverPassword_->text().toStdString();
  if (passwordHost_.empty() || password == passwordKept_) return true;
  std::string why;
  const ApiKeyStore::Where where = keys_.SaveServerPassword(passwordHost_, password, &why);
  passwordKept_ = password;
  const QString forHost = Text(passwordHost_);
  if (where == ApiKeyStore::Where::kThisSession) {
    serverPasswordWhere_->setText("No keyring: the password for " + forHost +
                                  " is kept until the program closes.");
    answer_->setText("Saved. No keyring: the password for " + forHost +
                     " is kept until the program closes.");
    return false;
  }
  if (!why.empty()) {
    answer_->setText("Saved, but the keyring did not forget the password for " + forHost +
                     ": " + Text(why) + ".");
    return false;
  }
  serverPasswordWhere_->setText(
      where == ApiKeyStore::Where::kKeyring
          ? "The password for " + forHost + " is kept in the desktop's keyring."
          : "No password is kept for " + forHost +
                ": ~/.pgpass or PGPASSWORD gives it.");
  return true;
}

void CountSourceDialog::AddServiceRows(QFormLayout* form) {
  form_ = form;
  const auto named = [this](auto* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
  };
  method_ = named(new QComboBox(this), "method");
  method_->addItems({"GET", "POST"});
  body_ = named(new QLineEdit(this), "body");
  body_->setPlaceholderText("[{\"keyword\":{query}}]");
  contentType_ = named(new QComboBox(this), "contentType");
  contentType_->addItems({kJsonContent, kFormContent});
  percentDecoded_ = named(new QCheckBox("The service decodes % and + in the name", this),
                          "queryDecoding");
  auth_ = named(new QComboBox(this), "auth");
  auth_->addItem("None", static_cast<int>(SignIn::kNone));
  auth_->addItem("Basic: the login and the key", static_cast<int>(SignIn::kBasic));
  auth_->addItem("Bearer: the key", static_cast<int>(SignIn::kBearer));
  login_ = named(new QLineEdit(this), "login");
  message_ = named(new QLineEdit(this), "message");
  message_->setPlaceholderText("/error,/message");
  noResults_ = named(new QLineEdit(this), "noResults");
  noResults_->setPlaceholderText("(none): texts, with commas between");
  noResults_->setToolTip(
      "Texts, with commas between, any of which the service's words hold when a search "
      "found nothing: the count is 0.");
  empty_ = named(new QLineEdit(this), "empty");
  empty_->setPlaceholderText("(none): /pointer=value");
  empty_->setToolTip(
      "A JSON Pointer and the value there that means a search found nothing: the count "
      "is 0.");
  pace_ = named(new QSpinBox(this), "pace");
  pace_->setRange(0, kFastestPace);
  pace_->setSpecialValueText("no limit");
  pace_->setSuffix(" a minute");
  account_ = named(new QLineEdit(this), "account");
  account_->setPlaceholderText("(none)");
  left_ = named(new QLineEdit(this), "left");
  rate_ = named(new QLineEdit(this), "rate");
  balance_ = named(new QLineEdit(this), "balance");
  price_ = named(new QLineEdit(this), "price");
  price_->setPlaceholderText("(not known): 2.00 USD");
  price_->setToolTip(
      "What the service charges for 1,000 questions, and its currency: said before a "
      "run spends it.");

  form->addRow("&Method:", method_);
  form->addRow("&Body:", body_);
  form->addRow("Content &type:", contentType_);
  form->addRow("", percentDecoded_);
  form->addRow("Si&gn in:", auth_);
  form->addRow("&Login:", login_);
  form->addRow("&Why at:", message_);
  form->addRow("&No results if it says:", noResults_);
  form->addRow("No results if &empty:", empty_);
  form->addRow("&Questions:", pace_);
  form->addRow("Acc&ount:", account_);
  form->addRow("Searches &left at:", left_);
  form->addRow("Searches an &hour at:", rate_);
  form->addRow("Mone&y left at:", balance_);
  form->addRow("P&rice per 1,000:", price_);

  connect(method_, &QComboBox::currentIndexChanged, this, [this] { ShowServiceRows(); });
  connect(auth_, &QComboBox::currentIndexChanged, this, [this] { ShowServiceRows(); });
  connect(account_, &QLineEdit::textChanged, this, [this] { ShowServiceRows(); });
}

void CountSourceDialog::ShowServiceForm(const SourceChoice& choice) {
  const JsonSourceSettings& json = choice.json;
  method_->setCurrentIndex(json.method == HttpMethod::kPost ? 1 : 0);
  body_->setText(Text(json.body));
  contentType_->setCurrentIndex(ContentType(json) == kFormContent ? 1 : 0);
  percentDecoded_->setChecked(json.servicePercentDecodes);
  auth_->setCurrentIndex(auth_->findData(static_cast<int>(json.signIn)));
  login_->setText(Text(json.login));
  message_->setText(Text(JoinPointers(json.messagePointers)));
  noResults_->setText(WordsText(json.noResults.words));
  empty_->setText(Text(EmptySignText(json.noResults)));
  pace_->setValue(choice.pace);
  account_->setText(Text(json.account));
  left_->setText(Text(json.leftPointer));
  rate_->setText(Text(json.ratePointer));
  balance_->setText(Text(json.balancePointer));
  price_->setText(json.price ? Text(PriceText(*json.price)) : QString());
}

void CountSourceDialog::ReadServiceForm(SourceChoice* choice) const {
  JsonSourceSettings& json = choice->json;
  const auto text = [](const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
  };
  json.method = method_->currentIndex() == 1 ? HttpMethod::kPost : HttpMethod::kGet;
  const bool post = json.method == HttpMethod::kPost;
  json.body = post ? text(body_) : std::string();
  json.contentType = post ? contentType_->currentText().toStdString() : std::string();
  json.servicePercentDecodes = percentDecoded_->isChecked();
  json.signIn = static_cast<SignIn>(auth_->currentData().toInt());
  json.login = json.signIn == SignIn::kBasic ? text(login_) : std::string();
  json.messagePointers = SplitPointers(text(message_));
  // Texts and pointers alike are split at commas, each trimmed.
  json.noResults.words = SplitPointers(text(noResults_));
  const std::optional<NoResultsSigns> empty = EmptySignFrom(text(empty_));
  json.noResults.pointer = empty ? empty->pointer : std::string();
  json.noResults.value = empty ? empty->value : std::string();
  json.account = text(account_);
  json.leftPointer = json.account.empty() ? std::string() : text(left_);
  json.ratePointer = json.account.empty() ? std::string() : text(rate_);
  json.balancePointer = json.account.empty() ? std::string() : text(balance_);
  json.price = PriceFrom(text(price_));
  choice->pace = pace_->value();
}

void CountSourceDialog::ShowServiceRows() {
  if (!form_) return;
  std::vector<bool> shownBefore;
  for (int row = 0; row < form_->rowCount(); ++row)
    shownBefore.push_back(form_->isRowVisible(row));
  const int preset = preset_->currentIndex();
  const bool json = preset != kPagePreset;
  const bool custom = preset == kCustomPreset;
  const bool post = method_->currentIndex() == 1;
  const auto signIn =
      json ? static_cast<SignIn>(auth_->currentData().toInt()) : SignIn::kNone;
  const bool account = !account_->text().trimmed().isEmpty();
  const bool ownMessage = SplitPointers(message_->text().toStdString()) !=
                          JsonSourceSettings::DefaultMessagePointers();
  // A preset shows the rows its service uses; the user's own form shows
  // every row it may need.
  form_->setRowVisible(method_, json && (custom || post));
  form_->setRowVisible(body_, json && post);
  form_->setRowVisible(contentType_, json && post);
  form_->setRowVisible(percentDecoded_, json && (custom || percentDecoded_->isChecked()));
  form_->setRowVisible(auth_, json && (custom || signIn != SignIn::kNone));
  form_->setRowVisible(login_, json && signIn == SignIn::kBasic);
  form_->setRowVisible(message_, json && (custom || ownMessage));
  form_->setRowVisible(noResults_, json && (custom || !noResults_->text().isEmpty()));
  form_->setRowVisible(empty_, json && (custom || !empty_->text().isEmpty()));
  form_->setRowVisible(pace_, json);
  form_->setRowVisible(account_, json && (custom || account));
  // A preset's account shows the figures it reads; the user's own, all three.
  for (QLineEdit* figure : {left_, rate_, balance_})
    form_->setRowVisible(figure,
                         json && account && (custom || !figure->text().isEmpty()));
  form_->setRowVisible(price_, json);
  // A sign-in carries the key: a basic one as the password beside the
  // login. A key header is no place for it then, unless one is set.
  if (auto* label = qobject_cast<QLabel*>(form_->labelForField(key_)))
    label->setText(signIn == SignIn::kBasic ? "API &password:" : "&Key:");
  form_->setRowVisible(
      keyHeader_, signIn == SignIn::kNone || !keyHeader_->text().trimmed().isEmpty());
  // Other rows, another height; a height the user gave the same rows stays.
  for (int row = 0; row < form_->rowCount(); ++row)
    if (form_->isRowVisible(row) != shownBefore[static_cast<std::size_t>(row)]) {
      FitHeight();
      break;
    }
}
