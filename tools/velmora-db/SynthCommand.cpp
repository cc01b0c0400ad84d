#include "Commands.h"

int synthCommand(const CommandArguments&) { return report("synth", "not available yet", 1); }
