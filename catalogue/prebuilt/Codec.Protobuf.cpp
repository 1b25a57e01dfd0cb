#include "catalogue/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::catalogue {

using platform::codeloader::ExportType;

// Codec.Protobuf's reflection table: the message parser, field codec and repeated fields it carries.
CODELOADER_DECLARE_TABLE(CodecProtobufTable, "Codec.Protobuf",
                         ExportType("platform::protobuf::MessageParser"),
                         ExportType("platform::protobuf::FieldCodec"),
                         ExportType("google::protobuf::RepeatedPtrField"))

}  // namespace game::catalogue
