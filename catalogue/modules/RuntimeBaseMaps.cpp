// runtime.base: the compiled code of the maps with their views of the instantiation catalogue.
#include "catalogue/instantiations/Collections.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_ALL_MAPS()
