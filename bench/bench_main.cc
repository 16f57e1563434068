// Measures the program against plain baselines in the same run and prints
// one table of ratios. Run through ./scripts/bench.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "store/count_store.h"
#include "store/server_store.h"
#include "store/store_kept_counts.h"
#include "run/batch_run.h"
#include "results/result_line.h"
#include "bench/bench_names.h"
#include "lookup/json_source.h"
#include "lookup/json_source_settings.h"
#include "lookup/lookup_result.h"
#include "lookup/page_source.h"
#include "lookup/result_count.h"
#include "lookup/search_address.h"
#include "lookup/task_queue.h"
#include "run/pending_tasks.h"
#include "run/queued_run.h"
#include "tests/memory_view.h"
#include "tests/stand_in_engine.h"
#include "tests/stand_in_json_service.h"
#include "tests/stand_in_task_service.h"
#include "tests/test_postgres.h"
#include "tests/test_util.h"
#include "textfiles/file_service.h"
#include "textfiles/text_files.h"
#include "web/download.h"
#include "web/web_operations.h"
#include "window/form1.h"
#include "window/result_model.h"
#include "window/result_order.h"

namespace {

constexpr int kBatchNames = 1000;
constexpr std::size_t kPageBytes = 30 * 1024;

std::string Listing(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i)
    text += std::to_string(i) + ". 01/14/03 - name" + std::to_string(i) + ".com (PR " +
            std::to_string(i % 7) + ")\n";
  return text;
}

// The window's result list on its own: its lines, their order, and a view
// of them as the window sets it up.
struct ResultList {
  ResultList() {
    view.setModel(&order);
    view.setUniformItemSizes(true);
  }
  ResultModel lines;
  ResultOrder order{lines};
  QListView view;
};

// ---- batch overhead -------------------------------------------------------

struct Engine {
  StandInEngine engine;
  Engine() { engine.SetPageSize(kPageBytes); }
};

Engine& TheEngine() {
  static Engine e;
  return e;
}

void BatchThroughWindow(benchmark::State& state, int delayMs) {
  StandInEngine& engine = TheEngine().engine;
  engine.SetDelay(std::chrono::milliseconds(delayMs));
  ScopedWorkDir dir;
  SystemWebOperations web;
  Form1 form(SourceSetup{engine.Address()}, web);
  form.show();
  const QString names = QString::fromStdString(Names(kBatchNames));
  for (auto _ : state) {
    form.Command2_Click();
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText(names);
    form.Command1_Click();
    if (form.findChild<QListView*>("List2")->model()->rowCount() != kBatchNames)
      state.SkipWithError("the run did not list every name");
  }
}

std::size_t ToString(char* data, std::size_t size, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The baseline of a run: the same requests, one after another over one
// kept-alive connection, each of which must end with status 200. A POST
// sends its body, its headers and its basic sign-in as libcurl's own
// examples do.
void PlainCurlLoop(benchmark::State& state, const std::vector<HttpRequest>& requests) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_slist* headers = nullptr;
  if (!requests.empty())
    for (const auto& [name, value] : requests.front().headers)
      headers = curl_slist_append(headers, (name + ": " + value).c_str());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  for (auto _ : state) {
    for (const HttpRequest& r : requests) {
      body.clear();
      curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
      if (r.method == HttpMethod::kPost) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE,
                         static_cast<long>(r.postBody.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.postBody.c_str());
      }
      if (r.signIn) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, r.signIn->user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, r.signIn->password.c_str());
      }
      long status = 0;
      if (curl_easy_perform(curl) != CURLE_OK ||
          curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
          status != 200)
        state.SkipWithError("download failed");
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

std::vector<HttpRequest> Gets(const std::vector<std::string>& addresses) {
  std::vector<HttpRequest> requests(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) requests[i].url = addresses[i];
  return requests;
}

void BatchPlainCurl(benchmark::State& state, int delayMs) {
  StandInEngine& engine = TheEngine().engine;
  engine.SetDelay(std::chrono::milliseconds(delayMs));
  std::vector<std::string> addresses;
  for (int i = 0; i < kBatchNames; ++i)
    addresses.push_back(
        SearchAddress(engine.Address(), "name" + std::to_string(i) + ".com"));
  PlainCurlLoop(state, Gets(addresses));
}

// ---- keyed JSON source ----------------------------------------------------

constexpr char kBenchKey[] = "bench-key-0123456789";

StandInJsonService& TheJsonService() {
  static StandInJsonService service;
  return service;
}

JsonSourceSettings JsonSettings() {
  return {TheJsonService().Address() + "/search.json?q={query}&api_key={key}",
          "/search_information/total_results", ""};
}

std::vector<std::string> BatchNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kBatchNames; ++i)
    names.push_back("name" + std::to_string(i) + ".com");
  return names;
}

// A run's events that show nothing: what is measured is the run.
class QuietEvents : public RunEvents {
 public:
  bool GoAhead(const RunPlan&, AccountQuestion&) override { return true; }
  void Progress(int, int) override {}
  void LineAnswered(const LookupResult&) override {}
  bool StopRequested() override { return false; }
};

// A JSON source as `settings` form it, through a run's loop with
// `parallel` questions in flight at once; nothing is shown, so what is
// measured is the lookups.
void JsonRun(benchmark::State& state, const JsonSourceSettings& settings, int parallel) {
  const std::vector<std::string> names = BatchNames();
  SystemWebOperations web;
  const JsonCountSource source(settings, kBenchKey, kGoogleEngine, parallel);
  const ResultCountLookup lookup(source, web);
  QuietEvents view;
  for (auto _ : state) {
    if (LookUpNames(names, lookup, nullptr, view).tally.failed != 0)
      state.SkipWithError("a name got no count");
  }
}

// The JSON source against a service that takes `delayMs` to answer each.
void JsonBatch(benchmark::State& state, int delayMs, int parallel) {
  StandInJsonService& service = TheJsonService();
  service.SetDelay(std::chrono::milliseconds(delayMs));
  service.RequireKey(kBenchKey, StandInJsonService::KeyIn::kQuery, "api_key");
  JsonRun(state, JsonSettings(), parallel);
}

// The same requests, one after another over one kept-alive connection.
void JsonPlainCurl(benchmark::State& state, int delayMs) {
  StandInJsonService& service = TheJsonService();
  service.SetDelay(std::chrono::milliseconds(delayMs));
  service.RequireKey(kBenchKey, StandInJsonService::KeyIn::kQuery, "api_key");
  const JsonSourceSettings settings = JsonSettings();
  std::vector<std::string> addresses;
  for (int i = 0; i < kBatchNames; ++i)
    addresses.push_back(
        ExpandAddress(settings.address, "name" + std::to_string(i) + ".com", kBenchKey));
  PlainCurlLoop(state, Gets(addresses));
}

// ---- a POST with basic sign-in ----------------------------------------------

constexpr char kBenchLogin[] = "bench@example.org";

StandInTaskService& TheTaskService() {
  static StandInTaskService service(kBenchLogin, kBenchKey);
  return service;
}

JsonSourceSettings TaskSettings() {
  return LiveTaskForm(TheTaskService().Address(), kBenchLogin);
}

void JsonPostBatch(benchmark::State& state, int delayMs) {
  TheTaskService().SetDelay(std::chrono::milliseconds(delayMs));
  JsonRun(state, TaskSettings(), 1);
}

// The same POSTs, made by the source, sent one after another by the plain
// loop.
void JsonPostPlainCurl(benchmark::State& state, int delayMs) {
  TheTaskService().SetDelay(std::chrono::milliseconds(delayMs));
  const JsonCountSource source(TaskSettings(), kBenchKey, kGoogleEngine);
  std::vector<HttpRequest> requests;
  for (const std::string& name : BatchNames()) requests.push_back(source.Request(name));
  PlainCurlLoop(state, requests);
}

// ---- a queued source ---------------------------------------------------------

constexpr int kQueuedNames = 10000;

std::vector<std::string> QueuedNames() {
  std::vector<std::string> names;
  for (int i = 0; i < kQueuedNames; ++i) names.push_back("queued" + std::to_string(i) + ".com");
  return names;
}

// DataForSEO's standard queue, as its preset asks it, on the stand-in.
JsonSourceSettings QueueSettingsOnStandIn() {
  JsonSourceSettings json = TaskSettings();
  const std::string serp = TheTaskService().Address() + "/v3/serp/google/organic/";
  json.address = serp + "task_post";
  QueueSettings& queue = json.queue.emplace();
  queue.post = serp + "task_post";
  queue.postTask =
      R"({"keyword":{query},"location_code":2840,"language_code":"en","tag":{tag}})";
  queue.ready = serp + "tasks_ready";
  queue.get = serp + "task_get/regular/{id}";
  queue.readyPace = 20;
  return json;
}

// The stand-in holds 10,000 finished tasks, none fetched, posted by the
// source's own posts; their tags and ids, as the store would hold them.
std::vector<PendingTask> ReadyTasks() {
  static std::vector<PendingTask> tasks;
  StandInTaskService& service = TheTaskService();
  if (tasks.empty()) {
    service.SetDelay(std::chrono::milliseconds(0));
    service.Clear();
    const JsonSourceSettings json = QueueSettingsOnStandIn();
    const QueuedCountSource source(json, *json.queue, kBenchKey, kGoogleEngine);
    SystemWebOperations web;
    const std::vector<std::string> names = QueuedNames();
    for (std::size_t from = 0; from < names.size(); from += 100) {
      std::vector<TaskToPost> batch;
      for (std::size_t i = from; i < from + 100; ++i) batch.push_back({names[i], NewTaskTag()});
      const PostReading read = source.ReadPost(web.Fetch(source.PostRequest(batch), nullptr), batch);
      for (std::size_t i = 0; i < batch.size() && i < read.tasks.size(); ++i)
        tasks.push_back({batch[i].tag, batch[i].name, read.tasks[i].id,
                         std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
    }
  }
  service.Unfetch();
  return tasks;
}

// Collects the 10,000 through the queued run's loop, one fetch at a time,
// the answers kept nowhere: what is measured is the collecting.
void CollectQueued(benchmark::State& state) {
  const JsonSourceSettings json = QueueSettingsOnStandIn();
  const QueuedCountSource source(json, *json.queue, kBenchKey, kGoogleEngine, 1);
  SystemWebOperations web;
  const ResultCountLookup lookup(source, web);
  QuietEvents view;
  for (auto _ : state) {
    state.PauseTiming();
    MemoryPendingTasks pending;
    pending.Add(ReadyTasks());
    TheTaskService().SetDelay(std::chrono::milliseconds(20));
    state.ResumeTiming();
    QueuedRunOptions options;
    options.post = false;
    const RunOutcome outcome = LookUpQueued(NameList(), lookup, pending, nullptr, view, options);
    if (outcome.tally.asked != kQueuedNames) state.SkipWithError("not every answer came");
  }
}

// The same ready lists and fetches, one after another over one kept-alive
// connection: a ready list, each task it names, and again until all are in.
void CollectPlainCurl(benchmark::State& state) {
  const JsonSourceSettings json = QueueSettingsOnStandIn();
  const QueuedCountSource source(json, *json.queue, kBenchKey, kGoogleEngine);
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_USERNAME, kBenchLogin);
  curl_easy_setopt(curl, CURLOPT_PASSWORD, kBenchKey);
  const auto get = [&](const std::string& url) {
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    long status = 0;
    return curl_easy_perform(curl) == CURLE_OK &&
           curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           status == 200;
  };
  const std::string ready = source.ReadyRequest().url;
  for (auto _ : state) {
    state.PauseTiming();
    ReadyTasks();
    TheTaskService().SetDelay(std::chrono::milliseconds(20));
    state.ResumeTiming();
    int fetched = 0;
    while (fetched < kQueuedNames) {
      if (!get(ready)) {
        state.SkipWithError("ready failed");
        break;
      }
      DownloadOutcome listed;
      listed.body = body;
      const ReadyReading read = source.ReadReady(listed);
      for (const ReadyTask& task : read.tasks) {
        if (!get(source.FetchRequest(task.id).url)) state.SkipWithError("get failed");
        ++fetched;
      }
      if (read.tasks.empty()) break;
    }
  }
  curl_easy_cleanup(curl);
}

// Posts the 10,000 in 100 batches through the queued run's loop, each
// written down in a store first, and leaves them waiting.
void PostQueued(benchmark::State& state) {
  const JsonSourceSettings json = QueueSettingsOnStandIn();
  const QueuedCountSource source(json, *json.queue, kBenchKey, kGoogleEngine);
  SystemWebOperations web;
  const ResultCountLookup lookup(source, web);
  QuietEvents view;
  const NameList names(QueuedNames());
  for (auto _ : state) {
    state.PauseTiming();
    TheTaskService().SetDelay(std::chrono::milliseconds(0));
    TheTaskService().Clear();
    ScopedWorkDir dir;
    CountStore store(dir.path() + "/counts.sqlite", [](const std::string&) {});
    StoreKeptCounts kept(store, SourceIdentity{"queued", json.queue->post, json.countPointer}, 0);
    store.Usable();
    state.ResumeTiming();
    QueuedRunOptions options;
    options.wait = false;
    const RunOutcome outcome = LookUpQueued(names, lookup, *kept.Pending(), &kept, view, options);
    if (outcome.waitingAtService != kQueuedNames) state.SkipWithError("not every name was posted");
  }
}

// The same 100 posts, made beforehand by the source, sent one after
// another.
void PostPlainCurl(benchmark::State& state) {
  const JsonSourceSettings json = QueueSettingsOnStandIn();
  const QueuedCountSource source(json, *json.queue, kBenchKey, kGoogleEngine);
  const std::vector<std::string> names = QueuedNames();
  std::vector<HttpRequest> requests;
  for (std::size_t from = 0; from < names.size(); from += 100) {
    std::vector<TaskToPost> batch;
    for (std::size_t i = from; i < from + 100; ++i) batch.push_back({names[i], NewTaskTag()});
    requests.push_back(source.PostRequest(batch));
  }
  TheTaskService().SetDelay(std::chrono::milliseconds(0));
  TheTaskService().Clear();
  PlainCurlLoop(state, requests);
  TheTaskService().Clear();
}

// ---- kept counts ----------------------------------------------------------

// JsonBatch with the store on: each name is looked for in the store first
// (a fresh one each time, so none is found) and each answer kept.
void JsonBatchWithStore(benchmark::State& state, int delayMs) {
  StandInJsonService& service = TheJsonService();
  service.SetDelay(std::chrono::milliseconds(delayMs));
  service.RequireKey(kBenchKey, StandInJsonService::KeyIn::kQuery, "api_key");
  std::vector<std::string> names;
  for (int i = 0; i < kBatchNames; ++i)
    names.push_back("name" + std::to_string(i) + ".com");
  SystemWebOperations web;
  const JsonSourceSettings settings = JsonSettings();
  const JsonCountSource source(settings, kBenchKey, kGoogleEngine, 1);
  const ResultCountLookup lookup(source, web);
  const SourceIdentity identity{"json", settings.address, settings.countPointer};
  ScopedWorkDir dir;
  QuietEvents view;
  int round = 0;
  for (auto _ : state) {
    CountStore store(dir.path() + "/" + std::to_string(++round) + "/counts.sqlite",
                     [&state](const std::string& m) { state.SkipWithError(m.c_str()); });
    StoreKeptCounts kept(store, identity, 7);
    PlannedRun planned(&kept, names);
    if (LookUpNames(names, lookup, &planned, view).tally.failed != 0)
      state.SkipWithError("a name got no count");
  }
}

constexpr int kKeptNames = 10000;

// A store at `path` holding a count for each of the first `names` names
// from `source`, written in one transaction (a run would commit each).
void FillStore(const std::string& path, const SourceIdentity& source, int names) {
  CountStore store(path, {});
  StoredAnswer first;
  first.name = "name0.com";
  first.source = source;
  first.askedAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  first.count = "1";
  store.Keep(first);  // makes the store and its source
  SQLite::Database db(path, SQLite::OPEN_READWRITE);
  SQLite::Transaction filling(db);
  SQLite::Statement insert(
      db,
      "INSERT INTO answers(name, source, asked_at, count, words, tries) "
      "VALUES(?1, 1, ?2, ?3, '', 1)");
  for (int i = 1; i < names; ++i) {
    const std::string name = "name" + std::to_string(i) + ".com";
    insert.reset();
    insert.bind(1, static_cast<const void*>(name.data()), static_cast<int>(name.size()));
    insert.bind(2, static_cast<std::int64_t>(first.askedAt.time_since_epoch().count() -
                                             i % 3600));
    insert.bind(3, std::to_string(i * 7 % 5000000));
    insert.exec();
  }
  filling.commit();
}

// A window run whose 10,000 names all have kept counts: from the pasted
// names to the filled list, through the store.
void KeptRunThroughWindow(benchmark::State& state) {
  ScopedWorkDir dir;
  const std::string engine = "http://127.0.0.1:9";  // never asked
  FillStore(dir.path() + "/counts.sqlite", {"page", engine, ""}, kKeptNames);
  SystemWebOperations web;
  Form1 form(SourceSetup{engine}, web);
  form.KeepCountsAt(dir.path() + "/counts.sqlite");
  form.show();
  const QString names = QString::fromStdString(Names(kKeptNames));
  const QAbstractItemModel* list = form.findChild<QListView*>("List2")->model();
  for (auto _ : state) {
    state.PauseTiming();
    form.Command2_Click();
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText(names);
    state.ResumeTiming();
    form.Command1_Click();
    if (list->rowCount() != kKeptNames) state.SkipWithError("not every name was listed");
  }
}

// The baseline: a plain SQLite query for each of the same names in the same
// file, then the same list filled with the same lines.
void KeptRunBaseline(benchmark::State& state) {
  ScopedWorkDir dir;
  FillStore(dir.path() + "/counts.sqlite", {"page", "http://127.0.0.1:9", ""}, kKeptNames);
  SQLite::Database db(dir.path() + "/counts.sqlite");
  SQLite::Statement query(
      db,
      "SELECT count, asked_at FROM answers WHERE name = ?1 AND source = 1 "
      "ORDER BY asked_at DESC LIMIT 1");
  ResultList list;
  list.view.show();
  for (auto _ : state) {
    state.PauseTiming();
    list.lines.Clear();
    state.ResumeTiming();
    for (int i = 0; i < kKeptNames; ++i) {
      LookupResult result;
      result.name = "name" + std::to_string(i) + ".com";
      query.reset();
      query.bind(1, static_cast<const void*>(result.name.data()),
                 static_cast<int>(result.name.size()));
      if (!query.executeStep()) {
        state.SkipWithError("a name is missing");
        break;
      }
      result.countText = query.getColumn(0).getString();
      result.count = std::stoull(result.countText);
      result.askedAt =
          std::chrono::sys_seconds(std::chrono::seconds(query.getColumn(1).getInt64()));
      result.kept = true;
      list.lines.Add(result);
    }
    list.lines.Flush();
  }
}

// The look-ups of a 1,000-name run in a store of 1,000,000 answers: half
// the names are there.
std::string& BigStorePath() {
  static std::string path;
  return path;
}

void LookUpsInABigStore(benchmark::State& state) {
  const SourceIdentity source{"page", "http://127.0.0.1:9", ""};
  // Filled by the first repetition, before its timing starts: a run of the
  // other benchmarks alone, or a profile of one, does not wait for it.
  [[maybe_unused]] static const bool filled =
      (FillStore(BigStorePath(), source, 1000000), true);
  CountStore store(BigStorePath(), {});
  StoreKeptCounts kept(store, source, 7);
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i)
    names.push_back("name" + std::to_string(i % 2 ? i * 997 : 2000000 + i) + ".com");
  store.Usable();  // opened beforehand, as by the run's first look-up
  for (auto _ : state) {
    PlannedRun planned(&kept, names);
    if (planned.plan().kept != 500) state.SkipWithError("wrong number kept");
  }
}

// ---- a team's server ---------------------------------------------------------

// A PostgreSQL server of the bench's own on loopback, started when a row
// first needs it and stopped at exit; none, with why, when PostgreSQL 15 is
// not installed or does not start.
struct BenchPostgres {
  std::unique_ptr<TestPostgres> server;
  std::string problem;
};

BenchPostgres StartPostgres() {
  BenchPostgres pg;
  if (!TestPostgres::Available()) {
    pg.problem = "PostgreSQL 15 is not installed";
    return pg;
  }
  try {
    pg.server = std::make_unique<TestPostgres>();
  } catch (const std::exception& e) {
    pg.problem = e.what();
  }
  return pg;
}

// Each row has a server of its own, so that the million answers of one do
// not weigh on the other's writes.
BenchPostgres& BigServer() {
  static BenchPostgres pg = StartPostgres();
  return pg;
}
BenchPostgres& TeamServer() {
  static BenchPostgres pg = StartPostgres();
  return pg;
}

std::chrono::sys_seconds Now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// The server's tables as the store makes them, holding one answer from
// `source` for each of name0.com to name{names - 1}.com: the first kept
// through the store, which makes the tables and the source, and the rest
// in one statement on the server.
void FillServer(const TestPostgres& pg, const SourceIdentity& source, int names) {
  ServerStore server(pg.UrlWithPassword(), {});
  StoredAnswer first;
  first.name = "name0.com";
  first.source = source;
  first.askedAt = Now();
  first.count = "1";
  first.shareId = NewShareId();
  first.askedBy = "bench";
  if (!server.Keep(first)) throw std::runtime_error("not kept: " + server.problem());
  const std::string at = std::to_string(first.askedAt.time_since_epoch().count());
  pg.Query(
      "INSERT INTO brevantor_answers(id, name, source, asked_at, count, words, tries, "
      "asked_by) SELECT 'fill' || i, convert_to('name' || i || '.com', 'UTF8'), "
      "(SELECT id FROM brevantor_sources), " +
      at +
      " - i % 3600, convert_to((i * 7 % 5000000)::text, 'UTF8'), '', 1, 'bench' "
      "FROM generate_series(1, " +
      std::to_string(names - 1) + ") AS i");
  pg.Query("VACUUM ANALYZE brevantor_answers");
}

// The look-ups of a 1,000-name run on a team's server holding 1,000,000
// answers, in the one round trip a run makes: half the names are there.
void LookUpsOnABigServer(benchmark::State& state) {
  BenchPostgres& pg = BigServer();
  if (!pg.server) {
    state.SkipWithError(pg.problem.c_str());
    return;
  }
  const SourceIdentity source{"page", "http://127.0.0.1:9", ""};
  // Filled by the first repetition, before its timing starts.
  static const std::string filled = [&] {
    try {
      FillServer(*pg.server, source, 1000000);
      return std::string();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  }();
  if (!filled.empty()) {
    state.SkipWithError(filled.c_str());
    return;
  }
  ServerStore server(pg.server->UrlWithPassword(), {});
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i)
    names.push_back("name" + std::to_string(i % 2 ? i * 997 : 2000000 + i) + ".com");
  const std::vector<std::string_view> asked(names.begin(), names.end());
  const auto notBefore = Now() - std::chrono::days(7);
  server.Usable();  // connected beforehand, as by the run's first look-up
  for (auto _ : state) {
    int found = 0;
    if (!server.LatestCounts(asked, source, notBefore,
                             [&found](std::size_t, StoredAnswer&&) { ++found; }))
      state.SkipWithError(server.problem().c_str());
    if (found != 500) state.SkipWithError("wrong number found");
  }
}

// JsonBatchWithStore with the team's server set too: each name is looked
// for on the server as well, and each answer kept there too. The server's
// answers are cleared before each round, untimed, so that none is found.
void JsonBatchWithServerStore(benchmark::State& state, int delayMs) {
  BenchPostgres& pg = TeamServer();
  if (!pg.server) {
    state.SkipWithError(pg.problem.c_str());
    return;
  }
  StandInJsonService& service = TheJsonService();
  service.SetDelay(std::chrono::milliseconds(delayMs));
  service.RequireKey(kBenchKey, StandInJsonService::KeyIn::kQuery, "api_key");
  const std::vector<std::string> names = BatchNames();
  SystemWebOperations web;
  const JsonSourceSettings settings = JsonSettings();
  const JsonCountSource source(settings, kBenchKey, kGoogleEngine, 1);
  const ResultCountLookup lookup(source, web);
  const SourceIdentity identity{"json", settings.address, settings.countPointer};
  ScopedWorkDir dir;
  QuietEvents view;
  const auto tell = [&state](const std::string& m) { state.SkipWithError(m.c_str()); };
  // One server a sitting, as the window keeps it from run to run.
  ServerStore server(pg.server->UrlWithPassword(), tell);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Emptied whole, so that no dead rows are left for the server to
    // vacuum while the next round is timed.
    if (server.Usable()) pg.server->Query("TRUNCATE brevantor_answers");
    state.ResumeTiming();
    CountStore store(dir.path() + "/" + std::to_string(++round) + "/counts.sqlite", tell);
    StoreKeptCounts kept(store, identity, 7);
    kept.ShareWith(server, "bench");
    PlannedRun planned(&kept, names);
    if (LookUpNames(names, lookup, &planned, view).tally.failed != 0)
      state.SkipWithError("a name got no count");
  }
  if (pg.server->Query("SELECT count(*) FROM brevantor_answers") !=
      std::to_string(kBatchNames))
    state.SkipWithError("the server does not hold every answer");
}

// ---- paste to names -------------------------------------------------------

// The pasted text into a run's names list, as the window reads it: the
// baseline starts from text in memory too.
void PasteToNames(benchmark::State& state) {
  ScopedWorkDir dir;
  const std::string text = Listing(100000);
  NameList names;
  std::string err;
  FileService files;
  // Once untimed, as the baseline, so that neither side is timed on its very
  // first, fresh pages. What earlier benchmarks left of the heap still moves
  // both, the baseline most: read this row over more than one run.
  ReadNames(text, files, names, &err);
  for (auto _ : state) {
    state.PauseTiming();
    names.Clear();
    state.ResumeTiming();
    if (!ReadNames(text, files, names, &err)) state.SkipWithError(err.c_str());
  }
  if (names.size() != 100000) state.SkipWithError("wrong number of names");
}

void PasteToNamesBaseline(benchmark::State& state) {
  const std::string text = Listing(100000);
  const auto clean = [&text] {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t p = line.find(". ");
      if (p != std::string::npos) line.erase(0, p + 2);
      p = line.find("- ");
      if (p != std::string::npos) line.erase(0, p + 2);
      p = line.find(' ');
      if (p != std::string::npos) line.erase(p);
      names.push_back(line);
    }
    benchmark::DoNotOptimize(names.data());
  };
  clean();  // once untimed, as the window's
  for (auto _ : state) clean();
}

// ---- reading a page ---------------------------------------------------------

void ReadPage(benchmark::State& state) {
  ScopedWorkDir dir;
  WriteWholeFile("google.html",
                 StandInEngine::ResultPage("example.com", "2,340,000", 1 << 20));
  std::string page, count;
  FileService files;
  for (auto _ : state) {
    ReadFileItems(files, "google.html", page);
    if (!ExtractResultCount(page, &count) || count != "2340000")
      state.SkipWithError("no count");
  }
}

void ReadPageBaseline(benchmark::State& state) {
  ScopedWorkDir dir;
  WriteWholeFile("google.html",
                 StandInEngine::ResultPage("example.com", "2,340,000", 1 << 20));
  for (auto _ : state) {
    // The quickest plain way: one read of the file's size into a string.
    FILE* f = std::fopen("google.html", "rb");
    struct stat st;
    fstat(fileno(f), &st);
    std::string page(static_cast<std::size_t>(st.st_size), '\0');
    if (std::fread(page.data(), 1, page.size(), f) != page.size())
      state.SkipWithError("short");
    std::fclose(f);
    benchmark::DoNotOptimize(page.data());
  }
}

// ---- sorted results ---------------------------------------------------------

std::vector<LookupResult> ShuffledResults(int n) {
  std::vector<LookupResult> results;
  std::mt19937 random(7);
  for (int i = 0; i < n; ++i) {
    const unsigned count = random() % 5000000;
    LookupResult result;
    result.name = "name" + std::to_string(i) + ".com";
    if (i % 50 == 0) {
      result.countText = kFailedCount;
      result.failure = AnswerFailure(DescribePageProblem(PageProblem::kNoCount), 1);
    } else {
      result.countText = std::to_string(count);
      result.count = count;
    }
    results.push_back(std::move(result));
  }
  return results;
}

template <bool kOurs>
void SortedResults(benchmark::State& state) {
  const std::vector<LookupResult> results = ShuffledResults(100000);
  std::vector<std::string> lines;
  for (const LookupResult& r : results) lines.push_back(ResultLine(r));
  if constexpr (kOurs) {
    ResultList list;
    for (auto _ : state) {
      state.PauseTiming();
      list.lines.Clear();
      state.ResumeTiming();
      for (const LookupResult& result : results) list.lines.Add(result);
      list.lines.Flush();
    }
  } else {
    QListWidget list;
    list.setSortingEnabled(true);
    list.setUniformItemSizes(true);
    for (auto _ : state) {
      state.PauseTiming();
      list.clear();
      state.ResumeTiming();
      for (const std::string& line : lines) list.addItem(QString::fromStdString(line));
    }
  }
}

// The first paint of a long result list, against that of a short one.
template <int kLines>
void FirstRepaint(benchmark::State& state) {
  const std::vector<LookupResult> results = ShuffledResults(kLines);
  for (auto _ : state) {
    state.PauseTiming();
    auto* list = new ResultList;
    list->view.resize(305, 147);
    for (const LookupResult& result : results) list->lines.Add(result);
    list->lines.Flush();
    list->view.show();
    state.ResumeTiming();
    QPixmap shot = list->view.grab();
    benchmark::DoNotOptimize(shot.cacheKey());
    state.PauseTiming();
    delete list;
    state.ResumeTiming();
  }
}

// ---- table ------------------------------------------------------------------

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of repeated runs; a measure too long to repeat is run once,
    // and its one run counts.
    for (const Run& run : runs)
      if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
          (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
        seconds[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// The number a command prints, or -1 when it prints none.
double NumberFrom(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  double value = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &value) != 1) value = -1;
    pclose(p);
  }
  return value;
}

// Seconds from just before exec of `program` until it reports its window
// shown, median of `runs`.
double StartupSeconds(const std::string& program, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::string command =
        "'" + program + "' " + std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec);
    FILE* p = popen(("exec " + command + " 2>/dev/null").c_str(), "r");
    long long ns = -1;
    if (p) {
      if (std::fscanf(p, "%lld", &ns) != 1) ns = -1;
      pclose(p);
    }
    if (ns > 0) times.push_back(ns / 1e9);
  }
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

struct Row {
  std::string name, ours, baseline, figure, target;
  bool met;
  bool informative = false;  // a figure to read, with no target of its own
};

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const HttpClientSetup http;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);

  // Each measure: a fixed number of iterations, repeated; the median counts.
  const auto measure = [](const char* name, auto fn, int iterations, int repetitions) {
    benchmark::RegisterBenchmark(name, fn)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->UseRealTime()
        ->ReportAggregatesOnly(true);
  };
  const int reps = 5;
  measure(
      "batch_window", [](benchmark::State& s) { BatchThroughWindow(s, 0); }, 1, reps);
  measure(
      "batch_curl", [](benchmark::State& s) { BatchPlainCurl(s, 0); }, 1, reps);
  measure(
      "batch_window_delay", [](benchmark::State& s) { BatchThroughWindow(s, 20); }, 1, 3);
  measure(
      "batch_curl_delay", [](benchmark::State& s) { BatchPlainCurl(s, 20); }, 1, 3);
  measure(
      "json_batch_delay", [](benchmark::State& s) { JsonBatch(s, 20, 1); }, 1, 3);
  measure(
      "json_curl_delay", [](benchmark::State& s) { JsonPlainCurl(s, 20); }, 1, 3);
  measure(
      "json_store_delay", [](benchmark::State& s) { JsonBatchWithStore(s, 20); }, 1, 3);
  measure(
      "json_server_delay", [](benchmark::State& s) { JsonBatchWithServerStore(s, 20); },
      1, 3);
  measure(
      "json_parallel1", [](benchmark::State& s) { JsonBatch(s, 100, 1); }, 1, 1);
  measure(
      "json_parallel8", [](benchmark::State& s) { JsonBatch(s, 100, 8); }, 1, 3);
  measure("kept_run", KeptRunThroughWindow, 1, reps);
  measure("kept_baseline", KeptRunBaseline, 1, reps);
  // The folder of a store of a million answers, made when first needed.
  ScopedWorkDir bigStore;
  BigStorePath() = bigStore.path() + "/counts.sqlite";
  measure("store_lookups", LookUpsInABigStore, 5, reps);
  measure("server_lookups", LookUpsOnABigServer, 5, reps);
  measure(
      "json_post_delay", [](benchmark::State& s) { JsonPostBatch(s, 20); }, 1, 3);
  measure(
      "json_post_curl_delay", [](benchmark::State& s) { JsonPostPlainCurl(s, 20); }, 1,
      3);
  measure(
      "json_parallel64", [](benchmark::State& s) { JsonBatch(s, 1000, 64); }, 1, 1);
  measure("queue_post", PostQueued, 1, reps);
  measure("queue_post_curl", PostPlainCurl, 1, reps);
  measure("queue_collect", CollectQueued, 1, 1);
  measure("queue_collect_curl", CollectPlainCurl, 1, 1);
  measure("paste", PasteToNames, 3, reps);
  measure("paste_baseline", PasteToNamesBaseline, 3, reps);
  measure("page", ReadPage, 20, reps);
  measure("page_baseline", ReadPageBaseline, 20, reps);
  measure("sorted", SortedResults<true>, 1, reps);
  measure("sorted_baseline", SortedResults<false>, 1, reps);
  measure("repaint", FirstRepaint<100000>, 1, reps);
  measure("repaint_baseline", FirstRepaint<100>, 1, reps);

  benchmark::Initialize(&argc, argv);
  Collect collect;
  benchmark::RunSpecifiedBenchmarks(&collect);
  std::map<std::string, double>& s = collect.seconds;

  const std::string dir =
      std::string(argv[0]).substr(0, std::string(argv[0]).rfind('/') + 1);
  // The window's memory is measured in a probe that links what the program
  // links, against an engine here.
  StandInEngine memoryEngine;
  const auto peakKb = [&](const std::string& mode, int names) {
    return NumberFrom("'" + dir + "memory_probe' " + mode + " " + std::to_string(names) +
                      " '" + memoryEngine.Address() + "'");
  };
  const double idleKb = peakKb("idle", 0);
  const double runKb = peakKb("run", 10000);
  const double oneNameKb = peakKb("run", 1);
  double startOurs = 0, startBase = 0;
  for (int round = 0; round < 3; ++round) {  // alternate, against drift
    startOurs += StartupSeconds(dir + "startup_form1", 5);
    startBase += StartupSeconds(dir + "startup_minimal", 5);
  }

  std::vector<Row> rows;
  const auto has = [&](const char* a, const char* b) { return s.count(a) && s.count(b); };
  if (has("batch_window", "batch_curl")) {
    const double perLookupUs = (s["batch_window"] - s["batch_curl"]) / kBatchNames * 1e6;
    rows.push_back({"batch overhead, 1000 names, no delay (per lookup)",
                    Fmt("%.3f s", s["batch_window"]), Fmt("%.3f s", s["batch_curl"]),
                    Fmt("%.0f us", perLookupUs), "<= 300 us", perLookupUs <= 300});
  }
  if (has("batch_window_delay", "batch_curl_delay")) {
    const double r = s["batch_window_delay"] / s["batch_curl_delay"];
    rows.push_back({"batch, 1000 names, 20 ms server delay (wall)",
                    Fmt("%.2f s", s["batch_window_delay"]),
                    Fmt("%.2f s", s["batch_curl_delay"]), Fmt("%.3fx", r), "<= 1.02x",
                    r <= 1.02});
  }
  if (has("json_batch_delay", "json_curl_delay")) {
    const double r = s["json_batch_delay"] / s["json_curl_delay"];
    rows.push_back({"JSON source, 1000 names, 20 ms service delay (wall)",
                    Fmt("%.2f s", s["json_batch_delay"]),
                    Fmt("%.2f s", s["json_curl_delay"]), Fmt("%.3fx", r), "<= 1.02x",
                    r <= 1.02});
  }
  if (has("json_store_delay", "json_curl_delay")) {
    const double r = s["json_store_delay"] / s["json_curl_delay"];
    rows.push_back({"JSON source with the store on, 1000 names, 20 ms delay (wall)",
                    Fmt("%.2f s", s["json_store_delay"]),
                    Fmt("%.2f s", s["json_curl_delay"]), Fmt("%.3fx", r), "<= 1.02x",
                    r <= 1.02});
  }
  if (has("json_server_delay", "json_curl_delay")) {
    const double r = s["json_server_delay"] / s["json_curl_delay"];
    rows.push_back({"JSON source with the server store on, 1000 names, 20 ms delay (wall)",
                    Fmt("%.2f s", s["json_server_delay"]),
                    Fmt("%.2f s", s["json_curl_delay"]), Fmt("%.3fx", r), "<= 1.02x",
                    r <= 1.02});
  }
  if (has("queue_collect", "queue_collect_curl")) {
    const double r = s["queue_collect"] / s["queue_collect_curl"];
    rows.push_back({"queued source, collecting 10,000 ready answers, 20 ms answers (wall)",
                    Fmt("%.2f s", s["queue_collect"]), Fmt("%.2f s", s["queue_collect_curl"]),
                    Fmt("%.3fx", r), "<= 1.05x", r <= 1.05});
  }
  if (has("queue_post", "queue_post_curl")) {
    const double own = (s["queue_post"] - s["queue_post_curl"]) * 1000;
    rows.push_back({"queued source, posting 10,000 names in 100 batches (own time)",
                    Fmt("%.0f ms", s["queue_post"] * 1000),
                    Fmt("%.0f ms", s["queue_post_curl"] * 1000), Fmt("%.0f ms", own),
                    "<= 150 ms", own <= 150});
  }
  if (has("json_post_delay", "json_post_curl_delay")) {
    const double r = s["json_post_delay"] / s["json_post_curl_delay"];
    rows.push_back(
        {"JSON source, POST with basic sign-in, 1000 names, 20 ms delay (wall)",
         Fmt("%.2f s", s["json_post_delay"]), Fmt("%.2f s", s["json_post_curl_delay"]),
         Fmt("%.3fx", r), "<= 1.02x", r <= 1.02});
  }
  // Against the ideal: 1000 answers of `answerS` each, `parallel` at a time.
  for (const auto& [name, key, parallel, answerS, target] :
       {std::tuple{"JSON source, 1000 names, 100 ms answers, 1 in flight (vs ideal)",
                   "json_parallel1", 1, 0.1, 1.05},
        std::tuple{"JSON source, 1000 names, 100 ms answers, 8 in flight (vs ideal)",
                   "json_parallel8", 8, 0.1, 1.05},
        std::tuple{"JSON source, 1000 names, 1 s answers, 64 in flight (vs ideal)",
                   "json_parallel64", 64, 1.0, 1.05}}) {
    if (!s.count(key)) continue;
    const double ideal = kBatchNames * answerS / parallel;
    const double r = s[key] / ideal;
    rows.push_back({name, Fmt("%.2f s", s[key]), Fmt("%.2f s", ideal), Fmt("%.3fx", r),
                    Fmt("<= %.2fx", target), r <= target});
  }
  const auto ratioRow = [&](const char* name, const char* ours, const char* base,
                            double target, const char* unitFmt, double scale) {
    if (!has(ours, base)) return;
    const double r = s[ours] / s[base];
    rows.push_back({name, Fmt(unitFmt, s[ours] * scale), Fmt(unitFmt, s[base] * scale),
                    Fmt("%.2fx", r), Fmt("<= %.1fx", target), r <= target});
  };
  ratioRow("10,000 kept names into the list (vs plain SQLite + fill)", "kept_run",
           "kept_baseline", 1.5, "%.0f ms", 1e3);
  if (s.count("store_lookups")) {
    const double ms = s["store_lookups"] * 1e3;
    rows.push_back({"look-ups of 1,000 names in a store of 1,000,000 answers",
                    Fmt("%.1f ms", ms), "-", Fmt("%.1f ms", ms), "<= 50 ms", ms <= 50});
  }
  if (s.count("server_lookups")) {
    const double ms = s["server_lookups"] * 1e3;
    rows.push_back({"look-ups of 1,000 names in a server store of 1,000,000 answers",
                    Fmt("%.1f ms", ms), "-", Fmt("%.1f ms", ms), "<= 100 ms", ms <= 100});
  }
  ratioRow("paste to names, 100,000 lines", "paste", "paste_baseline", 2.0, "%.1f ms",
           1e3);
  ratioRow("reading a 1 MB page", "page", "page_baseline", 3.0, "%.2f ms", 1e3);
  ratioRow("100,000 result lines into the list", "sorted", "sorted_baseline", 1.5,
           "%.0f ms", 1e3);
  if (has("repaint", "repaint_baseline")) {
    const double ms = s["repaint"] * 1e3;
    rows.push_back({"first repaint of 100,000 lines (vs 100 lines)", Fmt("%.1f ms", ms),
                    Fmt("%.1f ms", s["repaint_baseline"] * 1e3),
                    Fmt("%.2fx", s["repaint"] / s["repaint_baseline"]), "< 50 ms",
                    ms < 50});
  }
  const double extraMb = (runKb - idleKb) / 1024.0;
  rows.push_back({"peak memory of a 10,000-name run over the idle window",
                  Fmt("%.1f MB", runKb / 1024.0), Fmt("%.1f MB", idleKb / 1024.0),
                  Fmt("+%.1f MB", extraMb), "<= 12 MB",
                  idleKb > 0 && runKb > 0 && extraMb <= 12});
  // The same run over a run of one name: what the lines weigh, without what
  // any first run loads (the HTTP library, which a start leaves unloaded,
  // about 7.7 MB of the figure above).
  const double linesMb = (runKb - oneNameKb) / 1024.0;
  rows.push_back({"  of which the lines: over a one-name run",
                  Fmt("%.1f MB", runKb / 1024.0), Fmt("%.1f MB", oneNameKb / 1024.0),
                  Fmt("+%.1f MB", linesMb), "<= 3 MB",
                  oneNameKb > 0 && runKb > 0 && linesMb <= 3});
  // A one-name run over the idle window: what any first question costs, most
  // of it libcurl and the libraries behind it, loaded and set up.
  const double firstMb = (oneNameKb - idleKb) / 1024.0;
  rows.push_back({"  of which a first question: one-name run over the idle window",
                  Fmt("%.1f MB", oneNameKb / 1024.0), Fmt("%.1f MB", idleKb / 1024.0),
                  Fmt("+%.1f MB", firstMb), "-", true, true});
  const double startRatio = startOurs / startBase;
  rows.push_back({"start-up to the window shown (vs minimal Qt program)",
                  Fmt("%.1f ms", startOurs / 3 * 1e3),
                  Fmt("%.1f ms", startBase / 3 * 1e3), Fmt("%.2fx", startRatio),
                  "<= 1.2x", startRatio <= 1.2});

  std::printf("\n| measure | ours | baseline | figure | target | met |\n");
  std::printf("| --- | --- | --- | --- | --- | --- |\n");
  for (const Row& r : rows)
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.name.c_str(), r.ours.c_str(),
                r.baseline.c_str(), r.figure.c_str(), r.target.c_str(),
                r.informative ? "-" : r.met ? "yes" : "NO");
  return 0;
}
