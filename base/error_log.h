// The web server's error log: one line for each failure that the program
// catches, so that an operator can see why a page came out empty or as an
// error page. The page itself never changes for it.
#pragma once

#include <cstdio>
#include <string_view>

// Writes "korvan: ACTION: OPERATION: MESSAGE" and a line feed to `log`.
// Control characters in the texts (a request value may hold CR or LF)
// are written as \xNN, so that one failure is always one line.
void LogFailure(std::FILE* log, std::string_view action, std::string_view operation, std::string_view message);
