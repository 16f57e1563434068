#include "setup/source_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

std::string Setting(QSettings& settings, const char* key) {
  return settings.value(key).toString().toStdString();
}

// A whole number from `least` to `most` in the setting `key`, when it is
// there; false, with the sentence in *problem, when it is not such a number.
bool ReadNumber(const char* key, const QVariant& value, int least, int most, int* out,
                std::string* problem) {
  if (!value.isValid()) return true;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  if (!ok || number < least || number > most) {
    *problem = std::string("The count source's ") + key + " \"" +
               value.toString().toStdString() + "\" is not a number from " +
               std::to_string(least) + " to " + std::to_string(most) + ".";
    return false;
  }
  *out = number;
  return true;
}

// The settings of a request beyond an address and a header, read from the
// group "source" now open: how it asks, signs in and reads why an answer
// has no count, and the service's account. False, with the sentence in
// *problem, for a word that names nothing.
bool ReadServiceForm(QSettings& settings, JsonSourceSettings& json,
                     std::string* problem) {
  const std::string method = Setting(settings, "method");
  const std::string auth = Setting(settings, "auth");
  const std::string decoding = Setting(settings, "query-decoding");
  json.body = Setting(settings, "body");
  json.contentType = Setting(settings, "content-type");
  json.login = Setting(settings, "login");
  if (settings.contains("message"))
    json.messagePointers = SplitPointers(Setting(settings, "message"));
  json.account = Setting(settings, "account");
  json.leftPointer = Setting(settings, "left");
  json.ratePointer = Setting(settings, "rate");
  if (!method.empty()) {
    const std::optional<HttpMethod> named = MethodNamed(method);
    if (!named) {
      *problem = "The count source's method \"" + method + "\" is neither GET nor POST.";
      return false;
    }
    json.method = *named;
  }
  if (!auth.empty()) {
    const std::optional<SignIn> named = SignInNamed(auth);
    if (!named) {
      *problem = "The count source's auth \"" + auth + "\" is not none, basic or bearer.";
      return false;
    }
    json.signIn = *named;
  }
  if (decoding != "" && decoding != "none" && decoding != "percent") {
    *problem = "The count source's query-decoding \"" + decoding +
               "\" is neither none nor percent.";
    return false;
  }
  json.servicePercentDecodes = decoding == "percent";
  return true;
}

void WriteServiceForm(QSettings& settings, const JsonSourceSettings& json) {
  const auto put = [&settings](const char* key, const std::string& value) {
    if (!value.empty()) settings.setValue(key, QString::fromStdString(value));
  };
  if (json.method != HttpMethod::kGet) put("method", MethodWord(json.method));
  put("body", json.body);
  put("content-type", json.contentType);
  if (json.signIn != SignIn::kNone) put("auth", SignInWord(json.signIn));
  put("login", json.login);
  if (json.servicePercentDecodes) put("query-decoding", "percent");
  if (json.messagePointers != JsonSourceSettings::DefaultMessagePointers())
    settings.setValue("message",
                      QString::fromStdString(JoinPointers(json.messagePointers)));
  put("account", json.account);
  put("left", json.leftPointer);
  put("rate", json.ratePointer);
}

}  // namespace

std::optional<SourceChoice> ReadSourceChoice(QSettings& settings, std::string* problem) {
  SourceChoice choice;
  settings.beginGroup("source");
  const std::string kind = Setting(settings, "kind");
  choice.json.address = Setting(settings, "address");
  choice.json.countPointer = Setting(settings, "count");
  choice.json.keyHeader = Setting(settings, "key-header");
  const QVariant parallel = settings.value("parallel");
  const QVariant pace = settings.value("pace");
  std::string formProblem;
  const bool formRead = ReadServiceForm(settings, choice.json, &formProblem);
  settings.endGroup();
  if (settings.status() != QSettings::NoError) {
    *problem =
        "The settings file " + settings.fileName().toStdString() + " cannot be read.";
    return std::nullopt;
  }
  if (kind.empty() || kind == "page") return choice;
  if (kind != "json") {
    *problem = "The count source's kind \"" + kind + "\" is neither page nor json.";
    return std::nullopt;
  }
  choice.kind = SourceChoice::Kind::kJson;
  if (!formRead) {
    *problem = formProblem;
    return std::nullopt;
  }
  if (auto bad = SettingsProblem(choice.json)) {
    *problem = *bad;
    return std::nullopt;
  }
  if (!ReadNumber("parallel", parallel, 1, kMostInFlight, &choice.parallel, problem) ||
      !ReadNumber("pace", pace, 0, kFastestPace, &choice.pace, problem))
    return std::nullopt;
  return choice;
}

void WriteSourceChoice(QSettings& settings, const SourceChoice& choice) {
  settings.beginGroup("source");
  settings.remove("");
  if (choice.kind == SourceChoice::Kind::kPage) {
    settings.setValue("kind", "page");
  } else {
    settings.setValue("kind", "json");
    settings.setValue("address", QString::fromStdString(choice.json.address));
    settings.setValue("count", QString::fromStdString(choice.json.countPointer));
    if (!choice.json.keyHeader.empty())
      settings.setValue("key-header", QString::fromStdString(choice.json.keyHeader));
    settings.setValue("parallel", choice.parallel);
    if (choice.pace > 0) settings.setValue("pace", choice.pace);
    WriteServiceForm(settings, choice.json);
  }
  settings.endGroup();
  settings.sync();
}

QString DefaultSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/brevantor/brevantor.conf";
}
