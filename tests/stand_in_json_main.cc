// Runs the stand-in JSON service as a program, for tests that drive the real
// binary from outside:
//   stand_in_json PORT_FILE REQUEST_LOG [--host HOST] [--targets TARGET_LOG]
//                 [--key KEY [--basic LOGIN]] [--delay MS]
//                 [--account LEFT[/PER_HOUR]|status:CODE] [--account-log ACCOUNT_LOG]
//                 [NAME=ANSWERS...]
// It listens on 127.0.0.1 (or HOST, another loopback address) at a free
// port, which it writes to PORT_FILE once it answers, and appends each
// searched name to REQUEST_LOG as the request arrives, and with --targets
// the request's path and query, keys and all, to TARGET_LOG. With --key a
// request needs api_key=KEY in its query, or with --basic a basic sign-in
// as LOGIN with the password KEY. With --account its account
// (/account.json) answers that LEFT searches are left and sets no hourly
// cap (or PER_HOUR searches an hour), or answers with CODE; with --account-log each account request
// appends a line "account" to ACCOUNT_LOG. ANSWERS is
// one answer, or several separated by "," given in turn (the last one stays):
//   1234             a count
//   error:MESSAGE    {"error": MESSAGE} with status 200
//   status:CODE[:S]  CODE with an error body, and Retry-After: S when given
//   slow:MS:COUNT    a count after MS milliseconds
//   stall            accepts the request and never answers
// Names it was told nothing about get StandInEngine::DefaultCount.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/stand_in_json_service.h"

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

bool ParseAnswer(const std::string& text, JsonAnswer* answer) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.empty()) return false;
  if (text.starts_with("error:")) {
    *answer = JsonAnswer::Error(text.substr(6));
  } else if (parts[0] == "status" && (parts.size() == 2 || parts.size() == 3)) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (parts.size() == 3) headers.emplace_back("Retry-After", parts[2]);
    *answer = JsonAnswer::Status(std::atoi(parts[1].c_str()), std::move(headers));
  } else if (parts[0] == "slow" && parts.size() == 3) {
    *answer = JsonAnswer::Count(std::atoll(parts[2].c_str()));
    answer->delay = std::chrono::milliseconds(std::atol(parts[1].c_str()));
  } else if (text == "stall") {
    *answer = JsonAnswer::Stall();
  } else if (parts.size() == 1 && !text.empty() &&
             text.find_first_not_of("0123456789") == std::string::npos) {
    *answer = JsonAnswer::Count(std::atoll(text.c_str()));
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s PORT_FILE REQUEST_LOG [--host HOST] [--targets TARGET_LOG] "
                 "[--key KEY [--basic LOGIN]] [--delay MS] [--account LEFT[/PER_HOUR]|status:CODE] "
                 "[--account-log ACCOUNT_LOG] [NAME=ANSWERS...]\n",
                 argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::string host = "127.0.0.1";
  std::string targetLog, accountLog;
  for (int i = 3; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--host") host = argv[i + 1];
    if (std::string(argv[i]) == "--targets") targetLog = argv[i + 1];
    if (std::string(argv[i]) == "--account-log") accountLog = argv[i + 1];
  }
  StandInJsonService service(host);
  std::string key, login;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--host" || arg == "--targets" || arg == "--account-log") &&
        i + 1 < argc) {
      ++i;  // read above
      continue;
    }
    if (arg == "--account" && i + 1 < argc) {
      const std::string value = argv[++i];
      JsonAnswer answer;
      const std::size_t slash = value.find('/');
      if (!value.empty() && value.find_first_not_of("0123456789/") == std::string::npos &&
          slash != 0 && value.find('/', slash + 1) == std::string::npos) {
        const long long perHour =
            slash == std::string::npos ? 0 : std::atoll(value.c_str() + slash + 1);
        service.SetAccount(
            StandInJsonService::AccountBody(std::atoll(value.c_str()), perHour));
      } else if (value.starts_with("status:") && ParseAnswer(value, &answer)) {
        service.SetAccountAnswer(std::move(answer));
      } else {
        std::fprintf(stderr, "%s: cannot read --account '%s'\n", argv[0], value.c_str());
        return 2;
      }
      continue;
    }
    if ((arg == "--key" || arg == "--basic" || arg == "--delay") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--key")
        key = value;
      else if (arg == "--basic")
        login = value;
      else
        service.SetDelay(std::chrono::milliseconds(std::atol(value.c_str())));
      continue;
    }
    const std::size_t equals = arg.find('=');
    std::vector<JsonAnswer> answers;
    if (equals != std::string::npos)
      for (const std::string& one : Split(arg.substr(equals + 1), ',')) {
        JsonAnswer answer;
        if (!ParseAnswer(one, &answer))
          answers.clear();
        else
          answers.push_back(std::move(answer));
        if (answers.empty()) break;
      }
    if (answers.empty()) {
      std::fprintf(stderr, "%s: cannot read '%s'\n", argv[0], arg.c_str());
      return 2;
    }
    service.AnswerInTurn(arg.substr(0, equals), std::move(answers));
  }

  if (!key.empty() && login.empty())
    service.RequireKey(key, StandInJsonService::KeyIn::kQuery, "api_key");
  else if (!key.empty())
    service.RequireKey(key, StandInJsonService::KeyIn::kBasic, login);

  // Each request is in the logs before it is answered: a test that reads
  // them once the program has ended finds every question it asked.
  const std::string requestLog = argv[2];
  service.OnRequest([&](const StandInJsonService::Request& request, bool account) {
    if (account) {
      if (!accountLog.empty()) std::ofstream(accountLog, std::ios::app) << "account\n";
      return;
    }
    std::ofstream(requestLog, std::ios::app) << request.name << "\n";
    if (!targetLog.empty()) std::ofstream(targetLog, std::ios::app) << request.target << "\n";
  });

  // Written whole under another name first: a test polling for it never
  // reads half a number.
  const std::string portFile = argv[1];
  std::ofstream(portFile + ".new") << service.port() << "\n";
  std::rename((portFile + ".new").c_str(), portFile.c_str());

  for (;;) {
    if (sigwaitinfo(&stop, nullptr) > 0) return 0;
  }
}
