// runtime.base: the compiled code of the comparers and the delegates of the instantiation catalogue.
#include "catalogue/instantiations/Collections.h"
#include "catalogue/instantiations/Delegates.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_COMPARERS()
CATALOGUE_DELEGATE_SHAPES(CATALOGUE_DELEGATE_ENTRY)
