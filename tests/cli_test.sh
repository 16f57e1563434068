#!/usr/bin/env bash
# Runs the shipped program without a window, as a user runs it from a
# terminal or a script: lists from a pipe and from files, CSV, the exit
# statuses, a stop by Ctrl+C or SIGTERM in the middle of a run, and progress
# only on a terminal. It runs in private user, mount and network namespaces
# where www.google.com is the stand-in engine on 127.0.0.1:80 and a keyed
# count source is the stand-in JSON service on loopback: nothing can leave
# the machine. No display, no D-Bus session and no setting or key of the
# user's is seen: HOME and the XDG folders are scratch folders of the test's.
#   cli_test.sh BUILD_DIR
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"

if [ -z "${BREVANTOR_CLI_INSIDE:-}" ]; then
  exec env BREVANTOR_CLI_INSIDE=1 unshare --map-root-user --mount --net "$0" "$@"
fi

# The scratch folder, the background processes and wait_for; fail is this
# script's own, which counts a case instead of ending the run.
source "$(dirname "$0")/display_lib.sh"

passed=0
failed=0
failures=()
fail() { failures+=("$current: $*"); }

ip link set lo up
printf '127.0.0.1 localhost www.google.com\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts

"$build/tests/stand_in_engine" 80 "$work/engine.log" >"$work/engine.out" 2>&1 &
pids+=($!)
"$build/tests/stand_in_json" "$work/json.port" "$work/json.log" --key sekrit \
  alpha.example=42 beta.example=7 gamma.example=1234567 \
  odd.example='error:Something odd' wait.example=status:429:2,99 \
  s1.example=11 s2.example=slow:30000:22 \
  q1.example='error:You have run out of searches.' q2.example='error:You have run out of searches.' \
  q3.example='error:You have run out of searches.' >"$work/json.out" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/json.port" || { echo "the stand-in JSON service did not start"; exit 1; }
wait_for 10 grep -q listening "$work/engine.out" || { echo "the stand-in engine did not start"; exit 1; }
touch "$work/engine.log" "$work/json.log"

# The user's surroundings: a home with files that share the scratch files'
# names, the folder a run starts in; a private runtime folder, where each
# run makes its scratch folder; and two settings folders, one without a
# settings file (the described page is the source) and one that names the
# stand-in JSON service.
home="$work/home"
runtime="$work/runtime"
page_config="$work/config-page"
json_config="$work/config-json"
mkdir -p "$home" "$runtime" "$page_config" "$json_config/brevantor"
chmod 700 "$runtime"
echo "the user's own list" >"$home/domains.dat"
echo "the user's own page" >"$home/google.html"
cat >"$json_config/brevantor/brevantor.conf" <<CONF
[source]
kind=json
address=http://127.0.0.1:$(cat "$work/json.port")/search?q={query}&api_key={key}
count=/search_information/total_results
CONF

# use CONFIG KEY: the surroundings of the next program started, in
# $program: no display, no D-Bus session, no proxy, HOME and the XDG folders
# the test's, the settings in CONFIG and the key KEY (none when empty). The
# kept counts are in $data when a case sets it, else in a new folder for
# each run, so that no run finds what an earlier one kept.
use() {
  program=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS
    -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY
    -u no_proxy -u NO_PROXY -u BREVANTOR_API_KEY ${2:+BREVANTOR_API_KEY=$2}
    HOME="$home" XDG_CONFIG_HOME="$1" XDG_RUNTIME_DIR="$runtime" XDG_CACHE_HOME="$work/cache"
    XDG_DATA_HOME="${data:-$(mktemp -d -p "$work" data.XXXXXX)}")
}

# The CSV on standard output with every asked_at time as T.
csv_times() { sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z/T/g' <<<"$out"; }

# run CONFIG KEY [ARGS...]: the program as the user types it in $home, with
# standard input as given to run. Standard output goes to $out, standard
# error to $err, the exit status to $status.
run() {
  use "$1" "$2"; shift 2
  status=0
  (cd "$home" && exec "${program[@]}" "$build/app/brevantor" "$@") \
    >"$work/out" 2>"$work/err" || status=$?
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

# What every run must leave as it found it: the user's files, and no scratch
# folder.
untouched() {
  [ "$(cat "$home/domains.dat")" = "the user's own list" ] || fail "domains.dat in the start folder changed"
  [ "$(cat "$home/google.html")" = "the user's own page" ] || fail "google.html in the start folder changed"
  [ -z "$(ls -A "$runtime")" ] || fail "left behind: $(ls -A "$runtime")"
}

expect() {  # expect STATUS OUT ERR: ERR is a grep pattern, or "" for none
  [ "$status" = "$1" ] || fail "exit status $status, wanted $1 (stderr: $err)"
  [ "$out" = "$2" ] || fail "standard output:"$'\n'"$out"$'\n'"wanted:"$'\n'"$2"
  if [ -z "$3" ]; then
    [ -z "$err" ] || fail "standard error not empty: $err"
  else
    grep -qE -- "$3" <<<"$err" || fail "standard error lacks /$3/: $err"
  fi
}

case_done() {
  untouched
  if [ "${#failures[@]}" -gt "$1" ]; then failed=$((failed + 1)); else passed=$((passed + 1)); fi
}

# Each case is a function; a case fails when it noted any failure.
start_case() { current="$1"; before="${#failures[@]}"; }

# --- cases -------------------------------------------------------------------

start_case "help, version and usage errors"
version="$(sed -n 's/^project(brevantor .*VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
run "$page_config" "" --help
[ "$status" = 0 ] && head -1 <<<"$out" | grep -q '^Usage: brevantor$' && grep -q -- '--batch' <<<"$out" \
  && [ -z "$err" ] || fail "--help: status $status, out: $out, err: $err"
# It tells the order the results come in, fewest results first.
tr '\n' ' ' <<<"$out" | grep -q 'one per name, fewest results first' || fail "--help on the order: $out"
run "$page_config" "" --version
expect 0 "brevantor $version" ""
# A mistyped option, or a list without --batch, is a usage error in the
# window's mode too, before any display is looked for.
for args in "--batch --bogus" "--csv" "--batch one.txt two.txt" "--bacth" "list.txt" \
  "-style fusion --bogus"; do
  # shellcheck disable=SC2086
  run "$page_config" "" $args
  [ "$status" = 2 ] && [ -z "$out" ] && [ "$(wc -l <<<"$err")" = 2 ] \
    && grep -q "^Try 'brevantor --help'" <<<"$err" \
    || fail "$args: status $status, out: $out, err: $err"
done
[ ! -s "$work/engine.log" ] && [ ! -s "$work/json.log" ] || fail "a usage error asked a source"
case_done "$before"

start_case "no display: the window does not start, and says what does"
run "$page_config" ""
expect 2 "" "^brevantor: No display: to look names up without a window, use --batch \(see --help\)\.$"
[ "$(wc -l <<<"$err")" = 1 ] || fail "more than one line: $err"
case_done "$before"

start_case "reading names from a terminal says how to end"
# script gives the program a terminal on standard input, and ends it (Ctrl+D)
# when its own input ends; the results and messages go to files.
use "$page_config" ""
(cd "$home" && exec "${program[@]}" script -qec \
  "'$build/app/brevantor' --batch >'$work/out' 2>'$work/err'" /dev/null) \
  <<<"example.com" >/dev/null 2>&1 || true
[ "$(cat "$work/err")" = "Reading names from the terminal; end with Ctrl+D." ] \
  || fail "standard error: $(cat "$work/err")"
grep -qE '^[0-9]{4,}  example\.com$' "$work/out" || fail "standard output: $(cat "$work/out")"
# From a pipe or a file nothing is said.
run "$page_config" "" --batch <<<"example.com"
[ -z "$err" ] || fail "standard error from a pipe: $err"
: >"$work/engine.log"
case_done "$before"

start_case "page source, list from a pipe"
run "$page_config" "" --batch <<<$'1. 01/14/03 - example.com (PR 0)\n12. example.net, nothing.example\n'
[ "$status" = 0 ] || fail "exit status $status ($err)"
[ -z "$err" ] || fail "standard error not empty: $err"
[ "$(head -1 <<<"$out")" = "0000  nothing.example" ] || fail "first line: $(head -1 <<<"$out")"
[ "$(sed "s/^[^ ]*  //" <<<"$out" | sort | tr '\n' ' ')" = "example.com example.net nothing.example " ] \
  || fail "lines: $out"
# Fewest results first, every line as the window shows it.
grep -qvE '^[0-9]{4,}  [a-z.]+$' <<<"$out" && fail "a line not as the window shows it: $out"
[ "$(sed 's/  .*//' <<<"$out" | sort -n | tr '\n' ' ')" = "$(sed 's/  .*//' <<<"$out" | tr '\n' ' ')" ] \
  || fail "not fewest first: $out"
[ "$(cat "$work/engine.log")" = $'example.com\nexample.net\nnothing.example' ] \
  || fail "engine saw: $(cat "$work/engine.log")"
case_done "$before"

start_case "page source, relative FILE read from the start folder; a line without a count"
printf 'broken.example\r\nnothing.example\r\n' >"$home/my list.txt"
: >"$work/engine.log"
run "$page_config" "" --batch "my list.txt"
expect 1 $'0000  nothing.example\n????  broken.example' ""
run "$page_config" "" --batch -- "my list.txt"
[ "$status" = 1 ] || fail "after --: exit status $status ($err)"
rm "$home/my list.txt"
case_done "$before"

start_case "JSON source: lines and CSV in list order"
: >"$work/json.log"
for format in lines csv; do
  args=(--batch)
  [ "$format" = csv ] && args+=(--csv)
  run "$json_config" sekrit "${args[@]}" - <<<$'gamma.example\nalpha.example\nbeta.example\n'
  if [ "$format" = csv ]; then
    out="$(csv_times)"
    expect 0 "$(printf 'name,count,reason,asked_at\r\nbeta.example,7,,T\r\nalpha.example,42,,T\r\ngamma.example,1234567,,T\r')" ""
  else
    expect 0 $'0007  beta.example\n0042  alpha.example\n1234567  gamma.example' ""
  fi
done
case_done "$before"

start_case "JSON source: a name without a count gives status 1 and its reason"
run "$json_config" sekrit --batch --csv <<<$'odd.example\nalpha.example'
out="$(csv_times)"
expect 1 "$(printf 'name,count,reason,asked_at\r\nalpha.example,42,,T\r\nodd.example,,the service answered: \xe2\x80\x9cSomething odd\xe2\x80\x9d,T\r')" ""
case_done "$before"

start_case "status 2 and one line for a list that cannot be read, asking nothing"
: >"$work/engine.log"
run "$page_config" "" --batch no-such-list.txt
expect 2 "" "^brevantor: cannot read 'no-such-list.txt': No such file or directory$"
[ "$(wc -l <<<"$err")" = 1 ] || fail "more than one line: $err"
mkdir -p "$home/a folder"
run "$page_config" "" --batch "a folder"
expect 2 "" "^brevantor: cannot read 'a folder': Is a directory$"
rmdir "$home/a folder"
[ ! -s "$work/engine.log" ] || fail "the engine was asked: $(cat "$work/engine.log")"
case_done "$before"

start_case "status 2 and the message for a count source that cannot be used"
bad_config="$work/config-bad"
mkdir -p "$bad_config/brevantor"
printf '[source]\nkind=carrier-pigeon\n' >"$bad_config/brevantor/brevantor.conf"
: >"$work/json.log"
run "$bad_config" sekrit --batch <<<"alpha.example"
expect 2 "" 'kind "carrier-pigeon" is not page, json or queued'
run "$json_config" "" --batch <<<"alpha.example"
expect 2 "" "needs a key for 127\.0\.0\.1: set it in BREVANTOR_API_KEY, or keep it in a desktop keyring"
if grep -q 'Ctrl+,' <<<"$err"; then fail "a key of the window's is named: $err"; fi
[ ! -s "$work/json.log" ] || fail "the service was asked: $(cat "$work/json.log")"
case_done "$before"

# wall_run KEY NAMES...: a run of the JSON source that the service refuses:
# it stops at the first refusal, which every later question would meet too,
# and the message speaks of what a terminal has.
wall_run() {
  : >"$work/json.log"
  local key="$1"; shift
  run "$json_config" "$key" --batch <<<"$(printf '%s\n' "$@")"
  [ "$(wc -l <<<"$out")" = "$#" ] && ! grep -qv '^????  ' <<<"$out" || fail "lines: $out"
  [ "$(wc -l <"$work/json.log")" = 1 ] || fail "the service was asked after the refusal: $(cat "$work/json.log")"
  grep -q -- "--batch again asks every name\.$" <<<"$err" || fail "no way to ask again: $err"
  if grep -qE 'F5|Ctrl\+,' <<<"$err"; then fail "a key of the window's is named: $err"; fi
}

start_case "a refused key stops the run at its first answer with status 2"
wall_run wrong alpha.example beta.example gamma.example s1.example odd.example
[ "$status" = 2 ] || fail "exit status $status"
grep -q "refused the key: “Invalid API key.” Set the key in BREVANTOR_API_KEY, or keep it in a desktop keyring" <<<"$err" \
  || fail "no wall message: $err"
case_done "$before"

start_case "a used-up quota stops the run at its first answer with status 2"
wall_run sekrit q1.example q2.example q3.example alpha.example
[ "$status" = 2 ] || fail "exit status $status"
grep -q "the quota is used up" <<<"$err" || fail "no wall message: $err"
case_done "$before"

start_case "progress and the countdown of a wait only on a terminal, naming the service"
printf 'alpha.example\nwait.example\n' >"$home/list.txt"
# script gives the program a terminal on standard error; standard output
# still goes to a file.
use "$json_config" sekrit
(cd "$home" && exec "${program[@]}" script -qec "'$build/app/brevantor' --batch list.txt >'$work/out'" \
  "$work/terminal") >/dev/null 2>&1 || true
terminal="$(tr '\r' '\n' <"$work/terminal")"
[ "$(cat "$work/out")" = $'0042  alpha.example\n0099  wait.example' ] \
  || fail "standard output: $(cat "$work/out")"
for shown in "1 of 2 - alpha.example" "2 of 2 - wait.example" "2 of 2 - waiting 2 s for 127.0.0.1" \
  "2 of 2 - waiting 1 s for 127.0.0.1" 'COMMAND_EXIT_CODE="0"'; do
  grep -qF -- "$shown" <<<"$terminal" || fail "the terminal did not show '$shown': $terminal"
done
# The same run into a pipe shows nothing but the results.
run "$json_config" sekrit --batch list.txt
expect 0 $'0042  alpha.example\n0099  wait.example' ""
rm "$home/list.txt"
case_done "$before"

start_case "kept counts: a second run asks nothing; --max-age 0, --no-store, --max-questions"
data="$work/kept"
mkdir -p "$data"
printf 'alpha.example\nbeta.example\ngamma.example\n' >"$home/list.txt"
: >"$work/json.log"
run "$json_config" sekrit --batch --csv list.txt
first="$out"
[ "$status" = 0 ] && [ "$(wc -l <"$work/json.log")" = 3 ] || fail "first run: $status, asked $(wc -l <"$work/json.log")"
run "$json_config" sekrit --batch --csv list.txt
# The same lines, each with the time its count was asked for.
expect 0 "$first" ""
[ "$(wc -l <"$work/json.log")" = 3 ] || fail "the second run asked: $(cat "$work/json.log")"
run "$json_config" sekrit --batch --max-age 0 list.txt
[ "$status" = 0 ] && [ "$(wc -l <"$work/json.log")" = 6 ] || fail "--max-age 0 did not ask again"
run "$json_config" sekrit --batch --no-store list.txt
[ "$status" = 0 ] && [ "$(wc -l <"$work/json.log")" = 9 ] || fail "--no-store used a kept count"
run "$json_config" sekrit --batch --max-age 0 --max-questions 2 list.txt
expect 2 "" "would ask 3 questions, more than --max-questions 2"
[ "$(wc -l <<<"$err")" = 1 ] || fail "more than one line: $err"
[ "$(wc -l <"$work/json.log")" = 9 ] || fail "a refused run asked"
# On a terminal the run says first how many names it asks.
use "$json_config" sekrit
(cd "$home" && exec "${program[@]}" script -qec "'$build/app/brevantor' --batch list.txt >/dev/null" \
  "$work/terminal") >/dev/null 2>&1 || true
grep -q "asking 0 names (3 kept)" "$work/terminal" || fail "no asking line: $(cat "$work/terminal")"
case_done "$before"

start_case "--history: a name's kept answers, newest first; status 1 for a name without"
run "$json_config" "" --history alpha.example
# Two runs kept it (the one with --no-store did not).
[ "$status" = 0 ] && [ "$(wc -l <<<"$out")" = 2 ] || fail "status $status, lines: $out"
grep -qvE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  42  127\.0\.0\.1$' <<<"$out" \
  && fail "a line not as described: $out"
[ "$(sort -r <<<"$out")" = "$out" ] || fail "not newest first: $out"
# A domain's history is found by any spelling of it.
spelt="$out"
run "$json_config" "" --history ALPHA.Example
[ "$status" = 0 ] && [ "$out" = "$spelt" ] || fail "by another spelling: status $status, $out"
# And as a paste gives it: an address, a listing's numbered line.
for given in "https://www.alpha.example/page?x=1" "1. 01/14/03 - alpha.example (PR 0)"; do
  run "$json_config" "" --history "$given"
  [ "$status" = 0 ] && [ "$out" = "$spelt" ] || fail "as $given: status $status, $out $err"
done
run "$json_config" "" --history alpha.example nothing.example
[ "$status" = 1 ] && grep -q "no kept answers for nothing.example" <<<"$err" \
  && [ "$(head -1 <<<"$out")" = "alpha.example:" ] || fail "status $status, out: $out, err: $err"
# A source with a price ends the history with what it cost this month: the
# six answers the two runs above that asked were given.
priced_config="$work/config-priced"
mkdir -p "$priced_config/brevantor"
{ cat "$json_config/brevantor/brevantor.conf"; echo "price=500.00 USD"; } \
  >"$priced_config/brevantor/brevantor.conf"
run "$priced_config" "" --history alpha.example
[ "$status" = 0 ] && [ "$out" = "$spelt"$'\n'"this month: 6 questions, about \$3.00" ] \
  || fail "with a price: status $status, out: $out, err: $err"
case_done "$before"

start_case "two runs writing the store at once lose nothing and never say locked"
for p in t u; do
  for i in $(seq 150); do echo "$p$i.example"; done >"$home/$p.txt"
done
use "$json_config" sekrit
(cd "$home" && exec "${program[@]}" "$build/app/brevantor" --batch t.txt) >"$work/t.out" 2>"$work/t.err" &
t_pid=$!
(cd "$home" && exec "${program[@]}" "$build/app/brevantor" --batch u.txt) >"$work/u.out" 2>"$work/u.err" &
u_pid=$!
t_status=0; u_status=0
wait "$t_pid" || t_status=$?
wait "$u_pid" || u_status=$?
[ "$t_status" = 0 ] && [ "$u_status" = 0 ] || fail "statuses $t_status and $u_status: $(cat "$work/t.err" "$work/u.err")"
[ ! -s "$work/t.err" ] && [ ! -s "$work/u.err" ] || fail "said: $(cat "$work/t.err" "$work/u.err")"
# shellcheck disable=SC2046
run "$json_config" "" --history $(cat "$home/t.txt" "$home/u.txt")
[ "$status" = 0 ] && [ "$(grep -c '  127\.0\.0\.1$' <<<"$out")" = 300 ] \
  || fail "kept: $(grep -c '  127\.0\.0\.1$' <<<"$out") of 300 ($err)"
rm "$home/list.txt" "$home/t.txt" "$home/u.txt"
unset data
case_done "$before"

start_case "the asking line says the account's searches left; the account is asked once a run"
# Two services with an account: one that tells the searches left, one whose
# account fails. Either way the run goes on, and asks the account once.
lines_are() { [ "$(wc -l <"$1" 2>/dev/null)" = "$2" ]; }  # lines_are FILE N
printf 'alpha.example\nbeta.example\ngamma.example\n' >"$home/three.txt"
for account in 958 status:500; do
  name="account-${account//:/-}"
  "$build/tests/stand_in_json" "$work/$name.port" "$work/$name.log" --key sekrit \
    --account "$account" --account-log "$work/$name.accounts" >"$work/$name.out" 2>&1 &
  pids+=($!)
  wait_for 10 test -s "$work/$name.port" || fail "the stand-in with account $account did not start"
  account_config="$work/config-$name"
  mkdir -p "$account_config/brevantor"
  port="$(cat "$work/$name.port")"
  cat >"$account_config/brevantor/brevantor.conf" <<CONF
[source]
kind=json
address=http://127.0.0.1:$port/search?q={query}&api_key={key}
count=/search_information/total_results
account=http://127.0.0.1:$port/account.json?api_key={key}
left=/total_searches_left
CONF
  use "$account_config" sekrit
  (cd "$home" && exec "${program[@]}" script -qec "'$build/app/brevantor' --batch three.txt >'$work/out'" \
    "$work/terminal") >/dev/null 2>&1 || true
  [ "$(wc -l <"$work/out")" = 3 ] && grep -qF 'COMMAND_EXIT_CODE="0"' "$work/terminal" \
    || fail "account $account: out: $(cat "$work/out"), terminal: $(cat "$work/terminal")"
  if [ "$account" = 958 ]; then
    grep -qF "asking 3 names (0 kept); your account has 958 searches left" "$work/terminal" \
      || fail "no searches left: $(cat "$work/terminal")"
  else
    grep -qF "asking 3 names (0 kept)" "$work/terminal" && ! grep -q "searches left" "$work/terminal" \
      || fail "account $account: $(cat "$work/terminal")"
  fi
  wait_for 5 lines_are "$work/$name.accounts" 1 \
    || fail "account $account asked $(wc -l <"$work/$name.accounts" 2>/dev/null) times in one run"
  # Into a pipe no line is written, and the account is asked once all the
  # same, for the run's pace.
  run "$account_config" sekrit --batch three.txt
  [ "$status" = 0 ] && [ "$(wc -l <<<"$out")" = 3 ] && [ -z "$err" ] \
    || fail "account $account into a pipe: status $status, out: $out, err: $err"
  wait_for 5 lines_are "$work/$name.accounts" 2 \
    || fail "account $account asked $(wc -l <"$work/$name.accounts") times in two runs"
  [ "$(wc -l <"$work/$name.log")" = 6 ] || fail "account $account: searched $(cat "$work/$name.log")"
done
rm "$home/three.txt"
case_done "$before"

start_case "an hourly limit: questions go at once until the next would pass it, then the wait names it"
"$build/tests/stand_in_json" "$work/hourly.port" "$work/hourly.log" --key sekrit \
  --account 958/2 >"$work/hourly.out" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/hourly.port" || fail "the stand-in with an hourly limit did not start"
hourly_config="$work/config-hourly"
mkdir -p "$hourly_config/brevantor"
port="$(cat "$work/hourly.port")"
cat >"$hourly_config/brevantor/brevantor.conf" <<CONF
[source]
kind=json
address=http://127.0.0.1:$port/search?q={query}&api_key={key}
count=/search_information/total_results
account=http://127.0.0.1:$port/account.json?api_key={key}
left=/total_searches_left
rate=/account_rate_limit_per_hour
CONF
printf 'h1.example\nh2.example\nh3.example\n' >"$home/hourly.txt"
use "$hourly_config" sekrit
(cd "$home" && exec "${program[@]}" script -qfec "'$build/app/brevantor' --batch hourly.txt >'$work/out'" \
  "$work/terminal") >/dev/null 2>&1 &
hourly=$!
wait_for 10 grep -qF "waiting 60 min for 127.0.0.1's hourly limit" "$work/terminal" \
  || fail "no wait for the hourly limit: $(tr '\r' '\n' <"$work/terminal")"
[ "$(wc -l <"$work/hourly.log")" = 2 ] || fail "asked before the wait: $(cat "$work/hourly.log")"
pkill -INT -f "^$build/app/brevantor --batch hourly.txt" || fail "the run was not there to stop"
wait "$hourly" || true
[ "$(wc -l <"$work/out")" = 3 ] && grep -q "^????  h3.example" "$work/out" \
  || fail "standard output after the stop: $(cat "$work/out")"
grep -qF "1 name was not asked" "$work/terminal" || fail "the stop did not say what was left: $(cat "$work/terminal")"
rm "$home/hourly.txt"
case_done "$before"

start_case "a store that cannot be written: the run goes on and says so once"
printf 'alpha.example\nbeta.example\ngamma.example\n' >"$home/list.txt"
data="$work/read-only"
mkdir -p "$data"
mount --bind "$data" "$data" && mount -o remount,bind,ro "$data"
run "$json_config" sekrit --batch list.txt
expect 0 $'0007  beta.example\n0042  alpha.example\n1234567  gamma.example' \
  "^brevantor: Counts are not being kept: cannot make the folder $data/brevantor"
[ "$(wc -l <<<"$err")" = 1 ] || fail "more than one line: $err"
umount "$data"
# A store that holds answers on a disk that turned read-only is still read:
# nothing is asked again, the history is there, and only keeping is off.
rmdir "$data"
data="$work/held"
mkdir -p "$data"
: >"$work/json.log"
run "$json_config" sekrit --batch list.txt
[ "$status" = 0 ] && [ "$(wc -l <"$work/json.log")" = 3 ] || fail "filling the store: $status, $err"
mount --bind "$data" "$data" && mount -o remount,bind,ro "$data"
run "$json_config" sekrit --batch list.txt
expect 0 $'0007  beta.example\n0042  alpha.example\n1234567  gamma.example' \
  "^brevantor: Counts are not being kept: cannot write $data/brevantor/counts.sqlite. The counts it holds are still used."
[ "$(wc -l <<<"$err")" = 1 ] || fail "more than one line: $err"
[ "$(wc -l <"$work/json.log")" = 3 ] || fail "a read-only store's names were asked again: $(cat "$work/json.log")"
run "$json_config" sekrit --history alpha.example
[ "$status" = 0 ] && grep -q "  42  " <<<"$out" || fail "--history of a read-only store: $status, $out, $err"
printf 'delta.example\n' >"$home/new.txt"
run "$json_config" sekrit --batch new.txt
[ "$status" = 0 ] && [ "$(wc -l <"$work/json.log")" = 4 ] || fail "a new name in a read-only store: $status, $err"
umount "$data"
rm "$home/new.txt"
[ -z "$(ls -A "$data/brevantor" | grep -v '^counts.sqlite$')" ] || fail "left beside the store: $(ls -A "$data/brevantor")"
# A disk that fills in the middle of a run.
data="$work/full"
mkdir -p "$data"
mount -t tmpfs -o size=96k tmpfs "$data"
for i in $(seq 600); do echo "full-disk-name-with-some-length-$i.example"; done >"$home/many.txt"
run "$json_config" sekrit --batch many.txt
[ "$status" = 0 ] && [ "$(wc -l <<<"$out")" = 600 ] || fail "status $status, $(wc -l <<<"$out") lines"
[ "$(wc -l <<<"$err")" = 1 ] && grep -q "^brevantor: Counts are not being kept: cannot write .*full" <<<"$err" \
  || fail "standard error: $err"
umount "$data"
rm "$home/list.txt" "$home/many.txt"
unset data
case_done "$before"

start_case "a damaged store is moved aside, said once, and a new one made"
data="$work/damaged"
mkdir -p "$data/brevantor"
head -c 20000 /dev/urandom >"$data/brevantor/counts.sqlite"
: >"$work/json.log"
run "$json_config" sekrit --batch <<<"alpha.example"
expect 0 "0042  alpha.example" "moved aside as $data/brevantor/counts.sqlite.broken-[0-9]{8}T[0-9]{6}Z"
[ "$(wc -l <<<"$err")" = 1 ] && grep -qF "$data/brevantor/counts.sqlite was damaged" <<<"$err" \
  || fail "standard error: $err"
ls "$data/brevantor/"counts.sqlite.broken-* >/dev/null 2>&1 || fail "nothing moved aside: $(ls "$data/brevantor")"
run "$json_config" sekrit --batch <<<"alpha.example"
expect 0 "0042  alpha.example" ""
[ "$(wc -l <"$work/json.log")" = 1 ] || fail "the new store did not keep the count"
unset data
case_done "$before"

start_case "with the store turned off nothing is kept or made"
off_config="$work/config-off"
mkdir -p "$off_config/brevantor"
cp "$json_config/brevantor/brevantor.conf" "$off_config/brevantor/"
printf '[store]\nenabled=false\n' >>"$off_config/brevantor/brevantor.conf"
data="$work/off"
mkdir -p "$data"
: >"$work/json.log"
run "$off_config" sekrit --batch <<<"alpha.example"
run "$off_config" sekrit --batch <<<"alpha.example"
[ "$status" = 0 ] && [ "$(wc -l <"$work/json.log")" = 2 ] || fail "status $status, asked $(cat "$work/json.log")"
[ -z "$(ls -A "$data")" ] || fail "made: $(ls -A "$data")"
unset data
case_done "$before"

# stop_run SIGNAL FORMAT: starts a run of four names whose second answer
# takes 30 s, sends SIGNAL once that question is out, and waits for the end.
stop_run() {
  : >"$work/json.log"
  use "$json_config" sekrit
  # With job control: a background job of a script would otherwise start
  # with SIGINT ignored, as a shell's background jobs do.
  set -m
  (cd "$home" && exec "${program[@]}" "$build/app/brevantor" --batch $2) \
    <<<$'s1.example\ns2.example\ns3.example\ns4.example' >"$work/out" 2>"$work/err" &
  local pid=$!
  set +m
  wait_for 10 grep -q '^s2.example$' "$work/json.log" || fail "s2.example was never asked"
  local sent
  sent=$(date +%s%N)
  kill -"$1" "$pid"
  status=0
  wait "$pid" || status=$?
  took_ms=$((($(date +%s%N) - sent) / 1000000))
  out="$(cat "$work/out")"
  err="$(cat "$work/err")"
}

start_case "Ctrl+C cuts the question in flight short and prints the lines so far"
stop_run INT ""
expect 130 $'0011  s1.example\n????  s2.example\n????  s3.example\n????  s4.example' \
  "^brevantor: 3 names were not asked\.$"
[ "$took_ms" -lt 5000 ] || fail "took $took_ms ms to stop"
case_done "$before"

start_case "SIGTERM too; the names not asked say so in the CSV"
stop_run TERM --csv
stopped="not looked up: stopped"
out="$(csv_times)"
expect 143 "$(printf 'name,count,reason,asked_at\r\ns1.example,11,,T\r\ns2.example,,%s,\r\ns3.example,,%s,\r\ns4.example,,%s,\r' \
  "$stopped" "$stopped" "$stopped")" "^brevantor: 3 names were not asked\.$"
[ "$(cat "$work/json.log")" = $'s1.example\ns2.example' ] || fail "asked: $(cat "$work/json.log")"
case_done "$before"

start_case "signed in with basic, the key goes in a header and nowhere the user sees"
"$build/tests/stand_in_json" "$work/basic.port" "$work/basic.log" \
  --key basic-s3cret --basic me@example.org >"$work/basic.out" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/basic.port" || fail "the signed-in stand-in did not start"
touch "$work/basic.log"
basic_config="$work/config-basic"
mkdir -p "$basic_config/brevantor"
cat >"$basic_config/brevantor/brevantor.conf" <<CONF
[source]
kind=json
address=http://127.0.0.1:$(cat "$work/basic.port")/search?q={query}
count=/search_information/total_results
auth=basic
login=me@example.org
CONF
run "$basic_config" basic-s3cret --batch <<<$'alpha.example\nbeta.example'
[ "$status" = 0 ] && [ "$(grep -c '^[0-9]*  [a-z]*.example$' <<<"$out")" = 2 ] \
  || fail "with the key: status $status, out: $out, err: $err"
shown="$out$err"
run "$basic_config" wrong-key-77 --batch <<<$'a.example\nb.example\nc.example\nd.example'
[ "$status" = 2 ] && grep -q "refused the key" <<<"$err" || fail "without it: status $status, err: $err"
shown+="$out$err"
for key in basic-s3cret wrong-key-77; do
  ! grep -qF "$key" <<<"$shown" || fail "$key shown: $shown"
  ! grep -rlF "$key" "$home" "$runtime" "$basic_config" "$work/cache" 2>/dev/null \
    || fail "$key written to a file"
done
# Two with the key; without it, the first refusal stops the run.
[ "$(wc -l <"$work/basic.log")" = 3 ] || fail "asked: $(cat "$work/basic.log")"
case_done "$before"

# A queued source, as a user writes it by hand: the stand-in finishes a task
# 4 s after it is posted.
"$build/tests/stand_in_task" "$work/task.port" "$work/task.log" me@example.org task-s3cret 4000 \
  >"$work/task.out" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/task.port" || { echo "the stand-in task service did not start"; exit 1; }
task_service="http://127.0.0.1:$(cat "$work/task.port")/v3/serp/google/organic"
queued_config="$work/config-queued"
mkdir -p "$queued_config/brevantor"
sed "s#@SERVICE@#$task_service#g" "$source_dir/tests/queued_source.conf" \
  >"$queued_config/brevantor/brevantor.conf"

start_case "--no-wait posts and leaves the answers waiting; --collect gathers them"
data="$(mktemp -d -p "$work" data.XXXXXX)"
run "$queued_config" task-s3cret --batch --no-wait <<<$'1. alpha.example\n2. beta.example\nalpha.example'
expect 0 "" "^brevantor: 2 answers are waiting at 127\.0\.0\.1; brevantor --collect gathers them\.$"
run "$queued_config" task-s3cret --collect --no-wait
expect 0 "" "^brevantor: 2 answers are waiting at 127\.0\.0\.1"
run "$queued_config" task-s3cret --collect
[ "$status" = 0 ] && grep -q "^brevantor: collecting 2 answers waiting at 127\.0\.0\.1\.$" <<<"$err" \
  || fail "status $status, err: $err"
[ "$(grep -cE '^ *[0-9]+  (alpha|beta)\.example$' <<<"$out")" = 2 ] || fail "collected: $out"
run "$queued_config" task-s3cret --collect
expect 0 "" "^brevantor: no answers are waiting at 127\.0\.0\.1\.$"
[ "$(grep -c . "$work/task.log")" = 2 ] || fail "posted: $(cat "$work/task.log")"
data=""
case_done "$before"

start_case "a queued run killed with SIGKILL after its posts loses no task and buys none twice"
data="$(mktemp -d -p "$work" data.XXXXXX)"
: >"$work/task.log"
seq 1 250 | sed 's/$/.queued.example/' >"$home/queued.txt"
use "$queued_config" task-s3cret
(cd "$home" && exec "${program[@]}" "$build/app/brevantor" --batch queued.txt) \
  >"$work/out" 2>"$work/err" &
run_pid=$!
all_posted() { [ "$(grep -c . "$work/task.log")" = 250 ]; }
wait_for 10 all_posted || fail "posted: $(grep -c . "$work/task.log")"
kill -KILL "$run_pid" || fail "the run had ended before its tasks were ready"
wait "$run_pid" 2>/dev/null || true
# Killed, it left its scratch folder: that is what SIGKILL does.
rm -rf "${runtime:?}"/*
run "$queued_config" task-s3cret --batch queued.txt
[ "$status" = 0 ] || fail "the second run: status $status, err: $err"
[ "$(grep -c '^ *[0-9][0-9]*  [0-9]*\.queued\.example$' <<<"$out")" = 250 ] || fail "counted: $out"
[ "$(grep -c . "$work/task.log")" = 250 ] || fail "posted $(grep -c . "$work/task.log") tasks"
[ "$(cut -d' ' -f1 "$work/task.log" | sort -u | wc -l)" = 250 ] || fail "a name was posted twice"
cp "$work/task.log" "${BREVANTOR_KEEP_TASK_LOG:-/dev/null}" 2>/dev/null || true
data=""
case_done "$before"

for f in "${failures[@]}"; do echo "FAIL: $f" >&2; done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
