#include "window/count_source_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include "setup/api_key_store.h"
#include "setup/source_presets.h"

namespace {

// The service preset a place in the list stands for, if it stands for one.
const SourcePreset* ServicePresetAt(int preset) {
  const std::vector<SourcePreset>& presets = ServicePresets();
  const int at = preset - CountSourceDialog::kSerpApiPreset;
  if (at < 0 || at >= static_cast<int>(presets.size())) return nullptr;
  return &presets[static_cast<std::size_t>(at)];
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString WhereWords(ApiKeyStore::Where where, bool keyringAvailable) {
  switch (where) {
    case ApiKeyStore::Where::kEnvironment:
      return "The key comes from BREVANTOR_API_KEY and is used as it is.";
    case ApiKeyStore::Where::kThisSession:
      return "No keyring: the key is kept until the program closes.";
    case ApiKeyStore::Where::kKeyring:
      return "The key is kept in the desktop's keyring.";
    case ApiKeyStore::Where::kNone:
      break;
  }
  return keyringAvailable ? "A saved key is kept in the desktop's keyring."
                          : "No keyring: a key is kept until the program closes.";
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
  parallel_ = new QSpinBox(this);
  parallel_->setObjectName("parallel");
  parallel_->setRange(1, kMostInFlight);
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
      "A keyed service needs a key of your own, and its terms apply. The key is never "
      "written to the settings file.",
      this);
  note->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(answer_);
  layout->addWidget(buttons);

  // What is saved now.
  QSettings settings(settingsFile_, QSettings::IniFormat);
  std::string problem;
  const std::optional<SourceChoice> saved = ReadSourceChoice(settings, &problem);
  if (!problem.empty()) answer_->setText(QString::fromStdString(problem));
  SourceChoice choice = saved.value_or(SourceChoice{});
  int preset = kPagePreset;
  if (choice.kind == SourceChoice::Kind::kJson) {
    const std::optional<std::size_t> known = PresetOf(choice.json);
    preset = known ? kSerpApiPreset + static_cast<int>(*known) : kCustomPreset;
  }
  address_->setText(QString::fromStdString(choice.json.address));
  count_->setText(QString::fromStdString(choice.json.countPointer));
  keyHeader_->setText(QString::fromStdString(choice.json.keyHeader));
  parallel_->setValue(choice.parallel);
  ShowServiceForm(choice);
  preset_->setCurrentIndex(preset);
  ApplyPreset(preset);
  // The key is shown hidden, and only when one is kept.
  const ApiKeyStore::Key kept = keys_.Load();
  key_->setText(QString::fromStdString(kept.value));
  keyWhere_->setText(WhereWords(kept.where, keys_.keyringAvailable()));

  connect(preset_, &QComboBox::activated, this, [this](int p) {
    if (const SourcePreset* service = ServicePresetAt(p)) {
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
  });
  connect(tryButton, &QPushButton::clicked, this, &CountSourceDialog::Try);
  connect(buttons, &QDialogButtonBox::accepted, this, &CountSourceDialog::Save);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CountSourceDialog::ApplyPreset(int preset) {
  const bool json = preset != kPagePreset;
  const bool custom = preset == kCustomPreset;
  address_->setEnabled(custom);
  count_->setEnabled(custom);
  keyHeader_->setEnabled(custom);
  key_->setEnabled(json);
  parallel_->setEnabled(json);
  for (QWidget* fixed :
       std::initializer_list<QWidget*>{method_, body_, contentType_, percentDecoded_,
                                       auth_, message_, account_, left_, rate_})
    fixed->setEnabled(custom);
  login_->setEnabled(json);
  pace_->setEnabled(json);
  ShowServiceRows();
}

bool CountSourceDialog::Current(SourceChoice* choice, std::string* key) {
  choice->kind = preset_->currentIndex() == kPagePreset ? SourceChoice::Kind::kPage
                                                        : SourceChoice::Kind::kJson;
  choice->json.address = address_->text().trimmed().toStdString();
  choice->json.countPointer = count_->text().trimmed().toStdString();
  choice->json.keyHeader = keyHeader_->text().trimmed().toStdString();
  choice->parallel = parallel_->value();
  ReadServiceForm(choice);
  *key = key_->text().toStdString();
  if (choice->kind == SourceChoice::Kind::kPage) return true;
  std::optional<std::string> problem = SettingsProblem(choice->json);
  if (!problem && key->empty()) problem = "The count source needs a key.";
  if (problem) answer_->setText(QString::fromStdString(*problem));
  return !problem;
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
    if (settings.status() != QSettings::NoError) {
      answer_->setText("Cannot write " + settingsFile_ + ".");
      return;
    }
  }
  if (choice.kind == SourceChoice::Kind::kJson) {
    const ApiKeyStore::Key kept = keys_.Load();
    if (kept.where != ApiKeyStore::Where::kEnvironment && kept.value != key) {
      std::string why;
      const ApiKeyStore::Where where = keys_.Save(key, &why);
      keyWhere_->setText(WhereWords(where, keys_.keyringAvailable()));
      if (where == ApiKeyStore::Where::kThisSession) {
        answer_->setText("Saved. No keyring: the key is kept until the program closes.");
        return;  // the user should read this before the dialog goes
      }
    }
  }
  accept();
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
  pace_ = named(new QSpinBox(this), "pace");
  pace_->setRange(0, kFastestPace);
  pace_->setSpecialValueText("no limit");
  pace_->setSuffix(" a minute");
  account_ = named(new QLineEdit(this), "account");
  account_->setPlaceholderText("(none)");
  left_ = named(new QLineEdit(this), "left");
  rate_ = named(new QLineEdit(this), "rate");

  form->addRow("&Method:", method_);
  form->addRow("&Body:", body_);
  form->addRow("Content &type:", contentType_);
  form->addRow("", percentDecoded_);
  form->addRow("Si&gn in:", auth_);
  form->addRow("&Login:", login_);
  form->addRow("&Why at:", message_);
  form->addRow("&Questions:", pace_);
  form->addRow("Acc&ount:", account_);
  form->addRow("Searches &left at:", left_);
  form->addRow("Searches an &hour at:", rate_);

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
  pace_->setValue(choice.pace);
  account_->setText(Text(json.account));
  left_->setText(Text(json.leftPointer));
  rate_->setText(Text(json.ratePointer));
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
  json.account = text(account_);
  json.leftPointer = json.account.empty() ? std::string() : text(left_);
  json.ratePointer = json.account.empty() ? std::string() : text(rate_);
  choice->pace = pace_->value();
}

void CountSourceDialog::ShowServiceRows() {
  if (!form_) return;
  const int preset = preset_->currentIndex();
  const bool json = preset != kPagePreset;
  const bool custom = preset == kCustomPreset;
  const bool post = method_->currentIndex() == 1;
  const auto signIn = static_cast<SignIn>(auth_->currentData().toInt());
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
  form_->setRowVisible(pace_, json);
  form_->setRowVisible(account_, json && (custom || account));
  form_->setRowVisible(left_, json && account);
  form_->setRowVisible(rate_, json && account);
}
