/*
 * Converts the text of a local date or time into one instant, and an instant back into text. The
 * text is split into a WallTime by fixed positions, checked against the calendar by a round trip
 * through UTC, and only then matched to the local zone by trial. A date alone goes through a
 * bisection for the start of the next day, a date with a time through a test of each UTC offset in
 * force nearby. The zone's rules come from localtime_r, so results depend on the process's time
 * zone.
 */
#include "commands/as_of_time.h"

#include <charconv>
#include <set>
#include <string>

#include "commands/command_io.h"

namespace {

constexpr std::time_t kHour = 3600;

struct WallTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The range check comes first, so a short text yields false instead of a read past its end. The
// value stays untouched on failure; asOfTime asks for at most four digits, which fit an int.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  std::from_chars(text.data() + at, text.data() + at + count, value);
  return true;
}

std::tm tmOf(const WallTime& w) {
  std::tm tm{};
  tm.tm_year = w.year - 1900;
  tm.tm_mon = w.month - 1;
  tm.tm_mday = w.day;
  tm.tm_hour = w.hour;
  tm.tm_min = w.minute;
  tm.tm_sec = w.second;
  return tm;
}

// The wall time read as if it were UTC: the instant it would be at offset 0.
std::time_t asUtc(const WallTime& w) {
  std::tm tm = tmOf(w);
  return ::timegm(&tm);
}

bool sameWallTime(const std::tm& a, const WallTime& w) {
  return a.tm_year == w.year - 1900 && a.tm_mon == w.month - 1 && a.tm_mday == w.day &&
         a.tm_hour == w.hour && a.tm_min == w.minute && a.tm_sec == w.second;
}

// timegm carries excess fields over instead of failing: 2026-02-30 comes back as 2026-03-02. The
// date is real only if the round trip returns the same fields.
bool validDate(const WallTime& w) {
  std::tm back{};
  const std::time_t t = asUtc(w);
  return ::gmtime_r(&t, &back) && sameWallTime(back, w) && w.hour < 24 && w.minute < 60 &&
         w.second < 60;
}

// Every instant whose local time is w: none in a gap, two in an overlap. The offsets tried are
// those in force a day and a half around it.
std::set<std::time_t> instantsOf(const WallTime& w) {
  const std::time_t guess = asUtc(w);
  std::set<long> offsets;
  for (std::time_t at = guess - 36 * kHour; at <= guess + 36 * kHour; at += 3 * kHour) {
    std::tm local{};
    if (::localtime_r(&at, &local)) offsets.insert(local.tm_gmtoff);
  }
  std::set<std::time_t> instants;
  for (long offset : offsets) {
    // An offset is seconds east of UTC, so it is subtracted. With offsets 3600 and 7200 nearby,
    // 02:30 gives 01:30 and 00:30 UTC. Where the clock goes back both read as 02:30 again; where
    // it skips that hour neither does.
    const std::time_t t = guess - offset;
    std::tm local{};
    if (::localtime_r(&t, &local) && sameWallTime(local, w)) instants.insert(t);
  }
  return instants;
}

// The first instant whose local date is after w's: the clock may skip midnight.
std::time_t startOfNextDay(const WallTime& w) {
  const long long day = (w.year * 10000LL + w.month * 100 + w.day);
  // With w at midnight, these margins exceed any zone's offset: low falls on w's date or earlier,
  // high on a later one. The loop keeps that true while it halves the gap, so high ends as the
  // first second of a later date.
  std::time_t low = asUtc(w) - 30 * kHour, high = asUtc(w) + 54 * kHour;
  while (high - low > 1) {
    const std::time_t middle = low + (high - low) / 2;
    std::tm local{};
    ::localtime_r(&middle, &local);
    const long long at =
        (local.tm_year + 1900) * 10000LL + (local.tm_mon + 1) * 100 + local.tm_mday;
    (at > day ? high : low) = middle;
  }
  return high;
}

[[noreturn]] void refuse(std::string_view text, const std::string& why) {
  throw CommandError("--as-of: \"" + std::string(text) + "\" " + why);
}

}  // namespace

std::time_t asOfTime(std::string_view text) {
  WallTime w;
  const bool date = text.size() >= 10 && digitsAt(text, 0, 4, w.year) && text[4] == '-' &&
                    digitsAt(text, 5, 2, w.month) && text[7] == '-' && digitsAt(text, 8, 2, w.day);
  const bool withTime = text.size() == 16 || text.size() == 19;
  // The length test guards the fixed indexes that follow. A text of 16 characters has no seconds,
  // and w.second stays 0.
  const bool timed = withTime && (text[10] == ' ' || text[10] == 'T') &&
                     digitsAt(text, 11, 2, w.hour) && text[13] == ':' &&
                     digitsAt(text, 14, 2, w.minute) &&
                     (text.size() == 16 || (text[16] == ':' && digitsAt(text, 17, 2, w.second)));
  if (!date || !(text.size() == 10 || timed) || !validDate(w))
    refuse(text, "is not a local time such as 2026-11-30, 2026-11-30 14:00 or 2026-11-30 14:00:05");
  if (text.size() == 10) return startOfNextDay(w) - 1;
  const std::set<std::time_t> instants = instantsOf(w);
  if (instants.empty())
    refuse(text, "does not exist here: the clock skipped it when the local time changed");
  if (instants.size() > 1)
    refuse(text, "occurs twice here (" + localTimeText(*instants.begin()) + " and " +
                     localTimeText(*instants.rbegin()) +
                     "): the clock was put back over it; give a time outside that hour");
  return *instants.begin();
}

std::string localTimeText(std::time_t when) {
  std::tm local{};
  char text[64] = "?";
  if (::localtime_r(&when, &local))
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %Z", &local);
  return text;
}
