#!/usr/bin/env python3
"""usage: export.py [DIR]: every table of DIR/QUORBEL.TAX as CSV on standard output, each row
with its sum."""
import csv
import sys

from taxrecords import GLYPHS, HEADER, RECORD, SUM, fingerprint, read_tables, records


def main():
    data = read_tables(sys.argv)
    out = csv.writer(sys.stdout)
    out.writerow(HEADER + [SUM])
    for n, description, amounts in records(data):
        out.writerow([n, "".join(GLYPHS[b] for b in description), *map(repr, amounts),
                      fingerprint(n, description, amounts)])
    if len(data) % RECORD.size:
        print(f"export.py: {len(data) % RECORD.size} bytes after table {len(data) // RECORD.size}"
              " are not a whole table; not exported", file=sys.stderr)


main()
