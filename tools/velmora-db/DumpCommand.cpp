#include "Commands.h"

int dumpCommand(const CommandArguments&) { return report("dump", "not available yet", 1); }
