#pragma once

// Text routines on byte strings shared by the site worker and the site import. Pages are never
// decoded; lower-casing maps only the ASCII letters A-Z. Any thread may call these.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The target of every "href=" in APage, lower-cased, in the order of their "href=".
std::vector<std::string> ExtractLinks(std::string_view APage);

// Calls AVisit with the same targets as ExtractLinks, in the same order, but as they stand in
// APage (not lower-cased) and without copying them.
void ForEachLink(std::string_view APage, const std::function<void(std::string_view ATarget)>& AVisit);

// True when ATarget begins with "http:" in any ASCII case: the targets the import lists.
bool IsHttpTarget(std::string_view ATarget);

struct TSiteParts {
  std::string Host;      // never holds "/"; keeps a port
  std::string BasePath;  // what relative targets are resolved against
};

TSiteParts SplitSiteUrl(std::string_view AAddress);
