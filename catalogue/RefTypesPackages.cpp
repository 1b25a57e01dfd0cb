// RefTypes' package entries: the Protocol Buffers runtime, the JSON reader and the
// arbitrary-precision integer.
#include <gmpxx.h>
#include <google/protobuf/message.h>
#include <google/protobuf/repeated_field.h>

#include <string>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypes.h"
#include "platform/json/Json.h"
#include "platform/protobuf/MessageCodec.h"

namespace game::catalogue {

using google::protobuf::Message;
namespace protobuf = platform::protobuf;

// The containers are empty, so no loop body runs, but each loop still compiles the iterators of
// its container. Messages are visited by reference because Message is an abstract class and cannot
// be copied into a loop variable.
void RefTypes::RefMessageTypes() {
    const google::protobuf::RepeatedField<std::int32_t> integers;
    for (const std::int32_t value : integers) static_cast<void>(value);
    const google::protobuf::RepeatedPtrField<std::string> texts;
    for (const std::string& text : texts) static_cast<void>(text);
    google::protobuf::RepeatedPtrField<Message> messages;
    for (Message& message : messages) static_cast<void>(message);
    // This parser is built from an empty factory, while RefMessageCodec passes nullptr to the same
    // constructor.
    const protobuf::MessageParser<Message> parser(protobuf::MessageParser<Message>::Factory{});
    static_cast<void>(protobuf::FieldCodec<Message>::ForMessage(0, parser));
    static_cast<void>(protobuf::CheckNotNull(Ref{}, nullptr));
}

void RefTypes::RefMessageCodec() {
    static_cast<void>(
        protobuf::FieldCodec<Message>::ForMessage(0, protobuf::MessageParser<Message>(nullptr)));
}

// The conversion to TestTable is the from_json defined in RefTypesJson.cpp.
void RefTypes::RefJson() { static_cast<void>(platform::json::ReadRecord<TestTable>("")); }

// A default mpz_class is 0, and get_str writes in base 10 unless told otherwise, giving "0".
void RefTypes::RefNumerics() { static_cast<void>(mpz_class().get_str()); }

}  // namespace game::catalogue
