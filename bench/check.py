#!/usr/bin/env python3
"""usage: check.py [DIR]: the consistency check of every table of DIR/QUORBEL.TAX; status 0 when
every table passes, 1 when something was found, 2 when the file could not be read."""
import math
import struct
import sys

from taxrecords import GLYPHS, RECORD, read_tables, records

FIXED_FIRST_BOUND = struct.unpack("<d", bytes.fromhex("00000040E17A843F"))[0]
TOLERANCE = 0.01  # and a hundredth of the percent, for bounds published rounded to whole units


def description_refused(n, description):
    return n > 2 and not (description[3:9] == b"SINGLE" or description[3:10] == b"MARRIED"
                          or description[3:6] == b"ALL")


def findings(n, description, amounts):
    name = f"table {n} ({''.join(GLYPHS[b] for b in description).rstrip()})"
    brackets = [amounts[3 * b + 4:3 * b + 7] for b in range(10)]
    used = next((b for b in range(1, 10) if brackets[b][0] == 0), 10)
    if brackets[0][0] != FIXED_FIRST_BOUND:
        yield f"{name}: bracket 1 does not start at the fixed lower bound"
    for b in range(used, 10):
        if brackets[b][0] != 0:
            yield f"{name}: bracket {b + 1} is in use after an unused one"
    for b in range(1, used):
        (over, tax, _), (last_over, last_tax, last_percent) = brackets[b], brackets[b - 1]
        if not over > last_over:
            yield f"{name}: the lower bound of bracket {b + 1} does not rise"
        expected = last_tax + (over - last_over) * last_percent / 100
        if abs(tax - expected) > TOLERANCE + last_percent / 100:
            yield f"{name}: the base tax of bracket {b + 1} is {tax:.2f}, expected {expected:.2f}"
    for b, (_, _, percent) in enumerate(brackets):
        if not 0 <= percent <= 100:
            yield f"{name}: the percent of bracket {b + 1} lies outside 0 to 100"
    if any(not math.isfinite(a) or a < 0 for a in amounts):
        yield f"{name}: an amount is negative or not a number"
    if description_refused(n, description):
        yield f"{name}: the form would refuse this description"


def main():
    data = read_tables(sys.argv, 2)
    found = 0
    for record in records(data):
        for finding in findings(*record):
            print(finding)
            found += 1
    if len(data) % RECORD.size:
        print(f"{len(data) % RECORD.size} bytes after table {len(data) // RECORD.size} are not a"
              " whole table")
        found += 1
    sys.exit(1 if found else 0)


main()
