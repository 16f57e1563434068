/*
 * Turns the group "source" of a settings file into a SourceChoice and writes one back.
 * ReadSourceSettings opens the group and lets helpers read their keys relative to it; each fills
 * its part of the choice and hands back its own problem, so reading goes on past a bad value and
 * one problem is picked at the end. ReadSourceChoice makes that all or nothing. WriteSourceChoice
 * empties the group before its helpers fill it, and they leave out several defaults, which works
 * because a missing key leaves the default in place on the next read.
 */
#include "setup/source_settings.h"

#include <QSettings>
#include <QStandardPaths>

#include "setup/setting_text.h"

namespace {

// Texts go through here so that commas and quotes written by hand survive; numbers and the
// `no-results` list are read from QSettings directly. A missing key and an empty one both come
// back as an empty string.
std::string Setting(QSettings& settings, const char* key) {
  return SettingText(settings, key);
}

// Reads the whole number in the setting `key` into *out, when it is there;
// the problem when it is not a number from `least` to `most`. A number out of
// range is kept as it is written.
std::optional<SettingProblem> ReadNumber(QSettings& settings, const char* key, int least,
                                         int most, int* out) {
  // A missing key leaves *out alone, so the caller's default stands. With a range of 1 to 64,
  // "100" is stored and reported, while "abc", or a number too big for an int, is reported and
  // leaves *out as it was.
  const QVariant value = settings.value(key);
  if (!value.isValid()) return std::nullopt;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  if (ok) *out = number;
  if (ok && number >= least && number <= most) return std::nullopt;
  return SettingProblem{key, std::string("The count source's ") + key + " \"" +
                                 value.toString().toStdString() + "\" is not a number from " +
                                 std::to_string(least) + " to " + std::to_string(most) + "."};
}

// Reads `parallel` into *choice; the problem when it is not a number in range.
std::optional<SettingProblem> ReadParallel(QSettings& settings, SourceChoice* choice) {
  return ReadNumber(settings, "parallel", 1, kMostInFlight, &choice->parallel);
}

// Reads `no-results` and `empty`, how the service says it found nothing.
std::optional<SettingProblem> ReadNoResultsSigns(QSettings& settings,
                                                 NoResultsSigns* signs) {
  for (const QString& text : settings.value("no-results").toStringList())
    if (!text.trimmed().isEmpty()) signs->words.push_back(text.trimmed().toStdString());
  const std::string empty = Setting(settings, "empty");
  if (empty.empty()) return std::nullopt;
  // Only the pointer and the value are taken over: assigning the whole result would replace the
  // words gathered above.
  if (const std::optional<NoResultsSigns> sign = EmptySignFrom(empty)) {
    signs->pointer = sign->pointer;
    signs->value = sign->value;
    return std::nullopt;
  }
  return SettingProblem{"empty", "The count source's empty \"" + empty +
                                     "\" is not written pointer=value."};
}

// Reads `price`, money per 1,000 questions with its currency ("2.00 USD").
std::optional<SettingProblem> ReadPrice(QSettings& settings, std::optional<Price>* price) {
  const std::string text = Setting(settings, "price");
  if (text.empty()) return std::nullopt;
  *price = PriceFrom(text);
  // Unlike a number out of range, a price that cannot be read is not kept: *price is empty by now.
  if (*price) return std::nullopt;
  return SettingProblem{"price", PriceProblem(text)};
}

void WriteNoResultsSigns(QSettings& settings, const NoResultsSigns& signs) {
  QStringList words;
  for (const std::string& text : signs.words) words << QString::fromStdString(text);
  if (!words.isEmpty()) settings.setValue("no-results", words);
  if (!signs.pointer.empty())
    settings.setValue("empty", QString::fromStdString(EmptySignText(signs)));
}

// The settings of a request beyond an address and a header, read from the
// group "source" now open: how it asks, signs in and reads why an answer
// has no count, and the service's account. The problem for a word that
// names nothing; the other settings are read all the same.
std::optional<SettingProblem> ReadServiceForm(QSettings& settings,
                                              JsonSourceSettings& json) {
  const std::string method = Setting(settings, "method");
  const std::string auth = Setting(settings, "auth");
  const std::string decoding = Setting(settings, "query-decoding");
  json.body = Setting(settings, "body");
  json.contentType = Setting(settings, "content-type");
  json.login = Setting(settings, "login");
  // Asked with contains() because an empty text would not tell a missing key, which keeps the
  // default pointers, from one written empty, which replaces them.
  if (settings.contains("message"))
    json.messagePointers = SplitPointers(Setting(settings, "message"));
  json.account = Setting(settings, "account");
  json.leftPointer = Setting(settings, "left");
  json.ratePointer = Setting(settings, "rate");
  json.balancePointer = Setting(settings, "balance");
  // Holds the first problem in the order method, auth, query-decoding. A word that names nothing
  // leaves its field at the default.
  std::optional<SettingProblem> problem;
  if (!method.empty()) {
    if (const std::optional<HttpMethod> named = MethodNamed(method))
      json.method = *named;
    else
      problem = SettingProblem{"method", "The count source's method \"" + method +
                                             "\" is neither GET nor POST."};
  }
  if (!auth.empty()) {
    if (const std::optional<SignIn> named = SignInNamed(auth))
      json.signIn = *named;
    else if (!problem)
      problem = SettingProblem{"auth", "The count source's auth \"" + auth +
                                           "\" is not none, basic or bearer."};
  }
  json.servicePercentDecodes = decoding == "percent";
  if (decoding != "" && decoding != "none" && decoding != "percent" && !problem)
    problem = SettingProblem{"query-decoding", "The count source's query-decoding \"" +
                                                   decoding +
                                                   "\" is neither none nor percent."};
  return problem;
}

// What is skipped here comes back as the value JsonSourceSettings starts with, so a field's
// skipped value and its default must stay the same.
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
  // Compared with the defaults rather than with an empty list: a list the user cleared must still
  // get its line, or the next read would bring the defaults back.
  if (json.messagePointers != JsonSourceSettings::DefaultMessagePointers())
    settings.setValue("message",
                      QString::fromStdString(JoinPointers(json.messagePointers)));
  put("account", json.account);
  put("left", json.leftPointer);
  put("rate", json.ratePointer);
  put("balance", json.balancePointer);
  if (json.price) put("price", PriceText(*json.price));
}

// Reads a queued service's settings from the group "source" now open:
// `post`, `post-task`, `ready`, `get` (texts) and `post-most`,
// `ready-pace` (numbers; the documented service's when missing).
std::optional<SettingProblem> ReadQueue(QSettings& settings, JsonSourceSettings* json) {
  // The presence of `queue` is what marks a choice as queued, both when it is written and when its
  // source is made. The numbers keep the defaults of QueueSettings when their keys are missing.
  QueueSettings& queue = json->queue.emplace();
  queue.post = Setting(settings, "post");
  queue.postTask = Setting(settings, "post-task");
  queue.ready = Setting(settings, "ready");
  queue.get = Setting(settings, "get");
  std::optional<SettingProblem> problem =
      ReadNumber(settings, "post-most", 1, 1000, &queue.postMost);
  // The pace is read even when `post-most` already has a problem, so that its value still reaches
  // the choice; only its problem is dropped then.
  if (auto pace = ReadNumber(settings, "ready-pace", 1, 6000, &queue.readyPace); !problem)
    problem = std::move(pace);
  return problem;
}

void WriteQueue(QSettings& settings, const QueueSettings& queue) {
  settings.setValue("post", QString::fromStdString(queue.post));
  settings.setValue("post-task", QString::fromStdString(queue.postTask));
  settings.setValue("post-most", queue.postMost);
  settings.setValue("ready", QString::fromStdString(queue.ready));
  settings.setValue("get", QString::fromStdString(queue.get));
  settings.setValue("ready-pace", queue.readyPace);
}

}  // namespace

SourceSettingsRead ReadSourceSettings(QSettings& settings) {
  SourceSettingsRead read;
  SourceChoice& choice = read.choice;
  settings.beginGroup("source");
  const std::string kind = Setting(settings, "kind");
  choice.json.address = Setting(settings, "address");
  choice.json.countPointer = Setting(settings, "count");
  choice.json.keyHeader = Setting(settings, "key-header");
  // Each problem is held apart until all settings are read, so the order of reading does not
  // decide which one is reported.
  std::optional<SettingProblem> parallelProblem = ReadParallel(settings, &choice);
  std::optional<SettingProblem> paceProblem =
      ReadNumber(settings, "pace", 0, kFastestPace, &choice.pace);
  std::optional<SettingProblem> signsProblem =
      ReadNoResultsSigns(settings, &choice.json.noResults);
  std::optional<SettingProblem> formProblem = ReadServiceForm(settings, choice.json);
  std::optional<SettingProblem> priceProblem = ReadPrice(settings, &choice.json.price);
  std::optional<SettingProblem> queueProblem;
  // Queue keys under another kind are ignored, and `queue` then stays empty.
  if (kind == "queued") queueProblem = ReadQueue(settings, &choice.json);
  settings.endGroup();
  // A file error outranks any single setting. The choice goes back with its kind still kPage,
  // whatever `kind` said.
  if (settings.status() != QSettings::NoError) {
    read.problem =
        SettingProblem{"", "The settings file " + settings.fileName().toStdString() +
                               " cannot be read."};
    return read;
  }
  // Problems in the JSON settings do not matter to a page source, so a `parallel` of 100 passes
  // here. The values read stay in the choice.
  if (kind.empty() || kind == "page") return read;
  // Set for an unknown kind too, so that the settings beside it are still shown as a JSON
  // source's.
  choice.kind = SourceChoice::Kind::kJson;
  if (kind != "json" && kind != "queued")
    read.problem = SettingProblem{"kind", "The count source's kind \"" + kind +
                                              "\" is not page, json or queued."};
  // From here on the first problem found wins. With method=PUT and pace=9000, the method is the
  // one reported.
  if (!read.problem) read.problem = std::move(queueProblem);
  if (!read.problem) read.problem = std::move(formProblem);
  // Sees only the JsonSourceSettings, where an unknown method or auth has already become the
  // default. The problems of the words therefore go before it, and those of `parallel` and `pace`
  // are checked apart from it.
  if (!read.problem) read.problem = FirstSettingProblem(choice.json);
  if (!read.problem) read.problem = std::move(parallelProblem);
  if (!read.problem) read.problem = std::move(paceProblem);
  if (!read.problem) read.problem = std::move(signsProblem);
  if (!read.problem) read.problem = std::move(priceProblem);
  return read;
}

// `problem` must not be null; it is written only on failure. A choice with any problem is dropped
// whole, even though most of it may have been readable.
std::optional<SourceChoice> ReadSourceChoice(QSettings& settings, std::string* problem) {
  SourceSettingsRead read = ReadSourceSettings(settings);
  if (read.problem) {
    *problem = std::move(read.problem->sentence);
    return std::nullopt;
  }
  return std::move(read.choice);
}

void WriteSourceChoice(QSettings& settings, const SourceChoice& choice) {
  // Has to run before beginGroup: it goes through the keys of the whole file by their full names,
  // such as "source/no-results".
  KeepHandWrittenValues(settings, kListSettings);
  settings.beginGroup("source");
  // An empty name removes every key of the open group. Without this, keys left out below would
  // keep their old values, such as a `pace` of 60 after the limit was lifted to 0.
  settings.remove("");
  if (choice.kind == SourceChoice::Kind::kPage) {
    settings.setValue("kind", "page");
  } else {
    // The kind follows from `queue`, and must, since ReadSourceSettings reads the queue keys only
    // under "queued".
    settings.setValue("kind", choice.json.queue ? "queued" : "json");
    settings.setValue("address", QString::fromStdString(choice.json.address));
    settings.setValue("count", QString::fromStdString(choice.json.countPointer));
    if (!choice.json.keyHeader.empty())
      settings.setValue("key-header", QString::fromStdString(choice.json.keyHeader));
    settings.setValue("parallel", choice.parallel);
    if (choice.pace > 0) settings.setValue("pace", choice.pace);
    WriteNoResultsSigns(settings, choice.json.noResults);
    WriteServiceForm(settings, choice.json);
    if (choice.json.queue) WriteQueue(settings, *choice.json.queue);
  }
  settings.endGroup();
  // Writes the file now rather than at some later time. A failure shows only in settings.status().
  settings.sync();
}

// The generic location has no application name in it, so the path does not depend on what the
// running program calls itself.
QString DefaultSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/brevantor/brevantor.conf";
}
