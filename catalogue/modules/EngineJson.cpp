// Engine.Json: the compiled code of the JSON entries of the instantiation catalogue.
#include "catalogue/instantiations/Json.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_JSON()
