/* The floor of an import's writes: the same bytes written and flushed as the store's protocol
 * writes them, by plain system calls. A new history made; a journal of JOURNAL-BYTES created,
 * written and flushed, the directory flushed, its 8-byte seal written and flushed; a block of
 * HISTORY-BYTES written to the history and flushed; the records written at the start of the tax
 * file and flushed; the journal removed and the directory flushed. Each in the store's pieces,
 * each piece started on its way to the disk once written.
 *   import_floor TAX-FILE RESET-FILE RECORDS-FILE JOURNAL-BYTES HISTORY-BYTES RUNS
 * Before each run TAX-FILE gets RESET-FILE's bytes. Prints the medians in milliseconds:
 *   journal write */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* The pieces the store writes: the journal's and the history's of some 256 KiB, the records' of
 * 1 MiB. */
enum { kJournalPiece = 256 * 1024, kHistoryPiece = 256 * 1024, kRecordsPiece = 1024 * 1024 };

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static char* read_all(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return NULL;
  char* bytes = malloc(st.st_size + 1);
  size_t done = 0;
  ssize_t n;
  while (done < (size_t)st.st_size && (n = read(fd, bytes + done, st.st_size - done)) > 0)
    done += n;
  close(fd);
  *size = done;
  return bytes;
}

/* In pieces of `piece` bytes, each started on its way to the disk once written, as the store
 * writes them (0: one piece, no start). */
static int write_all(int fd, const char* bytes, size_t size, size_t piece) {
  size_t done = 0;
  while (done < size) {
    size_t count = piece && size - done > piece ? piece : size - done;
    ssize_t n = pwrite(fd, bytes + done, count, done);
    if (n <= 0) return -1;
    if (piece) sync_file_range(fd, done, n, SYNC_FILE_RANGE_WRITE);
    done += n;
  }
  return 0;
}

static int sync_directory(const char* directory) {
  int fd = open(directory, O_RDONLY | O_DIRECTORY);
  int failed = fd < 0 || fsync(fd) != 0;
  if (fd >= 0) close(fd);
  return failed ? -1 : 0;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr,
            "usage: import_floor TAX-FILE RESET-FILE RECORDS-FILE JOURNAL-BYTES HISTORY-BYTES "
            "RUNS\n");
    return 2;
  }
  size_t reset_size = 0, records_size = 0, journal_size = strtoul(argv[4], NULL, 10);
  size_t history_size = strtoul(argv[5], NULL, 10);
  char* reset = read_all(argv[2], &reset_size);
  char* records = read_all(argv[3], &records_size);
  /* Bytes of text, not zeros: a zero page costs a copy nothing. */
  char* journal_bytes = malloc(journal_size + 1);
  char* history_bytes = malloc(history_size + 1);
  if (!journal_bytes || !history_bytes) return 1;
  memset(journal_bytes, 'j', journal_size);
  memset(history_bytes, 'h', history_size);
  char copy[4096], journal[4200], history[4200];
  snprintf(copy, sizeof copy, "%s", argv[1]);
  const char* directory = dirname(copy);
  snprintf(journal, sizeof journal, "%s/QUORBEL.JNL", directory);
  snprintf(history, sizeof history, "%s/QUORBEL.HST", directory);
  int runs = atoi(argv[6]);
  if (!reset || !records || runs < 1) return 1;
  double* journal_ms = calloc(runs, sizeof(double));
  double* write_ms = calloc(runs, sizeof(double));
  for (int run = 0; run < runs; ++run) {
    int tax = open(argv[1], O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (tax < 0 || write_all(tax, reset, reset_size, 0) != 0) return 1;
    unlink(history);
    double start = now_ms();
    int kept = open(history, O_WRONLY | O_CREAT | O_EXCL, 0644);
    int fd = open(journal, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (kept < 0 || fd < 0 || write_all(fd, journal_bytes, journal_size, kJournalPiece) != 0 ||
        fdatasync(fd) != 0)
      return 1;
    if (sync_directory(directory) != 0) return 1;
    if (pwrite(fd, "PTJOURNL", 8, 0) != 8 || fdatasync(fd) != 0) return 1;
    close(fd);
    if (write_all(kept, history_bytes, history_size, kHistoryPiece) != 0 || fdatasync(kept) != 0)
      return 1;
    close(kept);
    double journalled = now_ms();
    if (write_all(tax, records, records_size, kRecordsPiece) != 0 || fdatasync(tax) != 0) return 1;
    if (unlink(journal) != 0 || sync_directory(directory) != 0) return 1;
    double done = now_ms();
    close(tax);
    journal_ms[run] = journalled - start;
    write_ms[run] = done - journalled;
  }
  qsort(journal_ms, runs, sizeof(double), compare);
  qsort(write_ms, runs, sizeof(double), compare);
  printf("%.3f %.3f\n", journal_ms[runs / 2], write_ms[runs / 2]);
  return 0;
}
