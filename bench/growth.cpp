/*
 * Measures how start-up and save times change as the tax file or the directories above it grow, by
 * driving the real program through Session objects. Each start-up comparison builds a list of
 * cases, times them in rotation, then divides medians by that of the first case, so the baseline
 * must stay first. Saves are compared the same way between two sessions kept open side by side.
 * The deep-directory part also counts directory opens, in a separate start-up after the timed
 * ones.
 */
#include "bench/growth.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Timed start-ups per case, the warm-up not counted. With three cases, 60 rounds let each case go
// first 20 times; a multiple of the number of cases keeps the turns even.
constexpr int kGrowthRuns = 60;
constexpr int kGrowthSaves = 100;
constexpr int kEntriesPerDirectory = 5000;
// Ratios to the baseline's median, not milliseconds: 1.1 stands for a tenth more time than the
// baseline.
constexpr double kFlatTarget = 1.1, kDeepTarget = 1.2, kSaveTarget = 1.2;

// One row of a start-up table. The milliseconds start empty and gain one value per round in
// startInTurn; the name is printed as the row's label.
struct Case {
  std::string name;
  ProgramSetup program;
  std::vector<double> milliseconds;
};

// A new session for each call, so each measurement is a whole start-up. The time is taken before
// leave(), which keeps the program's exit out of it.
double firstFrameMilliseconds(const ProgramSetup& program) {
  Session session(program);
  const double milliseconds = session.first("Tax Table List").milliseconds();
  session.leave();
  return milliseconds;
}

// Every case once per round, each round starting with the next case, so that a slow spell of
// the machine falls on all of them alike.
void startInTurn(std::vector<Case>& cases) {
  for (Case& c : cases) firstFrameMilliseconds(c.program);  // warm-up
  for (int run = 0; run < kGrowthRuns; ++run)
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // With three cases, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. The time is stored with
      // its case, so the order doesn't matter afterwards.
      Case& c = cases[(i + static_cast<std::size_t>(run)) % cases.size()];
      c.milliseconds.push_back(firstFrameMilliseconds(c.program));
    }
}

std::vector<std::string> timeRow(const std::string& name, const std::vector<double>& times) {
  return {name, fixed(median(times), 2), fixed(percentile(times, 0.1), 2),
          fixed(percentile(times, 0.9), 2)};
}

void benchStartWithTables(const Setup& setup, Report& report) {
  std::vector<Case> cases;
  // 6 comes first because cases[0] is the base of the ratios below.
  for (int tables : {6, 1000, 32767}) {
    const std::string data = dataWithTables(setup, "tables-" + std::to_string(tables), tables);
    cases.push_back({std::to_string(tables) + " tables", paytableSetup(setup, data), {}});
  }
  startInTurn(cases);
  std::vector<std::vector<std::string>> rows, verdicts;
  for (const Case& c : cases) rows.push_back(timeRow(c.name, c.milliseconds));
  const double base = median(cases[0].milliseconds);
  for (std::size_t i = 1; i < cases.size(); ++i)
    verdicts.push_back(verdictRow(cases[i].name + " / 6 tables",
                                  median(cases[i].milliseconds) / base, kFlatTarget));
  report.paragraph(
      "Start-up to the first complete frame, as in 1, with the sample's tables repeated to fill "
      "the file; medians of " +
      std::to_string(kGrowthRuns) +
      " runs of each, taking turns. The list shows 100 tables at most, so the time must stay "
      "flat.");
  report.table({"file", "first frame ms", "p10 ms", "p90 ms"}, rows);
  report.table({"start-up", "ratio", "target", "verdict"}, verdicts);
}

void benchSaveWithTables(const Setup& setup, Report& report) {
  // Held by pointer so that a Session stays at its address when the vector grows. Both stay open
  // through all the saves.
  std::vector<std::unique_ptr<Session>> sessions;
  // Indexed like sessions: times[0] for 6 tables, times[1] for 32767.
  std::vector<std::vector<double>> times(2);
  for (int tables : {6, 32767}) {
    const std::string name = "save-tables-" + std::to_string(tables);
    sessions.push_back(
        std::make_unique<Session>(paytableSetup(setup, dataWithTables(setup, name, tables))));
    sessions.back()->first("Tax Table List");
  }
  for (int save = 0; save < kGrowthSaves; ++save)
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const std::size_t which = (i + static_cast<std::size_t>(save)) % sessions.size();
      // Opening the table is not timed, only the F10 after it. That press waits for the list's
      // frame, from which the next round's Enter starts again.
      sessions[which]->press(keys::kEnter, "F10-Process");
      times[which].push_back(sessions[which]->press(keys::kF10, "Enter-Select").milliseconds());
    }
  for (auto& session : sessions) session->leave();
  report.paragraph(
      "A save as in 4 (F10 in table 1 to the list's frame) in a file of 6 tables and "
      "in one of 32,767, both programs running, taking turns; " +
      std::to_string(kGrowthSaves) + " saves each.");
  report.table({"file", "median ms", "p10 ms", "p90 ms"},
               {timeRow("6 tables", times[0]), timeRow("32767 tables", times[1])});
  report.table(
      {"save", "ratio", "target", "verdict"},
      {verdictRow("32767 tables / 6 tables", median(times[1]) / median(times[0]), kSaveTarget)});
}

// 6. A deep data directory -------------------------------------------------------------------

void fillDirectory(const fs::path& directory, int entries) {
  fs::create_directories(directory);
  for (int i = 0; i < entries; ++i) {
    // Counting from 10000 gives names of equal length, Entry10000 to Entry14998 for 4,999 entries.
    const std::string name = (directory / ("Entry" + std::to_string(10000 + i))).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    ::close(fd);
  }
}

// root/Level1/Level2/Level3/Level4 with the data in Level4; root and Level1 to Level3 hold
// 5,000 entries each, the next level among them. The four directories read on the way down.
std::vector<fs::path> deepTree(const Setup& setup, const fs::path& root) {
  std::vector<fs::path> path{root};
  for (int level = 1; level <= 4; ++level)
    path.push_back(path.back() / ("Level" + std::to_string(level)));
  // One fewer than the full count, since the next level's directory is itself an entry: 4,999
  // files and one directory make 5,000. This also creates Level3, which the rename below needs as
  // a parent.
  for (int level = 0; level < 4; ++level) fillDirectory(path[level], kEntriesPerDirectory - 1);
  const fs::path data = freshData(setup, "deep-data");
  // Moves the whole directory without copying, so both paths must be on the same file system.
  fs::rename(fs::path(data).parent_path(), path[4]);
  // Level4 holds the data and is not one of the large directories to be watched.
  path.pop_back();
  return path;
}

// How many times each directory is opened (so read) while the program shows its first frame.
std::vector<int> directoryOpens(const ProgramSetup& program, const std::vector<fs::path>& dirs) {
  // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting for
  // more events. The watches are set before the session starts, or its early opens would be
  // missed.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) throw std::runtime_error("inotify_init1 failed");
  std::map<int, std::size_t> which;
  for (std::size_t i = 0; i < dirs.size(); ++i)
    // Closes are watched too, so that two opens in a row are never merged into one event.
    which[::inotify_add_watch(fd, dirs[i].c_str(), IN_OPEN | IN_CLOSE_NOWRITE)] = i;
  Session session(program);
  session.first("Tax Table List");
  std::vector<int> opens(dirs.size());
  alignas(inotify_event) char buffer[65536];
  // Drained before leave(), so opens made while the program exits are not counted.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // A watch also reports opens of the directory's entries, with the entry's name. Opening
      // Level2 thus gives a named event from Level1 and a nameless one from Level2 itself; only
      // the nameless one counts, or the open would be counted twice.
      if ((event->mask & IN_OPEN) && event->len == 0) ++opens[which[event->wd]];
      // Events vary in length: the name, with its padding, follows the fixed part.
      at += sizeof(inotify_event) + event->len;
    }
  ::close(fd);
  session.leave();
  return opens;
}

// Counts in the order of the watched directories, top first: {1, 0, 1, 1} becomes "1 0 1 1".
std::string opensText(const std::vector<int>& opens) {
  std::string text;
  for (int count : opens) text += (text.empty() ? "" : " ") + std::to_string(count);
  return text;
}

}  // namespace

void benchFileSize(const Setup& setup, Report& report) {
  report.heading("5. Growth with the file");
  benchStartWithTables(setup, report);
  benchSaveWithTables(setup, report);
}

void benchDeepDirectory(const Setup& setup, Report& report) {
  const fs::path shallow = fs::path(setup.work) / "shallow";
  fs::create_directories(shallow);
  fs::rename(fs::path(freshData(setup, "shallow-data")).parent_path(), shallow / "Level4");
  const fs::path deep = fs::path(setup.work) / "deep";
  const std::vector<fs::path> read = deepTree(setup, deep);
  std::vector<Case> cases{
      {"shallow: Level4/", programSetup(setup, {setup.paytable, "Level4/"}, shallow), {}},
      {"deep, its own case: Level1/Level2/Level3/Level4/",
       programSetup(setup, {setup.paytable, "Level1/Level2/Level3/Level4/"}, deep),
       {}},
      {"deep, another case: level1/level2/level3/level4/",
       programSetup(setup, {setup.paytable, "level1/level2/level3/level4/"}, deep),
       {}}};
  // Timed before any directory is watched, so inotify adds nothing to the times.
  startInTurn(cases);
  std::vector<std::vector<std::string>> rows;
  for (const Case& c : cases) {
    rows.push_back(timeRow(c.name, c.milliseconds));
    // Only names that begin with "deep" get a count, as the watched directories are not on the
    // shallow case's path.
    rows.back().push_back(c.name.rfind("deep", 0) == 0 ? opensText(directoryOpens(c.program, read))
                                                       : "-");
  }
  const double base = median(cases[0].milliseconds);
  report.heading("6. A deep data directory");
  report.paragraph(
      "Start-up to the first complete frame with the data directory on the command line, from "
      "the directory it is started in: one level down in a directory of its own, or four levels "
      "down where each of the four directories on the way holds " +
      std::to_string(kEntriesPerDirectory) +
      " entries, typed in the case of its names or in another. The command line is upper-cased "
      "before the names are looked up (LEVEL1/...), so only a lookup that tries the spelling as "
      "typed finds the first directly. Medians of " +
      std::to_string(kGrowthRuns) +
      " runs of each, taking turns. Reads: how many times each of the four large directories, "
      "from the top, is opened during one start-up (inotify); the aim is once at most.");
  report.table({"data directory", "first frame ms", "p10 ms", "p90 ms", "reads per directory"},
               rows);
  // Only the spelling that matches the names is held to the target; the other ratio is shown
  // without a verdict.
  report.table({"deep / shallow", "ratio", "target", "verdict"},
               {verdictRow("its own case", median(cases[1].milliseconds) / base, kDeepTarget),
                {"another case", ratio(median(cases[2].milliseconds) / base), "reported", "-"}});
}
