#!/usr/bin/env python3
"""usage: export.py [DIR]: every table of DIR/QUORBEL.TAX as CSV on standard output."""
import csv
import sys

from taxrecords import GLYPHS, HEADER, read_tables, records


def main():
    data = read_tables(sys.argv)
    out = csv.writer(sys.stdout)
    out.writerow(HEADER)
    for n, description, amounts in records(data):
        out.writerow([n, "".join(GLYPHS[b] for b in description), *map(repr, amounts)])


main()
