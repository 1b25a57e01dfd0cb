// runtime.base: the compiled code of the lists, sets, queues and stacks of the instantiation catalogue.
#include "catalogue/instantiations/Collections.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_SEQUENCES()
