#!/usr/bin/env bash
# Mutation sample: applies one-line slips from lists, one at a time, to a clean copy of the
# committed HEAD, and tells which of them the test suite catches.
#
#   scripts/mutate.sh [-j N] [--keep] LIST [LIST...]
#   scripts/mutate.sh --check LIST [LIST...]
#
# A LIST holds records separated by blank lines (lines starting with "#" are comments):
#   file: control/runcontrol.cpp
#   find: if (CurrentId >= FSites.Count()) {
#   slip: if (CurrentId > FSites.Count()) {
#   sees: a list searched to its end never shows the finish message
# "find" must occur exactly once in the file; "slip" replaces it (an empty slip deletes it).
#
# The copy is the HEAD of the repository holding the current directory (uncommitted changes are
# left out), in a temporary directory of its own. It is built as the test script's plain build
# is (warnings as errors, benchmarks on, ccache where installed); then each slip is applied, the
# tree rebuilt, the whole suite run as the plain build runs it (slow tests included), and the
# slip taken back. Killed: at least one test failed (they are named); survived: every test
# passed. A suite that runs far longer than the clean copy's (three times as long, plus ten
# minutes for a test that runs into its own limit) is ended, and its slip killed: it made a test
# hang. A slip whose find text is missing or not unique is stale, one that does not build is
# counted apart; neither enters the ratio. Every build and test runs in a session of its own,
# so nothing a test signals can reach this script or its caller. CPUs are the caller's (run it
# under taskset to bound them); -j N sets the build's and the suite's jobs (default 3 and 4).
# --keep leaves the temporary directory (with a log per slip) in place. --check only reads the
# lists and tells which slips are stale in HEAD, building nothing.
# Exit status: 0 when every slip was judged (with --check: none is stale), 1 when a list is
# malformed or the clean copy does not build or pass, 2 on a usage error.
set -euo pipefail

repo=$(git rev-parse --show-toplevel 2>/dev/null) || repo=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$repo" "$@" <<'PYTHON'
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

repo = sys.argv[1]
args = sys.argv[2:]
usage = "usage: scripts/mutate.sh [-j N] [--keep] [--check] LIST [LIST...]"

build_jobs, test_jobs, keep, check, lists = 3, 4, False, False, []
i = 0
while i < len(args):
    arg = args[i]
    if arg in ("-h", "--help"):
        print(usage)
        sys.exit(0)
    if arg == "--keep":
        keep = True
    elif arg == "--check":
        check = True
    elif arg == "-j" or re.fullmatch(r"-j\d+", arg):
        value = arg[2:] if len(arg) > 2 else (args[i + 1] if i + 1 < len(args) else "")
        if len(arg) == 2:
            i += 1
        if not value.isdigit() or int(value) < 1:
            sys.exit(f"mutate: -j needs a number of jobs\n{usage}")
        build_jobs = test_jobs = int(value)
    elif arg.startswith("-"):
        print(f"mutate: unknown option {arg}\n{usage}", file=sys.stderr)
        sys.exit(2)
    else:
        lists.append(os.path.abspath(arg))
    i += 1
if not lists:
    print(usage, file=sys.stderr)
    sys.exit(2)

FIELDS = ("file", "find", "slip", "sees")


def read_list(path):
    """The records of one list, each a dict with its fields and the line it starts on."""
    records, record, errors = [], {}, []

    def close():
        if not record:
            return
        missing = [f for f in FIELDS if f not in record]
        if missing:
            errors.append(f"{path}:{record['line']}: record without {', '.join(missing)}")
        elif record["find"] == record["slip"]:
            errors.append(f"{path}:{record['line']}: the slip is the text it replaces")
        else:
            records.append(dict(record, list=path))
        record.clear()

    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip():
                close()
                continue
            if line.startswith("#"):
                continue
            key, colon, value = line.partition(":")
            if not colon or key not in FIELDS:
                errors.append(f"{path}:{number}: not a field of {', '.join(FIELDS)}: {line}")
                continue
            if key in record:
                errors.append(f"{path}:{number}: a second {key} in one record")
                continue
            record.setdefault("line", number)
            # One blank after the colon belongs to the form; the rest is the text.
            record[key] = value[1:] if value.startswith(" ") else value
        close()
    return records, errors


records, errors = [], []
for path in lists:
    try:
        got, bad = read_list(path)
    except OSError as e:
        bad, got = [f"{path}: {e.strerror}"], []
    records += got
    errors += bad
if errors:
    print("\n".join(errors), file=sys.stderr)
    sys.exit(1)

head = subprocess.run(["git", "-C", repo, "rev-parse", "--short", "HEAD"], check=True,
                      capture_output=True, text=True).stdout.strip()


def shown(path):
    name = os.path.relpath(path)
    return path if name.startswith("..") else name


def where(record):
    return f"{shown(record['list'])}:{record['line']}"


def stale_why(text, record):
    """Why the slip cannot be applied to text (None: the file is missing), or "" when it can."""
    if text is None:
        return "no such file"
    found = text.count(record["find"])
    return "" if found == 1 else f"find occurs {found} times"


if check:
    stale = 0
    for record in records:
        blob = subprocess.run(["git", "-C", repo, "show", f"HEAD:{record['file']}"],
                              capture_output=True)
        text = blob.stdout.decode("utf-8") if blob.returncode == 0 else None
        why = stale_why(text, record)
        if why:
            stale += 1
            print(f"{where(record)} {record['file']}: stale: {why}")
    print(f"mutate: {len(records) - stale} of {len(records)} slips apply to HEAD {head}")
    sys.exit(1 if stale else 0)
work = tempfile.mkdtemp(prefix="velmora-mutate.")
src, build, logs = os.path.join(work, "src"), os.path.join(work, "build"), os.path.join(work, "logs")
os.makedirs(src)
os.makedirs(logs)

env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
if shutil.which("ccache"):
    # Paths below the copy are hashed relative to it, so that runs in other temporary
    # directories share the cache.
    env.update(CMAKE_CXX_COMPILER_LAUNCHER="ccache", CMAKE_C_COMPILER_LAUNCHER="ccache",
               CCACHE_BASEDIR=work, CCACHE_NOHASHDIR="1")

running = None  # the child being waited for: the leader of a session of its own


OVERRUN = "overran"


def end_session(child):
    """Ends the session child leads, and all in it: its process id is its group's."""
    if child.pid > 0 and child.poll() is None:
        os.killpg(child.pid, signal.SIGTERM)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()


def run(command, log, limit=None):
    """Runs command in a session of its own with its output in log; its exit status (negative:
    the signal that ended it), or OVERRUN when it ran past limit seconds and was ended."""
    global running
    with open(log, "ab") as out:
        running = subprocess.Popen(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            return running.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            end_session(running)
            return OVERRUN
        finally:
            running = None


def end(signum, frame):
    if running is not None:
        end_session(running)
    raise KeyboardInterrupt


signal.signal(signal.SIGINT, end)
signal.signal(signal.SIGTERM, end)


def build_tree(log):
    return run(["cmake", "--build", build, "-j", str(build_jobs)], log) == 0


# "12/174 Test #103: Name .....***Failed   30.01 sec", "... Subprocess aborted***Exception: ..."
TEST_LINE = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?\*\*\*.*?)\s+[\d.]+ sec$")
FAILED_LINE = re.compile(r"^\s*\d+ - (\S+) \((.+)\)$")


def run_suite(log, limit=None):
    """(exit status of ctest or OVERRUN, the tests that did not pass, each with how it ended)."""
    start = os.path.getsize(log) if os.path.exists(log) else 0
    status = run(["ctest", "--test-dir", build, "-j", str(test_jobs), "--timeout", "600"], log, limit)
    with open(log, encoding="utf-8", errors="replace") as f:
        f.seek(start)
        text = f.read()
    failed = {}
    for line in text.splitlines():
        m = TEST_LINE.match(line) or FAILED_LINE.match(line)
        if m:
            failed[m.group(1)] = m.group(2).replace("***", " ").strip()
    return status, sorted(failed.items())


def describe(failed):
    return ", ".join(name if how == "Failed" else f"{name} ({how})" for name, how in failed)


results = []
try:
    print(f"mutate: HEAD {head} of {repo} into {work}", flush=True)
    archive = subprocess.Popen(["git", "-C", repo, "archive", "HEAD"], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", src], stdin=archive.stdout, check=True)
    archive.stdout.close()
    if archive.wait() != 0:
        sys.exit("mutate: git archive failed")

    base_log = os.path.join(logs, "base.log")
    configure = ["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DVELMORA_SANITIZE=",
                 "-DVELMORA_WERROR=ON", "-DVELMORA_BENCH=ON"]
    if run(configure, base_log) != 0 or not build_tree(base_log):
        keep = True
        sys.exit(f"mutate: the clean copy does not build; see {base_log}")
    began = time.monotonic()
    status, failed = run_suite(base_log)
    # A slip that makes tests hang is caught once the suite runs far longer than the clean one,
    # with room for one test that runs into its own time limit.
    suite_limit = 3 * (time.monotonic() - began) + 600
    if status != 0:
        keep = True
        sys.exit(f"mutate: the clean copy fails its tests: {describe(failed) or f'ctest status {status}'}; "
                 f"see {base_log}")
    print(f"mutate: clean copy built and green; {len(records)} slips, the suite cut off after "
          f"{suite_limit:.0f} s", flush=True)

    for number, record in enumerate(records, 1):
        began = time.monotonic()
        name = os.path.join(src, record["file"])
        head_line = f"[{number}/{len(records)}] {where(record)} {record['file']}"
        try:
            with open(name, encoding="utf-8", newline="") as f:
                original = f.read()
        except OSError:
            original = None
        why = stale_why(original, record)
        if why:
            results.append((record, "stale", why))
            print(f"{head_line}\n    stale: {why}", flush=True)
            continue
        log = os.path.join(logs, f"slip{number}.log")
        try:
            with open(name, "w", encoding="utf-8", newline="") as f:
                f.write(original.replace(record["find"], record["slip"]))
            if not build_tree(log):
                outcome, detail = "does not build", ""
            else:
                status, failed = run_suite(log, suite_limit)
                if status == 0:
                    outcome, detail = "survived", ""
                else:
                    outcome = "killed"
                    detail = describe(failed) or "no test named"
                    if status == OVERRUN:
                        detail += f"; the suite ran past {suite_limit:.0f} s and was ended"
                    elif status < 0:
                        detail += f"; the test run itself was ended by signal {-status}"
        finally:
            # A fresh write, newer than the slip's objects, so that the next build takes it.
            with open(name, "w", encoding="utf-8", newline="") as f:
                f.write(original)
        results.append((record, outcome, detail))
        print(f"{head_line}\n    {record['find'].strip()}\n -> {record['slip'].strip()}\n"
              f"    {outcome}{': ' + detail if detail else ''} ({time.monotonic() - began:.0f} s)",
              flush=True)
except KeyboardInterrupt:
    print("mutate: interrupted", file=sys.stderr)
    keep = True
finally:
    if keep:
        print(f"mutate: left {work}", file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)

def ratio(rows):
    killed = sum(1 for _, outcome, _ in rows if outcome == "killed")
    judged = sum(1 for _, outcome, _ in rows if outcome in ("killed", "survived"))
    share = f"{100.0 * killed / judged:.1f} %" if judged else "-"
    return f"killed {killed} of {judged} ({share})"

print("\n== mutation sample of", head)
for path in lists:
    rows = [r for r in results if r[0]["list"] == path]
    print(f"{shown(path)}: {ratio(rows)}")
if len(lists) > 1:
    print(f"all lists: {ratio(results)}")
for label in ("survived", "does not build", "stale"):
    rows = [r for r in results if r[1] == label]
    if rows:
        print(f"{label} ({len(rows)}):")
        for record, _, detail in rows:
            print(f"  {where(record)} {record['file']}: {record['find'].strip()}  ->  "
                  f"{record['slip'].strip()}" + (f"  [{detail}]" if detail else ""))
            if label == "survived":
                print(f"      a user sees: {record['sees']}")
killed = [r for r in results if r[1] == "killed"]
if killed:
    print(f"killed ({len(killed)}):")
    for record, _, detail in killed:
        print(f"  {where(record)} {record['file']}: {detail}")
if len(results) < len(records):
    sys.exit(1)
PYTHON
