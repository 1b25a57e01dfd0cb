// Core.RawMemory: the compiled code of the memory views of the instantiation catalogue.
#include "catalogue/instantiations/Memory.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_MEMORY()
