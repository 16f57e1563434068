#pragma once

#include "run/name_list.h"
#include "run/run_events.h"
#include "run/run_outcome.h"

class KeptCounts;
class PendingTasks;
class ResultCountLookup;

// What a line says while its task waits at the service.
inline constexpr char kWaitingAtService[] = "waiting at the service (collected when ready)";

// How a queued run goes about it.
struct QueuedRunOptions {
  // False: nothing new is posted; the tasks waiting are collected.
  bool post = true;
  // False: the run ends once its names are posted, and their tasks wait at
  // the service for a later run to collect.
  bool wait = true;
};

// A run over `names` with a queued source (lookup.countSource().Queued()
// must be one). First the tasks of the source still waiting from earlier
// runs that are ready are collected; a name among them is never posted
// again. Then every name without a kept count or a waiting task is written
// to `pending` and posted, at most the queue's postMost a post; then the
// run waits for the tasks, asking the service what is ready at most its
// readyPace a minute, and fetches each finished one. Every answer is kept
// through `pending` before its line is handed to `events`, and the tasks of
// earlier runs are collected alike, whether or not their names are in the
// list. A name pasted twice, or spelt two ways, is posted once.
//
// A stop ends the posting and the waiting: the tasks posted stay in
// `pending`, and their lines say kWaitingAtService. A task the service no
// longer holds gets a line that says so and waits no more. A refused key or
// no money left stops the run at the wall as a live run stops.
RunOutcome LookUpQueued(const NameList& names, const ResultCountLookup& lookup,
                        PendingTasks& pending, KeptCounts* kept, RunEvents& events,
                        QueuedRunOptions options = {});
