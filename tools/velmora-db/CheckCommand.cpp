#include "Commands.h"

int checkCommand(const CommandArguments&) { return report("check", "not available yet", 1); }
