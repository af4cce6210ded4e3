#pragma once

// The results of a list as a CSV file that spreadsheets open without asking: UTF-8 with a
// byte-order mark, CR LF line ends, fields quoted as RFC 4180 says. A header row
// "序号,网址,结果,原因,找到的网页", then one row per entry in list order: its position from 1,
// its address as the window shows it, its state's text, the message of its last failed request, and the full name of
// the page found for it where that file exists. Main thread.

#include <string>

#include "control/sitelist.h"

// The file's bytes for ASites, whose found pages lie in ASaveDir (ending in "/").
std::string ResultsCsv(const TSiteList& ASites, const std::string& ASaveDir);

// Writes ResultsCsv to AFileName through ReplaceFile: a write that fails leaves the file that
// was there whole. Throws EInOutError naming the file.
void SaveResultsCsv(const std::string& AFileName, const TSiteList& ASites, const std::string& ASaveDir);

// The name a save dialog proposes for the results of the list whose save directory is ASaveDir:
// "<list name>-结果.csv", the list's name being the save directory's own.
std::string ResultsFileName(const std::string& ASaveDir);
