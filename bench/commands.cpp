/*
 * Times paytable's commands against Python scripts that do the same job, and reports the medians
 * with a verdict for each ratio. prepare makes the data and the CSV files, jobs describes the
 * pairs to compare, and timeInTurn runs both sides of a pair through runOne, which restores the
 * files beforehand and checks the result afterwards. Processes are started by runCommand, which
 * has measured_run do the measuring. For the two imports, timeTheSplit adds the time of the phases
 * inside and a floor for the phases that write.
 */
#include "bench/commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The same number as kMaxTableCount, so this is the fullest file whose tables are all counted.
constexpr int kTables = 32767;
constexpr int kCommandRuns = 11;  // the machine's speed drifts: more turns, steadier medians
constexpr auto kCommandLimit = std::chrono::seconds(120);
constexpr const char* kChangedAmount = "12345.5";  // field4 of every row, where the sample has none

// The defaults mean failure: runCommand returns them untouched after a timeout or an unreadable
// result, and runOne refuses the status -1.
struct Run {
  int status = -1;  // the exit status; -1 when it did not exit
  double milliseconds = 0;
  double peakKiB = 0, faults = 0;
};

// The whole environment of a command; Python keeps its compiled modules in the work directory,
// not beside the scripts.
std::vector<std::string> commandEnvironment(const Setup& setup) {
  return {"TERM=dumb", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + setup.work,
          "PYTHONPYCACHEPREFIX=" + (fs::path(setup.work) / "pycache").string()};
}

// The result points into texts, which must therefore outlive it and stay unchanged while it is
// used. The null pointer at the end is how posix_spawn finds the end of a list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Runs argv with standard input and output from and to the given files, standard error
// inherited unless a file is named for it, through measured_run: its time from start to end,
// its peak memory and its page faults as wait4 gives them (killed after the limit). The file
// of measured_run's own result lies beside the output.
Run runCommand(std::vector<std::string> argv, std::vector<std::string> environment,
               const std::string& input, const std::string& output,
               std::chrono::milliseconds limit = kCommandLimit, const std::string& errors = "") {
  const std::string result = output + ".run";
  // measured_run takes the result file and the limit in seconds before the command itself: 120000
  // ms becomes "120.000000".
  argv.insert(argv.begin(),
              {PAYTABLE_MEASURED_RUN, result, std::to_string(limit.count() / 1000.0)});
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Built after the insertion above, because growing argv moves its strings and would leave
  // earlier pointers dangling.
  std::vector<char*> args = pointers(argv), variables = pointers(environment);
  pid_t pid = -1;
  // posix_spawn does no search along PATH, so args[0] has to be a path. It returns the error
  // number itself rather than setting errno.
  const int error = posix_spawn(&pid, args[0], &files, nullptr, args.data(), variables.data());
  posix_spawn_file_actions_destroy(&files);
  // Three words were put in front of argv, so index 3 is the command the caller asked for.
  if (error != 0) throw std::runtime_error("cannot start " + argv[3]);
  int status = 0;
  waitpid(pid, &status, 0);  // measured_run ends the command after the limit
  std::ifstream in(result);
  std::string ended;
  Run run;
  // The result file holds the exit status or "timeout", then peak KiB, faults and milliseconds.
  // The word has to be read as text first, since std::stoi below would throw on "timeout".
  if (!(in >> ended >> run.peakKiB >> run.faults >> run.milliseconds) || ended == "timeout")
    return {};
  run.status = std::stoi(ended);
  return run;
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The system's own interpreter, not whatever the caller's PATH puts first.
std::string systemPython() {
  // The first directory with an executable python3 wins, so /usr/bin goes before /bin.
  for (const char* directory : {"/usr/bin", "/bin"})
    if (const fs::path python = fs::path(directory) / "python3"; access(python.c_str(), X_OK) == 0)
      return python.string();
  throw std::runtime_error("no python3 in /usr/bin or /bin");
}

std::string pythonVersion(const Setup& setup, const std::string& python) {
  const std::string output = (fs::path(setup.work) / "python-version.txt").string();
  runCommand({python, "--version"}, commandEnvironment(setup), "/dev/null", output,
             std::chrono::seconds(5));
  std::string version = contents(output);
  // Removes the line end, so that the version can stand inside a sentence of the report. For empty
  // output npos + 1 wraps to 0, and erasing from there leaves the text empty.
  version.erase(version.find_last_not_of("\n") + 1);
  return version;
}

// One task done by both sides, with what must be restored before a run and what must be true after
// it. Both sides share the files and the environment, so neither starts from an easier state.
// timeInTurn fills the two lists of runs, without the warm-ups.
struct Job {
  std::string name;
  std::vector<std::string> ours, script, environment;
  std::string output;         // where standard output goes
  int worstStatus = 0;        // the highest exit status that is not a failure
  double target = 0.1;        // of the ratio to the script
  std::string resetFile;      // given resetBytes before each run
  std::string resetBytes;     // what it then holds
  std::string expectedBytes;  // what resetFile must hold after a run, when not empty
  std::string removedFile;    // removed before each run
  std::vector<Run> oursRuns, scriptRuns;
};

// Restores the files, runs the command and checks its status and result. The preparation and the
// checks lie outside the measured time, which covers just the process. It throws on a failure, so
// a wrong result cannot enter the medians.
Run runOne(const Job& job, const std::vector<std::string>& argv, const std::string& who) {
  // Rewritten before the run because an import changes the file. Empty resetBytes are meaningful:
  // they leave a file of length 0.
  if (!job.resetFile.empty())
    std::ofstream(job.resetFile, std::ios::binary | std::ios::trunc) << job.resetBytes;
  // Removing a file that does not exist is no error, so the first run needs no special case.
  if (!job.removedFile.empty()) fs::remove(job.removedFile);
  const Run run = runCommand(argv, job.environment, "/dev/null", job.output);
  if (run.status < 0 || run.status > job.worstStatus)
    throw std::runtime_error(job.name + " by " + who + " failed (status " +
                             std::to_string(run.status) + ")");
  // Compares the whole file, so an import that exits with an accepted status but writes different
  // bytes still stops the benchmark.
  if (!job.expectedBytes.empty() && contents(job.resetFile) != job.expectedBytes)
    throw std::runtime_error(job.name + " by " + who + " did not give the file's bytes");
  return run;
}

void timeInTurn(Job& job) {
  runOne(job, job.ours, "paytable");  // warm-up, and a first check of the result
  runOne(job, job.script, "the script");
  // The side that goes first alternates: run 0 is paytable then script, run 1 script then
  // paytable. A drift in the machine's speed thus weighs on both sides nearly alike.
  for (int run = 0; run < kCommandRuns; ++run) {
    if (run % 2) job.scriptRuns.push_back(runOne(job, job.script, "the script"));
    job.oursRuns.push_back(runOne(job, job.ours, "paytable"));
    if (run % 2 == 0) job.scriptRuns.push_back(runOne(job, job.script, "the script"));
  }
}

// The figure is chosen by a pointer to member, so that time, memory and faults share one routine.
// Each figure gets its own median, which may come from a different run.
double medianOf(const std::vector<Run>& runs, double Run::*figure) {
  std::vector<double> values;
  for (const Run& run : runs) values.push_back(run.*figure);
  return median(values);
}

// Every row of an export with field4, its sixth cell, set to kChangedAmount; the description
// before it is quoted, its quotes doubled.
std::string everyTableChanged(const std::string& csv) {
  // The header line is copied as it is, and at then stands on the first row.
  std::size_t at = csv.find('\n') + 1;
  std::string changed = csv.substr(0, at);
  while (at < csv.size()) {
    // One past the row's newline, so the newline is copied with the row. The last row needs one
    // too, or the search would find no end.
    const std::size_t end = csv.find('\n', at) + 1;
    // Starts just inside the quoted description. The loop below steps over a doubled quote as a
    // pair and stops on the closing quote, so a comma within the description is not counted as a
    // separator.
    std::size_t cell = csv.find(",\"", at) + 2;
    while (csv[cell] != '"' || csv[cell + 1] == '"') cell += csv[cell] == '"' ? 2 : 1;
    // From the closing quote, the fourth comma is the one before field4. In 1,"a",2,3,4,5,6 it
    // stands before the 5, and the row becomes 1,"a",2,3,4,12345.5,6.
    for (int comma = 0; comma < 4; ++comma) cell = csv.find(',', cell + 1);
    const std::size_t next = csv.find(',', cell + 1);
    changed.append(csv, at, cell + 1 - at).append(kChangedAmount).append(csv, next, end - next);
    at = end;
  }
  return changed;
}

// The first three are directories that end in a separator, so a file name can be appended
// directly. The other two are the CSV files that the imports read.
struct Files {
  std::string data, empty, full, csv, changedCsv;
};

// Makes the full data directory, two import directories and the CSV files. The import directories
// get just the configuration here; their QUORBEL.TAX is written by runOne before a run.
Files prepare(const Setup& setup) {
  const std::string data = dataWithTables(setup, "commands", kTables);
  const fs::path work = fs::path(setup.work) / "commands-out";
  for (const char* dir : {"empty", "full"}) {
    fs::create_directories(work / dir);
    fs::copy_file(fs::path(data) / "QUORBEL.CFG", work / dir / "QUORBEL.CFG",
                  fs::copy_options::overwrite_existing);
  }
  Files files{data, (work / "empty").string() + "/", (work / "full").string() + "/",
              (work / "tables.csv").string(), (work / "changed.csv").string()};
  // The rows to import: paytable's own export of the file, and the same with every table changed.
  if (runCommand({setup.paytable, "--export", data}, commandEnvironment(setup), "/dev/null",
                 files.csv)
          .status != 0)
    throw std::runtime_error("paytable --export failed");
  // Made from the export just written, so the two CSV files differ in field4 alone.
  std::ofstream(files.changedCsv, std::ios::binary) << everyTableChanged(contents(files.csv));
  return files;
}

// Builds the four pairs. Their order matters: the lines below and benchCommands pick the imports
// out by index, 2 for the empty file and 3 for the full one.
std::vector<Job> jobs(const Setup& setup, const std::string& scripts, const Files& files) {
  const fs::path work = fs::path(setup.work) / "commands-out";
  const std::string py = systemPython(), dir = scripts + "/", data = files.data;
  auto job = [&](const std::string& name, std::vector<std::string> ours,
                 std::vector<std::string> script, const std::string& output, double target) {
    Job made;
    made.name = name;
    made.ours = std::move(ours);
    made.script = std::move(script);
    made.environment = commandEnvironment(setup);
    made.output = (work / output).string();
    made.target = target;
    return made;
  };
  std::vector<Job> all{
      job("--export", {setup.paytable, "--export", data}, {py, dir + "export.py", data},
          "export.csv", 0.1),
      job("--check", {setup.paytable, "--check", data}, {py, dir + "check.py", data}, "check.txt",
          0.1),
      job("--import into an empty file, with its history",
          {setup.paytable, "--import", files.csv, files.empty},
          {py, dir + "import.py", files.csv, files.empty}, "import.txt", 0.15),
      job("--import changing every table, with its history",
          {setup.paytable, "--import", files.changedCsv, files.full},
          {py, dir + "import.py", files.changedCsv, files.full}, "import-full.txt", 0.2)};
  // --check reports findings through exit status 1, which is a completed run here. The other jobs
  // keep 0 as their highest status.
  all[1].worstStatus = 1;  // findings
  const std::string tables = contents(fs::path(data) / "QUORBEL.TAX");
  // resetBytes stays empty for this job, so its runs start from an empty file.
  all[2].resetFile = files.empty + "QUORBEL.TAX";
  // Importing paytable's own export must give back the file it was exported from, byte for byte.
  all[2].expectedBytes = tables;
  all[3].resetFile = files.full + "QUORBEL.TAX";
  all[3].resetBytes = tables;
  // The history that each import appends to, which the script keeps none of.
  all[2].removedFile = files.empty + "QUORBEL.HST";
  all[3].removedFile = files.full + "QUORBEL.HST";
  // An untimed run that produces the reference result. expectedBytes is still empty at this point,
  // so runOne makes no comparison.
  runOne(all[3], all[3].ours, "paytable");
  all[3].expectedBytes = contents(all[3].resetFile);  // which the script must write as well
  // Without this check, an edit that left the amounts as they were would time an import with
  // nothing to change.
  if (all[3].expectedBytes == tables) throw std::runtime_error("the changed CSV changed nothing");
  return all;
}

// The floor: the CSV copied by cat from the start of the process to its end, as the commands
// are timed.
double catMilliseconds(const Setup& setup, const std::string& csv) {
  const std::string out = (fs::path(setup.work) / "commands-out" / "cat.csv").string();
  std::vector<double> ms;
  // One run more than is counted: 12 are made, and the first is dropped below. It must go before
  // median sorts the values, while it is still at the front.
  for (int run = 0; run < kCommandRuns + 1; ++run)
    ms.push_back(
        runCommand({"/bin/cat", csv}, commandEnvironment(setup), "/dev/null", out).milliseconds);
  ms.erase(ms.begin());  // the warm-up
  return median(ms);
}

// The phases of an import as import_split times them from inside, and the floor of its writes.
struct SplitFigures {
  double parse = 0, plan = 0, journal = 0, write = 0;
  double journalFloor = 0, writeFloor = 0;
};

// Reads numbers separated by white space and stops at the first word that is not one. Callers
// check the count, so a short or garbled output is noticed there.
std::vector<double> numbersIn(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> numbers;
  for (double x; in >> x;) numbers.push_back(x);
  return numbers;
}

std::vector<double> figuresOf(const Setup& setup, std::vector<std::string> argv,
                              const std::string& out) {
  if (runCommand(std::move(argv), commandEnvironment(setup), "/dev/null", out).status != 0)
    throw std::runtime_error("the time split of the import failed");
  return numbersIn(contents(out));
}

// Takes the median of each phase over separate processes, then has import_floor write as many
// bytes by plain system calls. The job must already have its resetBytes and expectedBytes, as they
// become the starting file and the records to write.
SplitFigures timeTheSplit(const Setup& setup, const Job& job, const std::string& csv) {
  const fs::path work = fs::path(setup.work) / "commands-out";
  const std::string reset = (work / "reset.tax").string(), records = (work / "records").string();
  const std::string runs = std::to_string(kCommandRuns);
  std::ofstream(reset, std::ios::binary | std::ios::trunc) << job.resetBytes;
  // Every record of the file is written in both imports.
  std::ofstream(records, std::ios::binary | std::ios::trunc) << job.expectedBytes;
  // One import a process, as --import makes it: its memory comes from the system, page faults
  // and all.
  std::vector<std::vector<double>> phases(6);
  for (int run = 0; run < kCommandRuns; ++run) {
    const std::vector<double> one =
        figuresOf(setup, {PAYTABLE_IMPORT_SPLIT, csv, job.resetFile, reset, "1"},
                  (work / "split.txt").string());
    // Six figures are expected: the times of the four phases, then the sizes of the journal and
    // the history in bytes.
    if (one.size() != phases.size()) throw std::runtime_error("import_split gave no figures");
    for (std::size_t i = 0; i < one.size(); ++i) phases[i].push_back(one[i]);
  }
  std::vector<double> split;
  for (const std::vector<double>& phase : phases) split.push_back(median(phase));
  // The sizes went through median as doubles. The cast makes them whole numbers again, because
  // to_string of a double would add decimals.
  const std::string journalBytes = std::to_string(static_cast<long long>(split[4]));
  const std::string historyBytes = std::to_string(static_cast<long long>(split[5]));
  // Started once with the number of runs as its last argument, whereas import_split is started
  // anew for each run.
  const std::vector<double> floor = figuresOf(
      setup,
      {PAYTABLE_IMPORT_FLOOR, job.resetFile, reset, records, journalBytes, historyBytes, runs},
      (work / "floor.txt").string());
  if (floor.size() != 2) throw std::runtime_error("import_floor gave no figures");
  // Filled by position, so this order has to follow the fields of SplitFigures: four phases, then
  // the two floors.
  return {split[0], split[1], split[2], split[3], floor[0], floor[1]};
}

// Lays the imports side by side, two columns each: the time and its floor. splits and wholeMs must
// have the same order, empty file first, because the column titles are fixed.
void splitTable(const std::vector<SplitFigures>& splits, const std::vector<double>& wholeMs,
                Report& report) {
  const auto row = [&](const std::string& name, double SplitFigures::*figure,
                       double SplitFigures::*floor) {
    std::vector<std::string> cells{name};
    for (const SplitFigures& s : splits) {
      cells.push_back(fixed(s.*figure, 1));
      // A phase without a floor passes a null pointer and gets a blank cell, which keeps the later
      // columns in place.
      cells.push_back(floor ? fixed(s.*floor, 1) : "");
    }
    return cells;
  };
  std::vector<std::vector<std::string>> rows{
      row("parse: the CSV read and parsed, before the lock", &SplitFigures::parse, nullptr),
      row("plan: the file opened and locked, its records read, the plan", &SplitFigures::plan,
          nullptr),
      row("journal and history: written, flushed; directory flushed", &SplitFigures::journal,
          &SplitFigures::journalFloor),
      row("write and flush: records; journal removed, directory flushed", &SplitFigures::write,
          &SplitFigures::writeFloor)};
  std::vector<std::string> sum{"the four phases"}, whole{"the whole process, as above"};
  for (std::size_t i = 0; i < splits.size(); ++i) {
    const SplitFigures& s = splits[i];
    // Adds up medians taken separately for each phase, so the sum need not equal the time of any
    // single run.
    sum.push_back(fixed(s.parse + s.plan + s.journal + s.write, 1));
    sum.push_back(fixed(s.journalFloor + s.writeFloor, 1));
    whole.push_back(fixed(wholeMs[i], 1));
    whole.push_back("");
  }
  rows.push_back(sum);
  rows.push_back(whole);
  report.table({"phase of --import", "into an empty file ms", "floor ms", "changing every table ms",
                "floor ms"},
               rows);
}

}  // namespace

// Prepares the files once, times the four jobs and writes two tables: the commands against the
// scripts, then the imports by phase. An exception from any step ends the benchmark before its
// tables are complete.
void benchCommands(const Setup& setup, const std::string& scripts, Report& report) {
  report.heading("7. The commands against a script");
  const Files files = prepare(setup);
  std::vector<Job> all = jobs(setup, scripts, files);
  const double catMs = catMilliseconds(setup, files.csv);
  std::vector<std::vector<std::string>> rows;
  // Taken by reference, so that the runs stay in all for the whole-process row of the second
  // table.
  for (Job& job : all) {
    timeInTurn(job);
    const double ours = medianOf(job.oursRuns, &Run::milliseconds);
    const double theirs = medianOf(job.scriptRuns, &Run::milliseconds);
    // The ratio is paytable's time over the script's: 12 ms against 150 ms gives 0.08, which meets
    // a target of 0.1. The verdict compares the unrounded ratio, not the printed one.
    rows.push_back({job.name, fixed(ours, 1), fixed(theirs, 1), ratio(ours / theirs),
                    "<= " + ratio(job.target), ours / theirs <= job.target ? "met" : "NOT MET",
                    fixed(medianOf(job.oursRuns, &Run::peakKiB), 0),
                    fixed(medianOf(job.scriptRuns, &Run::peakKiB), 0),
                    fixed(medianOf(job.oursRuns, &Run::faults), 0),
                    fixed(medianOf(job.scriptRuns, &Run::faults), 0)});
  }
  // cat has no script to compare with, so blanks fill the row up to the table's ten columns.
  rows.push_back({"cat of the CSV (the floor of reading it)", fixed(catMs, 1), "", "", "", "", "",
                  "", "", ""});
  report.paragraph(
      "Each command on a file of " + std::to_string(kTables) +
      " tables (the sample's repeated), from the start of the process to its end, against a "
      "Python 3 script of ours doing the same job with the standard library (bench/export.py, "
      "check.py, import.py: struct, csv, repr of floats, hashlib for the export's sums; " +
      pythonVersion(setup, systemPython()) + "). The imports read paytable's own export (" +
      fixed(static_cast<double>(fs::file_size(files.csv)) / 1e6, 1) +
      " MB), into an empty QUORBEL.TAX, which must then hold the file's bytes, and with field4 of "
      "every row set to " +
      kChangedAmount +
      " into a copy of the full file, where both must write the same bytes; both flush the "
      "tables to the disk, and paytable its rollback journal, its history and the directory as "
      "well; each import starts without a history. Each "
      "run goes through measured_run (tests/support), which gives its time and its peak resident "
      "memory and page faults as wait4 reports them. Medians of " +
      std::to_string(kCommandRuns) + " runs of each, taking turns.");
  report.table({"command", "paytable ms", "script ms", "ratio", "target", "verdict",
                "paytable peak KiB", "script peak KiB", "paytable faults", "script faults"},
               rows);
  // Uses the two import jobs after their timed runs. Each is paired with the CSV its own command
  // read, since the floor's records come from that job's expected bytes.
  const std::vector<SplitFigures> splits = {timeTheSplit(setup, all[2], files.csv),
                                            timeTheSplit(setup, all[3], files.changedCsv)};
  report.paragraph(
      "The import's time split, timed from inside by bench/import_split.cpp, which makes the "
      "import's own calls (the CSV read, then planImport and importWrites within TaxStore::write) "
      "and marks the phases where the plan returns and where the first record is written; "
      "medians of " +
      std::to_string(kCommandRuns) +
      " runs, each a process of its own (the history removed before each). Beside each phase that "
      "writes, its floor: the same bytes (a journal and a history block of the sizes paytable's "
      "have, the journal's seal, the records it writes) written and flushed in the same order, "
      "with the same flushes of the directory, by plain system calls in C "
      "(bench/import_floor.c). These runs are not those of "
      "the table above: the four phases and the whole process differ by the spread between runs "
      "as well as by the process's start-up and end.");
  splitTable(splits,
             {medianOf(all[2].oursRuns, &Run::milliseconds),
              medianOf(all[3].oursRuns, &Run::milliseconds)},
             report);
}
