// MessageParser, FieldCodec and CheckNotNull: the small layer the game's code uses over the
// Protocol Buffers runtime (libprotobuf) to read and write messages of a type it knows.
//
// A MessageParser<T> makes an empty message with its factory and parses bytes into it: On
// success it returns the message; on failure (bytes that are not a T) it throws
// std::invalid_argument; a parser with a none factory throws NullReferenceError. A
// FieldCodec<T> reads and writes one message field with its tag: the field key, the length and
// the message's bytes. CheckNotNull throws std::invalid_argument naming the parameter when the
// value is none. Values; any thread, as the messages allow.
#pragma once

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/core/Delegate.h"

namespace platform::protobuf {

// `value` is a pointer or a handle.
template <typename T>
const T& CheckNotNull(const T& value, const char* parameterName) {
    if (!value)
        throw std::invalid_argument(std::string(parameterName ? parameterName : "value") + " is none");
    return value;
}

template <typename T>
class MessageParser {
public:
    using Factory = core::Delegate<std::unique_ptr<T>()>;

    explicit MessageParser(Factory factory) : _factory(std::move(factory)) {}

    std::unique_ptr<T> ParseFrom(std::span<const std::uint8_t> bytes) const {
        std::unique_ptr<T> message = _factory();
        if (!message) throw std::invalid_argument("the message factory made no message");
        if (!message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
            throw std::invalid_argument("the bytes are not a message of this type");
        return message;
    }

private:
    Factory _factory;
};

template <typename T>
class FieldCodec {
public:
    // A codec for length-delimited message fields with the field key `tag`.
    static FieldCodec ForMessage(std::uint32_t tag, MessageParser<T> parser) {
        return FieldCodec(tag, std::move(parser));
    }

    std::uint32_t Tag() const noexcept { return _tag; }

    void Write(std::string& output, const T& message) const {
        google::protobuf::io::StringOutputStream stream(&output);
        google::protobuf::io::CodedOutputStream coded(&stream);
        coded.WriteVarint32(_tag);
        coded.WriteVarint32(static_cast<std::uint32_t>(message.ByteSizeLong()));
        message.SerializeWithCachedSizes(&coded);
    }
    // Reads one field that starts at the front of `input`; throws std::invalid_argument when
    // the key is not this codec's or the length runs past the input.
    std::unique_ptr<T> Read(std::span<const std::uint8_t> input) const {
        google::protobuf::io::CodedInputStream coded(input.data(), static_cast<int>(input.size()));
        std::uint32_t length = 0;
        if (coded.ReadTag() != _tag || !coded.ReadVarint32(&length))
            throw std::invalid_argument("the bytes do not start with this message field");
        const auto offset = static_cast<std::size_t>(coded.CurrentPosition());
        if (length > input.size() - offset)
            throw std::invalid_argument("the message field runs past the input");
        return _parser.ParseFrom(input.subspan(offset, length));
    }

private:
    FieldCodec(std::uint32_t tag, MessageParser<T> parser) : _tag(tag), _parser(std::move(parser)) {}
    std::uint32_t _tag;
    MessageParser<T> _parser;
};

}  // namespace platform::protobuf
