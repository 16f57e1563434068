#include "tests/engine_faults.h"

#include "tests/test_util.h"

std::vector<EngineFault> EngineFaults(int enginePort) {
  using Kind = EngineAnswer::Kind;
  const std::string other = "http://localhost:" + std::to_string(enginePort);
  return {
      {"s500", {Kind::kRaw, "", 500, "error"}, "HTTP 500"},
      {"s404", {Kind::kRaw, "", 404, "gone"}, "HTTP 404"},
      {"s503", {Kind::kRaw, "", 503, "unavailable"}, "HTTP 503", true, true},
      {"s429", {Kind::kRaw, "", 429, "slow down"}, "HTTP 429", true, true},
      {"sorry", {Kind::kRedirect, "", 302, "", "/sorry/index"}, "HTTP 429", true, true},
      {"unusual",
       {Kind::kRaw, "", 200,
        "<html><body>Our systems have detected unusual traffic from your computer "
        "network.</body></html>"},
       "unusual traffic from this network",
       false},
      {"javascript",
       {Kind::kRaw, "", 200,
        "<html><noscript>Please turn on JavaScript</noscript></html>"},
       "asked for JavaScript",
       false},
      {"consent",
       {Kind::kRedirect, "", 302, "", other + "/consent"},
       "asked to accept its cookies",
       false},
      {"refused",
       {Kind::kRedirect, "", 302, "",
        "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"},
       "refused"},
      {"silent", {Kind::kStall}, "no answer within 1 s"},
      {"drip", {Kind::kDrip}, "stalled"},
      {"huge", {Kind::kHuge}, "larger than"},
      {"loop", {Kind::kRedirect, "", 302, "", "/loop"}, "too many redirects"},
      {"junk", {Kind::kJunk}, "no result count", false},
      {"nolessthan",
       {Kind::kRaw, "", 200, "Results 1 - 10 of about 2,340,000"},
       "no result count",
       false},
      {"noresults",
       {Kind::kRaw, "", 200, "<html>JavaScript</html>"},
       "no result count",
       false},
      {"empty", {Kind::kRaw, "", 200, ""}, "empty page", false},
  };
}
