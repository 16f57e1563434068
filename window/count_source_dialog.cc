#include "window/count_source_dialog.h"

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

namespace {

struct PresetForm {
  const char* label;
  const char* address;
  const char* count;
};

// Only what each service's own documentation states.
constexpr PresetForm kPresets[] = {
    {"The search engine's result page", "", ""},
    {"SerpApi (Google's estimate)",
     "https://serpapi.com/search.json?engine=google&q={query}&api_key={key}",
     "/search_information/total_results"},
    {"Mojeek API (counts Mojeek's own index)",
     "https://api.mojeek.com/search?api_key={key}&q={query}&fmt=json",
     "/response/head/results"},
    {"Custom", "", ""},
};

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
  for (const PresetForm& p : kPresets) preset_->addItem(p.label);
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
    preset = kCustomPreset;
    for (int p = kSerpApiPreset; p <= kMojeekPreset; ++p)
      if (choice.json.address == kPresets[p].address &&
          choice.json.countPointer == kPresets[p].count && choice.json.keyHeader.empty())
        preset = p;
  }
  address_->setText(QString::fromStdString(choice.json.address));
  count_->setText(QString::fromStdString(choice.json.countPointer));
  keyHeader_->setText(QString::fromStdString(choice.json.keyHeader));
  parallel_->setValue(choice.parallel);
  preset_->setCurrentIndex(preset);
  ApplyPreset(preset);
  // The key is shown hidden, and only when one is kept.
  const ApiKeyStore::Key kept = keys_.Load();
  key_->setText(QString::fromStdString(kept.value));
  keyWhere_->setText(WhereWords(kept.where, keys_.keyringAvailable()));

  connect(preset_, &QComboBox::activated, this, [this](int p) {
    if (p == kSerpApiPreset || p == kMojeekPreset) {
      address_->setText(kPresets[p].address);
      count_->setText(kPresets[p].count);
      keyHeader_->clear();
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
}

bool CountSourceDialog::Current(SourceChoice* choice, std::string* key) {
  choice->kind = preset_->currentIndex() == kPagePreset ? SourceChoice::Kind::kPage
                                                        : SourceChoice::Kind::kJson;
  choice->json.address = address_->text().trimmed().toStdString();
  choice->json.countPointer = count_->text().trimmed().toStdString();
  choice->json.keyHeader = keyHeader_->text().trimmed().toStdString();
  choice->parallel = parallel_->value();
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
