/* linkscan FILE: the plain C baseline of a headless import: reads FILE into memory and finds the
 * target of every "href=" (in any case) by the import's rule (the value runs to the next ">";
 * leading blanks and quotes are skipped, the next blank or quote ends the target), counting
 * those that begin with "http:" in any case. Nothing is copied or kept. Prints the counts. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "readfile.h"

static int is_delim(char c) { return c == ' ' || c == '"' || c == '\''; }

int main(int argc, char** argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: linkscan FILE\n");
    return 2;
  }
  long size;
  char* buf = read_whole_file("linkscan", argv[1], &size);
  const char* p = buf;
  const char* end = buf + size;
  size_t links = 0, http = 0;
  /* Each "=" that ends an "href" in any case starts a value. */
  while ((p = memchr(p, '=', (size_t)(end - p))) != NULL) {
    if (p - buf < 4 || (p[-4] | 0x20) != 'h' || (p[-3] | 0x20) != 'r' || (p[-2] | 0x20) != 'e' ||
        (p[-1] | 0x20) != 'f') {
      ++p;
      continue;
    }
    ++links;
    const char* tail = p + 1;
    const char* gt = memchr(tail, '>', (size_t)(end - tail));
    if (gt == NULL)
      gt = tail; /* the value is empty */
    const char* t = tail;
    while (t < gt && is_delim(*t))
      ++t;
    if (gt - t >= 5 && (t[0] | 0x20) == 'h' && (t[1] | 0x20) == 't' && (t[2] | 0x20) == 't' &&
        (t[3] | 0x20) == 'p' && t[4] == ':') {
      const char* s = t;
      while (s < gt && !is_delim(*s))
        ++s;
      http += s - t >= 5;
    }
    p = gt > tail ? gt + 1 : tail;
  }
  printf("%zu links, %zu http:\n", links, http);
  free(buf);
  return 0;
}
