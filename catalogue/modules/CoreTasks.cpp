// Core.Tasks: the compiled code of the tasks, their builders and the combinators of the instantiation
// catalogue.
#include "catalogue/instantiations/Tasks.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_TASKS()
