/* memscan FILE [REPS]: the practical limit for finding links in a page: a plain memmem scan for
 * "href=" over the whole file, and the same scan that also skips to the next ">" with memchr,
 * as a link finder must. The file is read into memory first; each scan is timed on its own and
 * the median of REPS is printed, in MB/s (1 MB = 2^20 bytes), with the counts found. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "readfile.h"

static double now(void)
{
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static size_t scan_href(const char* p, const char* end)
{
  size_t n = 0;
  while ((p = memmem(p, (size_t)(end - p), "href=", 5)) != NULL) {
    ++n;
    p += 5;
  }
  return n;
}

static size_t scan_href_gt(const char* p, const char* end)
{
  size_t n = 0;
  while ((p = memmem(p, (size_t)(end - p), "href=", 5)) != NULL) {
    ++n;
    const char* gt = memchr(p + 5, '>', (size_t)(end - p - 5));
    if (gt == NULL)
      break;
    p = gt + 1;
  }
  return n;
}

static int cmp(const void* a, const void* b)
{
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv)
{
  if (argc < 2) {
    fprintf(stderr, "usage: memscan FILE [REPS]\n");
    return 2;
  }
  int reps = argc > 2 ? atoi(argv[2]) : 5;
  if (reps < 1 || reps > 100)
    reps = 5;
  long size;
  char* buf = read_whole_file("memscan", argv[1], &size);
  const double mb = (double)size / (1 << 20);
  size_t (*scans[])(const char*, const char*) = {scan_href, scan_href_gt};
  const char* names[] = {"memmem", "memmem+memchr"};
  for (int s = 0; s < 2; ++s) {
    double rate[100];
    size_t found = 0;
    for (int r = 0; r < reps; ++r) {
      double t0 = now();
      found = scans[s](buf, buf + size);
      rate[r] = mb / (now() - t0);
    }
    qsort(rate, (size_t)reps, sizeof rate[0], cmp);
    printf("%s %.0f %zu\n", names[s], rate[reps / 2], found);
  }
  free(buf);
  return 0;
}
