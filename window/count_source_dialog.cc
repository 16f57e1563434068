#include "window/count_source_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "setup/api_key_store.h"

namespace {

struct PresetForm {
  const char* label;
  const char* address;
  const char* count;
  // How the service says it found nothing: a text of its error words, and
  // the `empty` setting (pointer=value); "" for none.
  const char* noResultsWords;
  const char* emptySign;
};

// Only what each service's own documentation states.
constexpr PresetForm kPresets[] = {
    {"The search engine's result page", "", "", "", ""},
    {"SerpApi (Google's estimate)",
     "https://serpapi.com/search.json?engine=google&q={query}&api_key={key}",
     "/search_information/total_results", "hasn't returned any results",
     "/search_information/organic_results_state=Fully empty"},
    {"Mojeek API (counts Mojeek's own index)",
     "https://api.mojeek.com/search?api_key={key}&q={query}&fmt=json",
     "/response/head/results", "", ""},
    {"Custom", "", "", "", ""},
};

NoResultsSigns PresetSigns(const PresetForm& preset) {
  NoResultsSigns signs = EmptySignFrom(preset.emptySign).value_or(NoResultsSigns{});
  if (*preset.noResultsWords) signs.words.push_back(preset.noResultsWords);
  return signs;
}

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
      "A keyed service needs a key of your own, and its terms apply. Each key is kept "
      "for the host it was entered for and sent only there; it is never written to the "
      "settings file.",
      this);
  note->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(answer_);
  layout->addWidget(buttons);

  ShowSaved();

  connect(preset_, &QComboBox::activated, this, [this](int p) {
    if (p == kSerpApiPreset || p == kMojeekPreset) {
      address_->setText(kPresets[p].address);
      count_->setText(kPresets[p].count);
      keyHeader_->clear();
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
  for (QLineEdit* field : {address_, count_, keyHeader_})
    connect(field, &QLineEdit::textEdited, field, [field] { SetUnusable(field, false); });
  connect(parallel_, &QSpinBox::valueChanged, parallel_,
          [this] { SetUnusable(parallel_, false); });
  connect(preset_, &QComboBox::activated, preset_,
          [this] { SetUnusable(preset_, false); });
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
  noResults_ = choice.json.noResults;
  preset_->setCurrentIndex(preset);
  ApplyPreset(preset);
  if (saved.problem) {
    const QString why = QString::fromStdString(saved.problem->sentence);
    answer_->setText(why);
    MarkUnusable(saved.problem->setting, why);
  }
  // The key is shown hidden, and only when one is kept for the host.
  ShowKeyFor(AddressHost(choice.json.address));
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

void CountSourceDialog::MarkUnusable(const std::string& setting, const QString& why) {
  const std::pair<const char*, QWidget*> fields[] = {{"address", address_},
                                                     {"count", count_},
                                                     {"key-header", keyHeader_},
                                                     {"parallel", parallel_},
                                                     {"kind", preset_}};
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
  // A preset is saved whole, with its signs of a search that found nothing
  // (a file written before it had them gains them); Custom keeps the file's.
  const int preset = preset_->currentIndex();
  choice->json.noResults = preset == kSerpApiPreset || preset == kMojeekPreset
                               ? PresetSigns(kPresets[preset])
                               : noResults_;
  choice->parallel = parallel_->value();
  // The key field only ever goes to the host it was filled for. An empty
  // one asks the keyring again: it may have been unlocked since.
  ShowKeyForAddress();
  if (key_->text().isEmpty()) ShowKeyFor(keyHost_);
  *key = key_->text().toStdString();
  if (choice->kind == SourceChoice::Kind::kPage) return true;
  std::optional<std::string> problem = SettingsProblem(choice->json);
  if (!problem && key->empty())
    problem = "The count source needs a key for " + keyHost_ + ".";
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
