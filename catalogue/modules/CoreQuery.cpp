// Core.Query: the compiled code of the query operators of the instantiation catalogue.
#include "catalogue/instantiations/Queries.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_QUERIES()
