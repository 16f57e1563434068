#include "terminal/batch_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "setup/api_key_store.h"
#include "terminal/batch_output.h"
#include "terminal/console_events.h"
#include "terminal/countdown_web.h"
#include "run/wait_text.h"
#include "setup/environment_key.h"
#include "terminal/read_list.h"
#include "setup/source_settings.h"
#include "setup/source_setup.h"
#include "setup/store_settings.h"
#include "store/store_kept_counts.h"
#include "terminal/stop_signals.h"
#include "run/batch_run.h"
#include "run/pending_tasks.h"
#include "run/queued_run.h"
#include "lookup/result_count.h"
#include "lookup/task_queue.h"
#include "textfiles/file_service.h"
#include "textfiles/scratch_folder.h"
#include "web/download.h"
#include "web/web_operations.h"

namespace {

constexpr int kCannotRun = 2;

void Say(std::FILE* err, const std::string& message) {
  std::fprintf(err, "brevantor: %s\n", message.c_str());
  std::fflush(err);
}

// Whether `stream` is a terminal: none in memory is.
bool IsTerminal(std::FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}

// The width of the terminal `stream` writes to, 0 when not known.
int TerminalColumns(std::FILE* stream) {
  winsize size{};
  const int fd = fileno(stream);
  return fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool WriteOut(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
         std::fflush(out) == 0;
}

}  // namespace

int RunBatchCommand(const CommandLine& line, int& argc, char** argv,
                    TerminalStreams streams) {
  const auto Say = [&streams](const std::string& message) { ::Say(streams.err, message); };
  // Read before the scratch folder becomes the working folder, so that a
  // relative FILE means what the user meant. Until the list is read, Ctrl+C
  // ends the program at once: there is nothing yet to report or clean up.
  std::string text, err;
  const bool collect = line.mode == CommandLine::Mode::kCollect;
  // A terminal gives no sign that it is being read: say so, and how to end.
  if (!collect && line.file == "-" && IsTerminal(streams.in))
    std::fputs("Reading names from the terminal; end with Ctrl+D.\n", streams.err);
  if (!collect && !ReadList(line.file, streams.in, &text, &err)) {
    Say(err);
    return kCannotRun;
  }

  StopSignals stopSignals;  // before any thread starts, so all of them inherit the mask
  const HttpClientSetup http;
  // The core application only: it needs no display, and the key store's
  // keyring answers through its event loop.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("brevantor");
  QCoreApplication::setOrganizationName("brevantor");

  ApiKeyStore keys(KeyFromEnvironment(), KeyringPluginAt(DefaultKeyringPlugin()));
  SourceProblem problem;
  const SourceSetup setup{kGoogleEngine, DefaultSettingsFile(), &keys};
  const std::optional<SourceMaker> makeSource = ChosenSource(setup, &problem);
  const std::optional<KeptSetup> keptSetup =
      makeSource ? ReadKeptSetup(setup, &problem.what) : std::nullopt;
  if (!makeSource || !keptSetup) {
    Say(!makeSource && problem.kind == SourceProblem::Kind::kNoKey
            ? "The count source needs a key for " + problem.host +
                  ": set it in BREVANTOR_API_KEY, or keep it in a desktop keyring through the "
                  "window's Count source… (without a keyring, a key set there lasts only "
                  "while the window is open)."
            : problem.what);
    return kCannotRun;
  }
  // Never the current folder: a file of the user's there may share a
  // scratch file's name.
  std::optional<ScratchFolder> scratch = ScratchFolder::Make(&err);
  if (!scratch) {
    Say("cannot make a folder for the scratch files: " + err + ".");
    return kCannotRun;
  }

  NameList names;
  ConsoleEvents events(names, streams.err, IsTerminal(streams.err),
                       TerminalColumns(streams.err));
  events.LimitQuestions(line.maxQuestions);
  events.WaitForTasks(!line.noWait);
  // Counts kept between sittings, unless the settings or the command line
  // turn them off; the store says its own troubles once, and the run goes on.
  // With a team's server, its counts stand in too and each answer is kept
  // there as well; a server that cannot be reached says why once, and the
  // run keeps its answers in the file until a run reaches it.
  std::optional<CountStore> store;
  std::optional<ServerStore> server;
  std::optional<StoreKeptCounts> kept;
  if (keptSetup->store.enabled && !line.noStore) {
    const auto tell = [&events](const std::string& message) { events.Say(message); };
    store.emplace(DefaultStorePath(), tell);
    kept.emplace(*store, keptSetup->source, line.maxAge.value_or(keptSetup->store.keepDays));
    if (!keptSetup->store.server.empty()) {
      // The password the keyring keeps for the server's host, as the window
      // uses it; ~/.pgpass and PGPASSWORD without one.
      server.emplace(keptSetup->store.server, tell, [&keys](const std::string& host) {
        return keys.LoadServerPassword(host).value;
      });
      kept->ShareWith(*server, keptSetup->store.name.empty() ? DefaultAskerLabel()
                                                             : keptSetup->store.name);
    }
  }
  SystemWebOperations systemWeb;
  FileService files;
  const std::unique_ptr<CountSource> source = (*makeSource)(files);
  CountdownWeb web(systemWeb, [&events, host = source->ServiceHost()](int left, WaitCause cause) {
    events.ShowWait(left, WaitText(left, cause, host));
  });
  const ResultCountLookup lookup(*source, systemWeb, web, systemWeb);

  // The flag first: a lookup the stop cuts short must find it set, or its
  // cut-short answer would pass for a failed lookup.
  stopSignals.Listen([&events, &systemWeb] {
    events.RequestStop();
    systemWeb.Stop();
  });
  const std::string host = source->ServiceHost();
  PendingTasks* pending = kept ? kept->Pending() : nullptr;
  if (collect && !source->Queued()) {
    Say("--collect gathers the answers waiting at a queued count source, and the settings "
        "name none.");
    return kCannotRun;
  }
  if (collect && !pending) {
    Say("--collect finds the answers waiting in the store of counts, which is off or cannot "
        "be used.");
    return kCannotRun;
  }
  RunOutcome outcome;
  if (collect) {
    std::vector<std::string> waiting;
    for (PendingTask& task : pending->Waiting()) waiting.push_back(std::move(task.name));
    names.Append(waiting);
    if (names.empty()) {
      events.Say("no answers are waiting at " + host + ".");
      return 0;
    }
    events.Say("collecting " + Thousands(static_cast<long long>(names.size())) + " answer" +
               (names.size() == 1 ? "" : "s") + " waiting at " + host + ".");
    QueuedRunOptions options;
    options.post = false;
    options.wait = !line.noWait;
    outcome = LookUpQueued(names, lookup, *pending, &*kept, events, options);
  } else {
    outcome = RunBatch(std::move(text), names, lookup, files, kept ? &*kept : nullptr, events);
  }
  stopSignals.EndListening();
  events.EndProgress();
  const int stopSignal = stopSignals.received();

  for (const std::string& problem : outcome.fileProblems) events.Say(problem);
  if (outcome.leftOut > 0) events.Say(LeftOutText(outcome.leftOut) + ".");
  if (names.empty() && outcome.end == RunOutcome::End::kFinished) events.Say("no names to look up.");
  // A stop leaves the names it cut short listed with ????: say how many, so
  // that the user knows what another run would ask.
  if (stopSignal != 0) {
    const long long notAsked = std::count_if(
        outcome.lines.begin(), outcome.lines.end(), [](const LookupResult& line) {
          return line.failure.kind == LookupFailure::Kind::kNotLookedUp;
        });
    if (notAsked > 0)
      events.Say(Thousands(notAsked) + (notAsked == 1 ? " name was" : " names were") +
                 " not asked.");
  }
  if (outcome.wall) events.Say(TerminalWallMessage(*outcome.wall));
  if (outcome.waitingAtService > 0)
    events.Say(Thousands(outcome.waitingAtService) +
               (outcome.waitingAtService == 1 ? " answer is" : " answers are") +
               " waiting at " + host + "; " + (pending && pending->Lasting()
                                                   ? "brevantor --collect gathers them."
                                                   : "they are lost with this run: the store "
                                                     "of counts is off."));
  // Nothing was looked up: there are no lines to write.
  if (outcome.end == RunOutcome::End::kNoList || outcome.end == RunOutcome::End::kDeclined)
    return kCannotRun;
  // A name whose answer waits has no line yet: --collect writes it.
  std::vector<LookupResult> lines = std::move(outcome.lines);
  std::erase_if(lines, [](const LookupResult& result) {
    return result.failure.kind == LookupFailure::Kind::kWaiting;
  });
  if (!WriteOut(streams.out, BatchOutput(lines, line.csv))) {
    Say(std::string("cannot write the results: ") + std::strerror(errno));
    return kCannotRun;
  }
  return BatchExitStatus(outcome, stopSignal);
}
