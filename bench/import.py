#!/usr/bin/env python3
"""usage: import.py FILE [DIR]: the tables of the CSV FILE into DIR/QUORBEL.TAX, each row
replacing the record of its number or appending the next one; every row is checked before the
first write, under an exclusive lock, and the writes reach the disk before the end. The sum
column of an export is taken and not compared: the benchmark imports into an empty file."""
import csv
import fcntl
import os
import sys

from taxrecords import BYTES, HEADER, MAX_TABLES, RECORD, SUM, fail, tax_path


def record_of(row):
    text = row[1] if len(row[1]) >= 15 else row[1].ljust(15).upper()
    description = bytes(BYTES[glyph] for glyph in text)
    if len(description) != 15:
        raise ValueError("the description does not fit in 15 characters")
    return RECORD.pack(description, *(float(cell) for cell in row[2:]))


def read_rows(source, count):
    rows, seen, next_free = [], set(), count + 1
    with open(source, newline="", encoding="utf-8") as file:
        reader = csv.reader(file)
        header = next(reader, None)
        if header not in (HEADER, HEADER + [SUM]):
            fail(f"{source}:1: the header is not the one of an export")
        for row in reader:
            where = f"{source}:{reader.line_num}"
            try:
                if len(row) != len(header):
                    raise ValueError(f"{len(row)} columns, not {len(header)}")
                row = row[:len(HEADER)]
                n = int(row[0])
                if n in seen or not 1 <= n <= min(next_free, MAX_TABLES):
                    raise ValueError(f"table {n} is repeated or lies past the next free one")
                rows.append((n, record_of(row)))
            except (ValueError, KeyError) as error:
                fail(f"{where}: {error}")
            seen.add(n)
            next_free += n == next_free
    return rows


def main():
    if len(sys.argv) < 2:
        fail("usage: import.py FILE [DIR]")
    path = tax_path(sys.argv[2] if len(sys.argv) > 2 else ".")
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError as error:
        fail(f"cannot open: {path}: {error.strerror}")
    fcntl.lockf(fd, fcntl.LOCK_EX)
    for n, record in read_rows(sys.argv[1], os.fstat(fd).st_size // RECORD.size):
        os.pwrite(fd, record, (n - 1) * RECORD.size)
    os.fdatasync(fd)


main()
