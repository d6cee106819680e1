#pragma once
// The TIME of --export --as-of: a local date or date and time, as the instant it stands for.
#include <ctime>
#include <string_view>

// "YYYY-MM-DD" is the end of that day (its last second); "YYYY-MM-DD HH:MM[:SS]" (or with a T
// between) that second. A time the clock skipped or passed twice at a change of the local time
// is refused, as is any other text (CommandError).
std::time_t asOfTime(std::string_view text);
// An instant as the local time shows it: "2026-12-25 18:53:35 CET".
std::string localTimeText(std::time_t when);
