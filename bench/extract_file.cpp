// extract_file FILE: ExtractLinks alone on one file, as a process of its own: reads the file,
// extracts its links and prints how many begin with "http:", and the milliseconds the reading
// and the extraction took (the first and only call of a fresh process, as in an import). The
// baseline for a whole `velmora --headless` import of the same file.

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/fileio.h"
#include "search/pagetext.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: extract_file FILE\n");
    return 2;
  }
  const auto Start = std::chrono::steady_clock::now();
  const std::vector<std::string> Links = ExtractLinks(LoadTextFile(argv[1]));
  const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  std::size_t Sites = 0;
  for (const std::string& Link : Links)
    Sites += Link.starts_with("http:");
  std::printf("%zu links, %zu http:, %.3f ms\n", Links.size(), Sites, Ms);
  return 0;
}
