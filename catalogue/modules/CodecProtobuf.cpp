// Codec.Protobuf: the compiled code of the Protocol Buffers entries of the instantiation catalogue.
#include "catalogue/instantiations/Protobuf.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_PROTOBUF()
