#pragma once

#include <string>
#include <vector>

#include "tests/stand_in_engine.h"

// Every way we know of in which an engine answers a search badly, with the
// words its failed line must hold. One table, for the tests of the download,
// the lookup and the window alike.
struct EngineFault {
  std::string name;  // the name whose search is answered so
  EngineAnswer answer;
  std::string why;  // part of the reason the user reads
  // True when the download itself fails; false when it ends well and only
  // the page tells that there is no count.
  bool downloadFails = true;
  // True when the fault is a refusal the lookup asks again after (429, 503).
  bool retried = false;
};

// The faults, for a stand-in engine listening on `enginePort`.
std::vector<EngineFault> EngineFaults(int enginePort);
