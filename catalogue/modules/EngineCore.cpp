// Engine.Core: the compiled code of the engine entries of the instantiation catalogue.
#include "catalogue/instantiations/Engine.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_ENGINE()
