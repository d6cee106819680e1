/*
 * Two descriptions match when their trimmed lengths agree and the bytes before that length are
 * equal.
 */
#include "commands/kept_description.h"

#include <algorithm>

namespace {

// The length without the trailing blanks and zero bytes.
int trimmedLength(const Description& d) {
  // An all-blank description comes out as 0, so it equals an all-zero one.
  int length = kDescriptionBytes;
  while (length > 0 && (d[length - 1] == ' ' || d[length - 1] == 0)) --length;
  return length;
}

}  // namespace

bool sameOnceTrimmed(const Description& written, const Description& stored) {
  const int length = trimmedLength(written);
  return length == trimmedLength(stored) &&
         std::equal(written.begin(), written.begin() + length, stored.begin());
}
