// Text.Format: the compiled code of the string-builder entries of the instantiation catalogue.
#include "catalogue/instantiations/Text.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_TEXT()
