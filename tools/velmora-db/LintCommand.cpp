#include "Commands.h"

int lintCommand(const CommandArguments&) { return report("lint", "not available yet", 1); }
