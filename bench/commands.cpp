#include "bench/commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTables = 32767;
constexpr int kCommandRuns = 5;
constexpr double kCommandTarget = 0.1;
// The import writes a history that the script keeps none of.
constexpr double kImportTarget = 0.2;
constexpr auto kCommandLimit = std::chrono::seconds(120);

struct Run {
  int status = -1;  // the exit status; -1 when it did not exit
  double milliseconds = 0;
};

// The whole environment of a command; Python keeps its compiled modules in the work directory,
// not beside the scripts.
std::vector<std::string> commandEnvironment(const Setup& setup) {
  return {"TERM=dumb", "LANG=C.UTF-8", "PATH=/usr/bin:/bin", "HOME=" + setup.work,
          "PYTHONPYCACHEPREFIX=" + (fs::path(setup.work) / "pycache").string()};
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Runs argv with standard input and output from and to the given files, standard error
// inherited unless a file is named for it, and waits for its end (killed after the limit).
Run runCommand(std::vector<std::string> argv, std::vector<std::string> environment,
               const std::string& input, const std::string& output,
               std::chrono::milliseconds limit = kCommandLimit, const std::string& errors = "") {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!errors.empty())
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args = pointers(argv), variables = pointers(environment);
  const BenchClock::time_point start = BenchClock::now();
  pid_t pid = -1;
  const int error = posix_spawn(&pid, args[0], &files, nullptr, args.data(), variables.data());
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (BenchClock::now() - start > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double milliseconds = toMilliseconds(BenchClock::now() - start);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, milliseconds};
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The system's own interpreter, not whatever the caller's PATH puts first.
std::string systemPython() {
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
  version.erase(version.find_last_not_of("\n") + 1);
  return version;
}

struct Job {
  std::string name;
  std::vector<std::string> ours, script, environment;
  std::string output;         // where standard output goes
  int worstStatus = 0;        // the highest exit status that is not a failure
  std::string resetFile;      // emptied before each run
  std::string expectedBytes;  // what resetFile must hold after a run, when not empty
  std::string removedFile;    // removed before each run
  double target = kCommandTarget;
  std::vector<double> oursMs, scriptMs;
};

double timeOne(const Job& job, const std::vector<std::string>& argv, const std::string& who) {
  if (!job.resetFile.empty()) std::ofstream(job.resetFile, std::ios::trunc);
  if (!job.removedFile.empty()) fs::remove(job.removedFile);
  const Run run = runCommand(argv, job.environment, "/dev/null", job.output);
  if (run.status < 0 || run.status > job.worstStatus)
    throw std::runtime_error(job.name + " by " + who + " failed (status " +
                             std::to_string(run.status) + ")");
  if (!job.expectedBytes.empty() && contents(job.resetFile) != job.expectedBytes)
    throw std::runtime_error(job.name + " by " + who + " did not give back the file's bytes");
  return run.milliseconds;
}

void timeInTurn(Job& job) {
  timeOne(job, job.ours, "paytable");  // warm-up, and a first check of the result
  timeOne(job, job.script, "the script");
  for (int run = 0; run < kCommandRuns; ++run) {
    if (run % 2) job.scriptMs.push_back(timeOne(job, job.script, "the script"));
    job.oursMs.push_back(timeOne(job, job.ours, "paytable"));
    if (run % 2 == 0) job.scriptMs.push_back(timeOne(job, job.script, "the script"));
  }
}

std::vector<Job> jobs(const Setup& setup, const std::string& scripts) {
  const std::string data = dataWithTables(setup, "commands", kTables);
  const fs::path work = fs::path(setup.work) / "commands-out";
  fs::create_directories(work / "empty");
  fs::copy_file(fs::path(data) / "QUORBEL.CFG", work / "empty" / "QUORBEL.CFG");
  const std::string empty = (work / "empty").string() + "/", csv = (work / "tables.csv").string();
  const std::string py = systemPython(), dir = scripts + "/";
  const std::vector<std::string> environment = commandEnvironment(setup);
  // The rows to import: paytable's own export of the file.
  if (runCommand({setup.paytable, "--export", data}, environment, "/dev/null", csv).status != 0)
    throw std::runtime_error("paytable --export failed");
  auto job = [&](const std::string& name, std::vector<std::string> ours,
                 std::vector<std::string> script, const std::string& output) {
    Job made;
    made.name = name;
    made.ours = std::move(ours);
    made.script = std::move(script);
    made.environment = environment;
    made.output = (work / output).string();
    return made;
  };
  std::vector<Job> all{
      job("--export", {setup.paytable, "--export", data}, {py, dir + "export.py", data},
          "export.csv"),
      job("--check", {setup.paytable, "--check", data}, {py, dir + "check.py", data}, "check.txt"),
      job("--import into an empty file, with its history", {setup.paytable, "--import", csv, empty},
          {py, dir + "import.py", csv, empty}, "import.txt")};
  all[1].worstStatus = 1;  // findings
  all[2].resetFile = empty + "QUORBEL.TAX";
  all[2].expectedBytes = contents(fs::path(data) / "QUORBEL.TAX");
  all[2].removedFile = empty + "QUORBEL.HST";
  all[2].target = kImportTarget;
  return all;
}

// The floor: the CSV copied by cat from the start of the process to its end, as the commands
// are timed.
double catMilliseconds(const Setup& setup, const std::string& csv) {
  const std::string out = (fs::path(setup.work) / "commands-out" / "cat.csv").string();
  std::vector<double> ms;
  for (int run = 0; run < kCommandRuns + 1; ++run)
    ms.push_back(
        runCommand({"/bin/cat", csv}, commandEnvironment(setup), "/dev/null", out).milliseconds);
  ms.erase(ms.begin());  // the warm-up
  return median(ms);
}

std::string megabytesPerSecond(std::uintmax_t bytes, double milliseconds) {
  return fixed(static_cast<double>(bytes) / 1e6 / (milliseconds / 1000), 0);
}

}  // namespace

void benchCommands(const Setup& setup, const std::string& scripts, Report& report) {
  report.heading("7. The commands against a script");
  std::vector<Job> all = jobs(setup, scripts);
  const std::string csv = (fs::path(setup.work) / "commands-out" / "tables.csv").string();
  const std::uintmax_t csvBytes = fs::file_size(csv);
  const double floorMs = catMilliseconds(setup, csv);
  std::vector<std::vector<std::string>> rows;
  for (Job& job : all) {
    timeInTurn(job);
    const double ours = median(job.oursMs), theirs = median(job.scriptMs);
    rows.push_back({job.name, fixed(ours, 1), fixed(theirs, 1), ratio(ours / theirs),
                    "<= " + ratio(job.target), ours / theirs <= job.target ? "met" : "NOT MET",
                    megabytesPerSecond(csvBytes, ours), megabytesPerSecond(csvBytes, theirs)});
  }
  rows.push_back({"cat of the CSV (the floor)", fixed(floorMs, 1), "", "", "", "",
                  megabytesPerSecond(csvBytes, floorMs), ""});
  report.paragraph(
      "Each command on a file of " + std::to_string(kTables) +
      " tables (the sample's repeated), from the start of the process to its end, against a "
      "Python 3 script of ours doing the same job with the standard library (bench/export.py, "
      "check.py, import.py: struct, csv, repr of floats, hashlib for the export's sums; " +
      pythonVersion(setup, systemPython()) +
      "); the import reads paytable's own export "
      "into an empty QUORBEL.TAX and must give back the file's bytes: both flush the 9.4 MB to "
      "the disk, and paytable flushes its rollback journal (of no old bytes: the file held none), "
      "the directory, and its history of the write (a new one each run, one line per added "
      "table), which the script keeps none of: its target is 0.2x. Medians "
      "of " +
      std::to_string(kCommandRuns) + " runs of each, taking turns.");
  report.paragraph(
      "Throughput: the size of the tables as CSV (" +
      fixed(static_cast<double>(csvBytes) / 1e6, 1) +
      " MB, what --export writes and --import reads; --check reads the same tables from the "
      "file) over the time, beside cat copying that CSV, timed the same way.");
  report.table({"command", "paytable ms", "script ms", "ratio", "target", "verdict",
                "paytable MB/s", "script MB/s"},
               rows);
}
