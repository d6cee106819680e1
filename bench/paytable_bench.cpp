// Measures paytable as its operator meets it, in a pseudo-terminal of 80 x 25: start-up time and
// memory against a bare ncursesw program, the bytes each key sends to the terminal against the
// least its frames need, the cost of waiting for a key, the time a save takes, how these grow
// with the file and with a deep data directory, and the commands against Python scripts.
//
// usage: paytable_bench [--start-up] PAYTABLE BARE-PROGRAM SAMPLE-DIR WORK-DIR [RESULTS.md]
// (--start-up: the start-up alone, to set builds or yardsticks beside each other)
#include <sys/utsname.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_session.h"
#include "bench/commands.h"
#include "bench/growth.h"
#include "bench/report.h"

namespace fs = std::filesystem;

namespace {

// Runs the sections one after another, each adding its headings and tables to one shared Report. A
// section starts programs through Session, whose first() and press() each take the text to look
// for and hand back a Step with the time, bytes and cells that frame cost. The start-up section
// sets medians of many runs against the bare program; the others drive one session through a
// script of keys. main reads the last results before the first section and overwrites them after
// the last one, so a section that throws leaves them as they were.
constexpr int kStartRuns = 100;
constexpr int kSaves = 100;
constexpr auto kIdle = std::chrono::seconds(10);
constexpr double kStartTarget = 1.3, kOutputTarget = 2.0;

// 1. Start-up ------------------------------------------------------------------------------

struct StartFigures {
  // Parallel samples: startOnce appends one entry to each vector per run, so the same index means
  // the same run.
  std::vector<double> milliseconds, residentKiB, frameBytes;
};

// One run from start to exit, appending its three figures. The peak memory is read while the
// program still stands at its first frame, before any key is sent; read after leaving, it would
// include what the exit allocates.
void startOnce(const ProgramSetup& program, bool isPaytable, StartFigures& figures) {
  Session session(program);
  const Session::Step step = session.first(isPaytable ? "Tax Table List" : "ABCDEF");
  figures.milliseconds.push_back(step.milliseconds());
  figures.residentKiB.push_back(static_cast<double>(session.program().peakResidentKiB()));
  figures.frameBytes.push_back(static_cast<double>(step.bytes));
  if (isPaytable) {
    session.leave();
  } else {
    // The bare program leaves on a single q, while paytable goes through the session's own way
    // out. Both are seen to their end here, so no earlier run is still using the processor while
    // the next is timed.
    session.program().send("q");
    expectExit(session.program());
  }
}

// Needs at least one run in the figures: the fastest and slowest are read straight through the
// iterators, which an empty vector would leave at its end.
std::vector<std::string> startRow(const std::string& name, const StartFigures& figures) {
  const auto [fastest, slowest] =
      std::minmax_element(figures.milliseconds.begin(), figures.milliseconds.end());
  return {name,
          fixed(median(figures.milliseconds), 2),
          fixed(*fastest, 2),
          fixed(*slowest, 2),
          fixed(median(figures.residentKiB), 0),
          fixed(median(figures.frameBytes), 0)};
}

void benchStartUp(const Setup& setup, Report& report) {
  const ProgramSetup paytable = paytableSetup(setup, freshData(setup, "start"));
  const ProgramSetup bare = programSetup(setup, {setup.bare}, setup.work);
  // The warm-up figures are thrown away. The first start of each program may have to read its file
  // and libraries from the disk, which later starts find in memory, and that would weigh on
  // whichever program went first.
  StartFigures ours, theirs, warmUp;
  startOnce(bare, false, warmUp);
  startOnce(paytable, true, warmUp);
  for (int run = 0; run < kStartRuns; ++run) {
    // Side by side, taking turns at going first.
    if (run % 2) startOnce(paytable, true, ours);
    // Bare runs once in each round, with paytable after it in even rounds and before it in odd
    // ones. Over 100 rounds each goes first 50 times, so a drift in the machine's speed falls on
    // both alike.
    startOnce(bare, false, theirs);
    if (run % 2 == 0) startOnce(paytable, true, ours);
  }
  // A ratio of medians, not a median of ratios, so a few slow runs on either side hardly move it.
  // Medians of 6 ms and 5 ms give 1.2, to be set against a target of 1.3.
  const double timeRatio = median(ours.milliseconds) / median(theirs.milliseconds);
  const double memoryRatio = median(ours.residentKiB) / median(theirs.residentKiB);
  report.heading("1. Start-up");
  report.paragraph(
      "From just before the fork to the last byte of the first complete frame (the "
      "program then waits for a key), and the peak resident memory (VmHWM) at that "
      "moment; medians of " +
      std::to_string(kStartRuns) +
      " runs of each, taking turns. paytable starts as `make run` starts it, in a "
      "copy of the sample data.");
  report.table(
      {"program", "first frame ms", "fastest ms", "slowest ms", "peak RSS KiB", "frame bytes"},
      {startRow("bare ncursesw", theirs), startRow("paytable", ours)});
  report.table({"paytable / bare", "ratio", "target", "verdict"},
               {verdictRow("start-up time", timeRatio, kStartTarget),
                verdictRow("peak resident memory", memoryRatio, kStartTarget)});
}

// 2. Output per keystroke ------------------------------------------------------------------

struct KeyRecord {
  // The label benchOutput groups by: keys with the same text share one row of the table, so the
  // wording is a key as well as a caption.
  std::string kind;
  Session::Step step;
};

struct Field {
  int number;
  std::string typed;  // empty: passed with Enter
};

// Ten of the 34 fields get new text: the description, header amounts, bracket amounts and two
// lower bounds (a changed lower bound shows again as the bracket before's upper bound).
const std::map<int, std::string> kTypedFields = {
    {1, "01 SINGLE"}, {2, "4450"},  {3, "125"},    {4, "2.5"}, {7, "10"},
    {8, "2700"},      {12, "1000"}, {17, "90000"}, {25, "36"}, {33, "1.25"}};

// Plays the whole script and records one entry per key, in order. The steps depend on each other:
// every key assumes the screen the one before it left, so a step added or dropped shifts all that
// follow. With the present script that is 3 keys to open the table, 84 in the fields (10
// blankings, 40 characters, 34 Enters) and 5 to save, move about and leave: 92 records.
void runSession(Session& session, std::vector<KeyRecord>& records) {
  auto press = [&](const std::string& kind, const std::string& key, const std::string& expected) {
    records.push_back({kind, session.press(key, expected)});
  };
  // The first frame is awaited but not recorded, since no key caused it; its size belongs to the
  // start-up section.
  session.first("Tax Table List");
  press("Down in the list", keys::kDown, "");
  press("Down in the list", keys::kDown, "");
  press("Enter: open the table", keys::kEnter, "F10-Process");
  for (int field = 1; field <= 34; ++field) {
    // Fields that are not in the map get the Enter alone, so they show the bare cost of moving on.
    if (auto typed = kTypedFields.find(field); typed != kTypedFields.end()) {
      press("Ctrl-Home: blank the field", keys::kCtrlHome, "");
      // Each character goes in as a key of its own and gets its own record, so \"2.5\" makes
      // three. Sent as one string, they could be drawn together in one frame and the cost per key
      // would be lost.
      for (char ch : typed->second) press("a typed character", std::string(1, ch), "");
    }
    // The Enter on field 34 has its own kind because it goes back to the first field, a different
    // cursor move from the step to the next one.
    press(field == 34 ? "Enter: last field to the first" : "Enter: next field", keys::kEnter, "");
  }
  press("F10: save, back to the list", keys::kF10, "Enter-Select");
  press("PgDn in the list", keys::kPgDn, "");
  press("End in the list", keys::kEnd, "");
  press("ESC: the exit question", keys::kEsc, "Exit Tables? Y/N");
  press("Y: leave", "y", "");
  // Y must be the last key recorded: it ends the program, and benchOutput takes the last record to
  // be the leaving one.
  expectExit(session.program());
}

// Turns the records of one session into three views: a CSV line per key, a row per kind, and a
// total against the output target.
void benchOutput(const Setup& setup, Report& report, const std::string& detailFile) {
  const std::string data = freshData(setup, "session");
  Session session(paytableSetup(setup, data));
  std::vector<KeyRecord> records;
  runSession(session, records);

  // Figures for one kind of key. Bytes and floor add up over its keys, whereas the two maxima keep
  // the worst single key and may come from different ones.
  struct Sum {
    int keys = 0;
    std::size_t bytes = 0, floor = 0, maxTouched = 0, maxChanged = 0;
  };
  // The map sorts by name, so the kinds are also listed here as they first appear, and the table
  // follows the script from opening the table to leaving it.
  std::vector<std::string> order;
  std::map<std::string, Sum> sums;
  Sum total;
  std::vector<std::string> repaints;
  std::ofstream detail(detailFile);
  detail << "key,kind,bytes,floor,changed_cells,touched_cells\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const KeyRecord& record = records[i];
    const Session::Step& step = record.step;
    // The kind is quoted because some kinds contain a comma, such as \"F10: save, back to the
    // list\". None contains a quote, which would need doubling.
    detail << i + 1 << ",\"" << record.kind << "\"," << step.bytes << "," << step.change.floorBytes
           << "," << step.change.changedCells << "," << step.touchedCells << "\n";
    // Has to come before the next line, whose operator[] inserts the kind; after it, the count
    // would never be zero and the order would stay empty.
    if (!sums.count(record.kind)) order.push_back(record.kind);
    Sum& sum = sums[record.kind];
    ++sum.keys;
    sum.bytes += step.bytes;
    sum.floor += step.change.floorBytes;
    sum.maxTouched = std::max(sum.maxTouched, step.touchedCells);
    sum.maxChanged = std::max(sum.maxChanged, step.change.changedCells);
    // Touched counts distinct cells, so on a screen of 80 x 25 only output that reaches all 2000
    // cells is whole.
    const bool whole = step.touchedCells >= static_cast<std::size_t>(kRows * kColumns);
    // A repaint is listed only when it was more than the change called for: 2000 cells touched
    // with 300 changed is listed, 2000 touched with 2000 changed is not.
    if (whole && step.change.changedCells < static_cast<std::size_t>(kRows * kColumns))
      repaints.push_back("key " + std::to_string(i + 1) + " (" + record.kind + ")");
    // Compares addresses, which works because record is a reference into the vector; a copy would
    // never match. The leaving key is already in the CSV and in its own kind's row, and only the
    // total goes without it: 91 of the 92 keys.
    if (&record == &records.back()) continue;  // leaving is counted apart, below
    ++total.keys;
    total.bytes += step.bytes;
    total.floor += step.change.floorBytes;
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& kind : order) {
    const Sum& sum = sums[kind];
    // A kind whose keys changed nothing visible has a floor of zero and gets a dash in place of a
    // division by zero.
    rows.push_back(
        {kind, std::to_string(sum.keys), std::to_string(sum.bytes), std::to_string(sum.floor),
         sum.floor ? ratio(static_cast<double>(sum.bytes) / static_cast<double>(sum.floor)) : "-",
         std::to_string(sum.maxChanged), std::to_string(sum.maxTouched)});
  }
  const double sessionRatio = static_cast<double>(total.bytes) / static_cast<double>(total.floor);
  rows.push_back({"whole session but leaving", std::to_string(total.keys),
                  std::to_string(total.bytes), std::to_string(total.floor), ratio(sessionRatio), "",
                  ""});
  report.heading("2. Output per keystroke");
  report.paragraph(
      "A scripted session through the pty: open table 3, walk all 34 fields typing into ten of "
      "them, save with F10, PgDn and End in the list, ESC and Y. Bytes: what the program wrote "
      "for the key. Floor: from the frames before and after the key, one cursor address per run "
      "of changed cells, the UTF-8 bytes of its glyphs and one colour change per colour run, "
      "plus the cursor, its shape and the bell. Leaving (Y) restores the operator's own screen "
      "and is not counted in the session's ratio. Cells: most changed, and most touched by the "
      "output, for one key of the kind. A key can cost less than its floor: ncurses sends a run "
      "of one glyph (a frame line) as the glyph and a repeat count.");
  report.table({"key", "keys", "bytes", "floor", "bytes/floor", "max changed", "max touched"},
               rows);
  report.table({"target", "value", "verdict"},
               {{"session bytes <= 2x floor", ratio(sessionRatio),
                 sessionRatio <= kOutputTarget ? "met" : "NOT MET"},
                {"keys repainting the whole screen while less changed",
                 std::to_string(repaints.size()), repaints.empty() ? "met" : "NOT MET"}});
  for (const std::string& repaint : repaints) report.paragraph("Whole-screen repaint: " + repaint);
}

// 3. Idle ----------------------------------------------------------------------------------

std::vector<std::string> idleRow(Session& session, const std::string& where) {
  const ProcessCost before = session.program().cost();
  const std::string written = session.program().collect(kIdle);
  const ProcessCost after = session.program().cost();
  const long wakeUps = after.contextSwitches - before.contextSwitches;
  const double cpu = static_cast<double>(after.cpuNanoseconds - before.cpuNanoseconds) / 1e6;
  // Compares the raw nanoseconds, not the printed figure: 400 ns would show as 0.000 ms and still
  // miss the target. Bytes written while idle miss it as well.
  const bool met = wakeUps == 0 && after.cpuNanoseconds == before.cpuNanoseconds && written.empty();
  return {where, std::to_string(wakeUps), fixed(cpu, 3), std::to_string(written.size()),
          met ? "met" : "NOT MET"};
}

void benchIdle(const Setup& setup, Report& report) {
  const std::string data = freshData(setup, "idle");
  Session session(paytableSetup(setup, data));
  session.first("Tax Table List");
  std::vector<std::vector<std::string>> rows{idleRow(session, "in the list")};
  // Enter opens the selected table, so the second wait is measured with the cursor in a field.
  // Both rows come from one process, and each takes its own starting sample.
  session.press(keys::kEnter, "F10-Process");
  rows.push_back(idleRow(session, "in a field"));
  session.leave();
  report.heading("3. Idle");
  report.paragraph("Over " + std::to_string(kIdle.count()) +
                   " s of waiting for a key: wake-ups (the kernel's context switches of the "
                   "process) and CPU time (its CPU clock). Target: none of either.");
  report.table({"waiting", "wake-ups", "CPU ms", "bytes written", "verdict"}, rows);
}

// 4. Save ----------------------------------------------------------------------------------

// Beside the last round's median, as bench/RESULTS.md kept it: the journal's flushes are what a
// change to the write costs first.
void benchSave(const Setup& setup, const std::string& lastRound, Report& report) {
  const std::string data = freshData(setup, "save");
  Session session(paytableSetup(setup, data));
  session.first("Tax Table List");
  std::vector<double> times;
  // Each round ends where it began, in the list, so the next Enter opens a table again. Only the
  // F10 step is timed; the opening is not part of the figure.
  for (int save = 0; save < kSaves; ++save) {
    session.press(keys::kEnter, "F10-Process");
    const Session::Step step = session.press(keys::kF10, "Enter-Select");
    times.push_back(step.milliseconds());
  }
  session.leave();
  report.heading("4. Save");
  report.paragraph(
      "F10 in a field to the last byte of the list's frame, the journal written, flushed and "
      "sealed, the record written and flushed to the disk (fdatasync) on the way; " +
      std::to_string(kSaves) + " saves into " + fileSystemOf(data) +
      "; what the flush costs is the disk's (a virtual one may answer from a cache).");
  // Column 1 is the median, next to the name in column 0. The row is found by its exact name, so
  // this text and the name in the table below must change together, or the next round finds
  // nothing to compare with. A last median of 4.000 and a present one of 5 ms give 1.25x; with no
  // earlier row both cells show a dash.
  const std::string before = cellOf(lastRound, "F10 to the list", 1);
  const double now = median(times);
  report.table(
      {"save", "median ms", "p10 ms", "p90 ms", "max ms", "last round median ms", "ratio to it"},
      {{"F10 to the list", fixed(now, 3), fixed(percentile(times, 0.1), 3),
        fixed(percentile(times, 0.9), 3), fixed(*std::max_element(times.begin(), times.end()), 3),
        before.empty() ? "-" : before, before.empty() ? "-" : ratio(now / std::stod(before))}});
}

// The machine -------------------------------------------------------------------------------

std::string firstValue(const std::string& file, const std::string& key) {
  // Takes the first line that begins with the key and returns what follows its colon, without the
  // blanks before it. The line \"MemTotal:  16384 kB\" gives \"16384 kB\". A key with nothing
  // after the colon gives an empty string; a missing key, or a file that does not open, gives
  // \"unknown\".
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const std::size_t colon = line.find(':');
    std::size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "unknown";
}

void describeMachine(const Setup& setup, Report& report) {
  // Zeroed first, so the names are empty strings and not stray bytes if uname fails.
  utsname name{};
  uname(&name);
  report.heading("Machine");
  // MemTotal is in kB and std::stod stops at the unit after the number, so dividing by 1024 twice
  // gives GiB: 16777216 kB becomes 16.0.
  report.table(
      {"what", "value"},
      {{"processor", firstValue("/proc/cpuinfo", "model name")},
       {"logical processors", std::to_string(std::thread::hardware_concurrency())},
       {"memory",
        fixed(std::stod(firstValue("/proc/meminfo", "MemTotal")) / (1024 * 1024), 1) + " GiB"},
       {"kernel", std::string(name.sysname) + " " + name.release},
       {"compiler", std::string("GCC ") + __VERSION__},
       {"ncursesw", PAYTABLE_NCURSES_VERSION},
       {"work directory", fileSystemOf(setup.work)},
       {"terminal", std::string("TERM=") + kTerm + ", 80 x 25 pty, emulated with libvterm"}});
}

}  // namespace

int main(int argc, char** argv) {
  const bool startUpOnly = argc > 1 && std::string(argv[1]) == "--start-up";
  // Shifts the arguments past the option, so that argv[1] is PAYTABLE from here on with or without
  // it.
  if (startUpOnly) {
    --argc;
    ++argv;
  }
  // Five counts the program's own name and the four required paths; the results file is optional.
  // A wrong call returns 2, a failed benchmark 1.
  if (argc < 5) {
    std::cerr << "usage: paytable_bench [--start-up] PAYTABLE BARE-PROGRAM SAMPLE-DIR WORK-DIR "
                 "[RESULTS.md]\n";
    return 2;
  }
  // Made absolute because the programs are started in directories of their own, where a relative
  // path would lead somewhere else.
  Setup setup{fs::absolute(argv[1]), fs::absolute(argv[2]), fs::absolute(argv[3]),
              fs::absolute(argv[4])};
  fs::create_directories(setup.work);
  Report report;
  std::string lastRound;
  // Read now because the same file is emptied and rewritten at the end. If it does not exist yet
  // the text stays empty, and the save section goes without a comparison.
  if (argc > 5) {
    std::ifstream last(argv[5]);
    lastRound.assign(std::istreambuf_iterator<char>(last), std::istreambuf_iterator<char>());
  }
  try {
    benchStartUp(setup, report);
    // Returns before the results are written, so a start-up run leaves a results file named on the
    // command line untouched.
    if (startUpOnly) return 0;
    benchOutput(setup, report, (fs::path(setup.work) / "keys.csv").string());
    benchIdle(setup, report);
    benchSave(setup, lastRound, report);
    benchFileSize(setup, report);
    benchDeepDirectory(setup, report);
    benchCommands(setup, PAYTABLE_BENCH_SCRIPTS, report);
    describeMachine(setup, report);
  } catch (const std::exception& error) {
    // Leaves before the results file is opened for writing, so the last complete figures survive a
    // failed run.
    std::cerr << "paytable_bench: " << error.what() << "\n";
    return 1;
  }
  if (argc > 5) {
    // Opening the stream empties the file, which is why it waits until every section has finished.
    std::ofstream results(argv[5]);
    const std::time_t now = std::time(nullptr);
    char date[32];
    // The date is in UTC, so it can differ from the local one around midnight.
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    results
        << "# Benchmark results\n\nThe figures of one run of `make bench` (scripts/bench.sh) on "
        << date << ", as it wrote them.\n"
        << report.markdown();
  }
  return 0;
}
