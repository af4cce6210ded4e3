#pragma once

// The results of a list as a CSV file that spreadsheets open without asking: UTF-8 with a
// byte-order mark, CR LF line ends, fields quoted as RFC 4180 says. A header row
// "序号,网址,结果,原因,找到的网页,查找于", then one row per entry in list order: its position
// from 1, its address as the window shows it, its verdict's text (for an entry done earlier, the
// verdict kept from then where there is one), the message of its last failed request on one
// line, the full name of the page found for it where that file exists, and whether it was
// searched by this run ("本次") or an earlier one ("上次"). So after any number of stops and
// resumes the file holds every searched site's verdict. Main thread.
//
// And the sites whose verdict is 连上服务器失败 as a list of their own, to be searched again.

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

// The entries whose verdict is ssFailed, this run's and those kept from an earlier one, in list
// order, as a page of links that imports as any list does, each address as it stands (the
// blank, the quotes and ">", which would end a link, written %20, %22, %27 and %3E; a server
// reads them so). AFailed, when given, gets their number.
std::string FailedListPage(const TSiteList& ASites, int* AFailed = nullptr);
// Writes FailedListPage to AFileName through ReplaceFile; the number of sites in it. Throws
// EInOutError naming the file.
int SaveFailedList(const std::string& AFileName, const TSiteList& ASites);
// Where the failed sites of the list whose save directory is ASaveDir go: beside that list, with
// a name and so a save directory of their own, "<list name>-失败.htm", or "<list name>-失败2.htm"
// and on for the first name not taken, so that a failed list searched already never changes
// under its count.
std::string FailedListFileName(const std::string& ASaveDir);
