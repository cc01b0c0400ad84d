#pragma once

#include <string>
#include <vector>

// velmora-db find WORD FILE: the program's own title search from the command line. WORD loses the stock
// phrases as in the search box, the title search runs on FILE through Connection and Query with WORD as its
// bound value, and each match prints as one line: 编号, a tab, the title (UTF-8; a CR, LF, tab or backslash
// in it written as \r, \n, \t, \\). Returns 0 (also when nothing matches), 1 when the file cannot be read, 2
// on misuse.
int findCommand(const std::vector<std::string>& args);
