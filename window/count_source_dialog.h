#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "setup/source_settings.h"

class ApiKeyStore;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

// Where the counts come from, as the user sets it: a preset (the engine's
// result page, or a keyed service's documented form), the request address,
// the pointer to the count, the key (hidden as typed), how many questions
// may be in flight and how many a minute, and a Try button that asks the
// source as set here for example.com once. A service that needs more shows
// more: a POST body, a sign-in, where its answers say why, its account.
// Saving writes the settings file and keeps the key in the keyring, never in
// the file.
//
// Below the source, the team's server: its connection string as the
// settings file's [store] server holds it, and its password, kept in the
// keyring for the host the string names (hidden as typed, never written to
// the file).
//
// A key belongs to the host of the address it was entered for: the key
// field shows the key kept for the address's host, and changes with it.
class CountSourceDialog : public QDialog {
  Q_OBJECT

 public:
  // Asks `choice` with `key` for example.com once; the words to show.
  using TryIt =
      std::function<std::string(const SourceChoice& choice, const std::string& key)>;

  // `settingsFile` is read now and written on Save; `keys` keeps the key.
  CountSourceDialog(QString settingsFile, ApiKeyStore& keys, TryIt tryIt,
                    QWidget* parent = nullptr);

  // The presets, in the order the list shows them: the page, each of
  // ServicePresets() in its order, and the user's own.
  enum Preset {
    kPagePreset,
    kSerpApiPreset,
    kSearchApiPreset,
    kDataForSeoPreset,
    kDataForSeoQueuePreset,
    kMojeekPreset,
    kValueSerpPreset,
    kCustomPreset
  };

 private:
  // A queued service's settings, which the form shows no rows for: those
  // the file holds, or the last preset chosen's; none for a live service.
  std::optional<QueueSettings> queue_;
  // Shows the settings file's values as they are, the unusable one marked.
  void ShowSaved();
  void ApplyPreset(int preset);
  // Marks the control of the settings-file word `setting` as unusable.
  void MarkUnusable(const std::string& setting, const QString& why);
  // Makes the key field show the key for the address's host, when the host
  // has changed since it was filled.
  void ShowKeyForAddress();
  // Fills the key field with the key for `host`: what was typed for it
  // since the dialog opened, else the one kept for it, else nothing.
  void ShowKeyFor(const std::string& host);
  // The choice as set in the dialog now; nothing, with the reason shown,
  // when it is not usable.
  bool Current(SourceChoice* choice, std::string* key);
  // Marks "In flight at once" when it is out of range, and says so; takes
  // the words back once it is in range again. False when out of range.
  bool CheckInFlight();
  // Fits the dialog's height to the rows shown, keeping the user's width.
  void FitHeight();
  void Try();
  void Save();

  // The team's server: the rows made and added to `form`; the password field
  // filled for the host the connection string names now, or left empty and
  // off, with why, when no password of the keyring's would be used; the
  // password kept on Save. False when it was kept for this session only.
  void AddServerRows(QFormLayout* form);
  void ShowServerPassword();
  bool SaveServerPassword();

  // The rows of a service that asks more than a GET with its key in the
  // address: made and added to `form`, shown from `choice`, read back into
  // `choice`, and shown or hidden for what the preset and the fields need.
  void AddServiceRows(QFormLayout* form);
  void ShowServiceForm(const SourceChoice& choice);
  void ReadServiceForm(SourceChoice* choice) const;
  void ShowServiceRows();

  QString settingsFile_;
  ApiKeyStore& keys_;
  TryIt tryIt_;
  QComboBox* preset_;
  QLineEdit* address_;
  QLineEdit* count_;
  QLineEdit* keyHeader_;
  QLineEdit* key_;
  QSpinBox* parallel_;
  QLabel* keyWhere_;
  QLabel* answer_;
  // The host whose key the key field holds, and what the field held for
  // each host left since the dialog opened, so that coming back to a host
  // shows what was typed for it.
  std::string keyHost_;
  std::map<std::string, QString> keyFor_;

  QFormLayout* form_ = nullptr;
  QComboBox* method_ = nullptr;
  QLineEdit* body_ = nullptr;
  QComboBox* contentType_ = nullptr;
  QCheckBox* percentDecoded_ = nullptr;
  QComboBox* auth_ = nullptr;
  QLineEdit* login_ = nullptr;
  QLineEdit* message_ = nullptr;
  // How the service says a search found nothing: texts its error words
  // hold, written with commas between, and "pointer=value".
  QLineEdit* noResults_ = nullptr;
  QLineEdit* empty_ = nullptr;
  QSpinBox* pace_ = nullptr;
  QLineEdit* account_ = nullptr;
  QLineEdit* left_ = nullptr;
  QLineEdit* rate_ = nullptr;
  QLineEdit* balance_ = nullptr;
  QLineEdit* server_ = nullptr;
  QLineEdit* serverPassword_ = nullptr;
  QLabel* serverPasswordWhere_ = nullptr;
  // The host whose password the field holds, and the password as kept for
  // it when the field was filled.
  std::string passwordHost_;
  std::string passwordKept_;
  // Money per 1,000 questions and its currency, "2.00 USD": the user's own,
  // filled by a preset when it is chosen.
  QLineEdit* price_ = nullptr;
};
