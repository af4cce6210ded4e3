/* linkscan FILE: the plain C baseline of a headless import: reads FILE with read() into one
 * buffer used again for every block, and finds the target of every "href=" (in any case) by the
 * import's rule (the value runs to the next ">"; leading blanks and quotes are skipped, the next
 * blank or quote ends the target; with no ">" after it the target is empty), counting those that
 * begin with "http:" in any case. Nothing is copied or kept. A link cut by a block's end is moved
 * to the front of the buffer with the rest of it read after it. Prints the counts. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { BlockSize = 1 << 16 };

static int is_delim(char c) { return c == ' ' || c == '"' || c == '\''; }

static int is_href_end(const char* buf, const char* p)
{
  return p - buf >= 4 && (p[-4] | 0x20) == 'h' && (p[-3] | 0x20) == 'r' && (p[-2] | 0x20) == 'e' &&
         (p[-1] | 0x20) == 'f';
}

int main(int argc, char** argv)
{
  if (argc != 2) {
    fprintf(stderr, "usage: linkscan FILE\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 2;
  }
  size_t cap = BlockSize + 8;
  char* buf = malloc(cap);
  size_t kept = 0; /* bytes at the front carried over from the block before */
  size_t links = 0, http = 0;
  int eof = 0;
  while (!eof) {
    if (cap - kept < BlockSize) {
      cap *= 2;
      buf = realloc(buf, cap);
    }
    ssize_t got = read(fd, buf + kept, BlockSize);
    if (got < 0) {
      perror(argv[1]);
      return 2;
    }
    eof = got == 0;
    const char* end = buf + kept + got;
    const char* p = buf;
    const char* from = buf; /* where the next "href=" may begin */
    const char* carry = NULL;
    /* Each "=" that ends an "href" in any case starts a value. */
    while ((p = memchr(p, '=', (size_t)(end - p))) != NULL) {
      if (!is_href_end(from, p)) {
        ++p;
        continue;
      }
      const char* tail = p + 1;
      const char* gt = memchr(tail, '>', (size_t)(end - tail));
      if (gt == NULL && !eof) {
        carry = p - 4; /* the whole link comes again with the next block */
        break;
      }
      ++links;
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
      from = p;
    }
    if (carry == NULL) /* an "href" cut before its "=" */
      carry = end - from > 4 ? end - 4 : from;
    kept = (size_t)(end - carry);
    memmove(buf, carry, kept);
  }
  printf("%zu links, %zu http:\n", links, http);
  free(buf);
  close(fd);
  return 0;
}
