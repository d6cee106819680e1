"""The tax-table file and its CSV form, for the yardstick scripts of the benchmark (export.py,
check.py, import.py): the same jobs as paytable's commands, with Python's standard library."""
import hashlib
import os
import struct
import sys

RECORD = struct.Struct("<15s34d")  # description, 4 header amounts, 10 x (over, tax, percent)
TAX_FILE = "QUORBEL.TAX"
MAX_TABLES = 32767
HEADER = ["table", "description", "field1", "field2", "field3", "field4"] + [
    f"{name}{b}" for b in range(1, 11) for name in ("over", "tax", "percent")]
SUM = "sum"

# The glyph of each byte as the screen shows it (code page 437); 0 gets a glyph of its own.
_LOW = "\u2400☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPHS = _LOW + bytes(range(32, 127)).decode("ascii") + "⌂" + bytes(range(128, 256)).decode("cp437")
BYTES = {glyph: i for i, glyph in enumerate(GLYPHS)}


def fail(message, status=1):
    print(f"{os.path.basename(sys.argv[0])}: {message}", file=sys.stderr)
    sys.exit(status)


def tax_path(directory):
    return os.path.join(directory, TAX_FILE)


def read_tables(argv, failure_status=1):
    """The bytes of DIR/QUORBEL.TAX, DIR the first argument or the current directory."""
    path = tax_path(argv[1] if len(argv) > 1 else ".")
    try:
        with open(path, "rb") as file:
            return file.read()
    except OSError as error:
        fail(f"cannot read: {path}: {error.strerror}", failure_status)


def fifteen_digits(x):
    """An amount as a spreadsheet keeps it: 15 significant digits, 0 and -0 alike, NaNs alike."""
    if x == 0:
        return "0"
    if x != x:
        return "nan"
    return "%.14e" % x


def fingerprint(n, description, amounts):
    """The export's sum: the table as exported, at 15 digits, as a text that stays text."""
    text = "|".join([str(n), description.hex(), *map(fifteen_digits, amounts)])
    return "s" + hashlib.blake2b(text.encode(), digest_size=8).hexdigest()


def records(data):
    """(table number, description bytes, 34 amounts) for every whole record."""
    whole = len(data) - len(data) % RECORD.size
    for n, fields in enumerate(RECORD.iter_unpack(data[:whole]), 1):
        yield n, fields[0], fields[1:]
