// The reflection tables of the catalogue's eight host modules.
//
// They belong in the modules themselves, so that each table's build fingerprint is its own
// module's build-id; they live in the launcher until those modules link into an executable.
#include "launcher/PrebuiltTables.h"

#include "platform/codeloader/ModuleExport.h"

namespace game::launcher {

using platform::codeloader::ExportType;

// runtime.base's reflection table: the collections, comparers and delegates it carries.
CODELOADER_DECLARE_TABLE(RuntimeBaseTable, "runtime.base", ExportType("platform::core::List"),
                         ExportType("platform::core::Set"), ExportType("platform::core::Map"),
                         ExportType("platform::core::Queue"), ExportType("platform::core::Stack"),
                         ExportType("platform::core::Comparer"),
                         ExportType("platform::core::EqualityComparer"),
                         ExportType("platform::core::Delegate"))

// Engine.Core's reflection table: the scene-object operations, engine callbacks and playables it carries.
CODELOADER_DECLARE_TABLE(EngineCoreTable, "Engine.Core", ExportType("platform::scene::SceneNode"),
                         ExportType("platform::scene::CloneableComponent"),
                         ExportType("platform::scene::EngineCallback"),
                         ExportType("platform::scene::EngineEvent"), ExportType("platform::scene::Playable"))

// Core.Tasks's reflection table: the frame-loop and pool tasks, their builders and the combinators it
// carries.
CODELOADER_DECLARE_TABLE(CoreTasksTable, "Core.Tasks", ExportType("platform::tasks::Task"),
                         ExportType("platform::tasks::PoolTask"),
                         ExportType("platform::tasks::CompletionSource"),
                         ExportType("platform::tasks::FireAndForget"), ExportType("platform::tasks::WhenAll"),
                         ExportType("platform::tasks::WhenAny"))

// Text.Format's reflection table: the string builders and prepared formats it carries.
CODELOADER_DECLARE_TABLE(TextFormatTable, "Text.Format", ExportType("platform::core::StringBuilder"),
                         ExportType("platform::core::PreparedFormat"))

// Core.Query's reflection table: the query operators it carries.
CODELOADER_DECLARE_TABLE(CoreQueryTable, "Core.Query", ExportType("platform::core::query"))

// Codec.Protobuf's reflection table: the message parser, field codec and repeated fields it carries.
CODELOADER_DECLARE_TABLE(CodecProtobufTable, "Codec.Protobuf",
                         ExportType("platform::protobuf::MessageParser"),
                         ExportType("platform::protobuf::FieldCodec"),
                         ExportType("google::protobuf::RepeatedPtrField"))

// Core.RawMemory's reflection table: the memory views and pools it carries.
CODELOADER_DECLARE_TABLE(CoreRawMemoryTable, "Core.RawMemory", ExportType("platform::core::Memory"),
                         ExportType("platform::core::ReadOnlyMemory"),
                         ExportType("platform::core::ArraySegment"),
                         ExportType("platform::core::ReadOnlySequence"),
                         ExportType("platform::core::ArrayPool"))

// Engine.Json's reflection table: the record reader and writer it carries.
CODELOADER_DECLARE_TABLE(EngineJsonTable, "Engine.Json", ExportType("platform::json::ReadRecord"),
                         ExportType("platform::json::WriteRecord"))

}  // namespace game::launcher
