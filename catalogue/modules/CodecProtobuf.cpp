// Codec.Protobuf: the compiled code of the Protocol Buffers entries of the instantiation catalogue.
#include "catalogue/instantiations/Protobuf.h"

#define CATALOGUE_EXPLICIT template
CATALOGUE_PROTOBUF()

namespace game::catalogue {

// The iterators of a repeated field of messages compare through a friend function that only a
// use brings in; this use keeps it here for game modules.
bool CompareMessageIterators(CATALOGUE_MESSAGES& messages) { return messages.begin() != messages.end(); }

}  // namespace game::catalogue
