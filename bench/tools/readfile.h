/* Shared by the tools here: the whole file NAME in memory, its size in *SIZE, with room for one
 * byte more. Exits with 2 and a message naming TOOL when the file cannot be read. */
#include <stdio.h>
#include <stdlib.h>

static char* read_whole_file(const char* tool, const char* name, long* size)
{
  FILE* f = fopen(name, "rb");
  if (!f) {
    perror(name);
    exit(2);
  }
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* buf = malloc((size_t)*size + 1);
  if (!buf || fread(buf, 1, (size_t)*size, f) != (size_t)*size) {
    fprintf(stderr, "%s: cannot read %s\n", tool, name);
    exit(2);
  }
  fclose(f);
  return buf;
}
