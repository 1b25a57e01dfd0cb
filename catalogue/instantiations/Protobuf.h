// The Protocol Buffers entries of the catalogue. The repeated fields of 32-bit integers and of
// strings are compiled into libprotobuf itself (its headers declare them so); the catalogue
// adds the repeated field of messages, the parser, the field codec and the precondition check.
// Carried by the Protocol Buffers module (Codec.Protobuf).
#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/repeated_ptr_field.h>

#include <memory>

#include "catalogue/CatalogueTypes.h"
#include "platform/protobuf/MessageCodec.h"

#define CATALOGUE_NS ::game::catalogue
#define CATALOGUE_MESSAGE google::protobuf::Message
#define CATALOGUE_MESSAGES google::protobuf::RepeatedPtrField<CATALOGUE_MESSAGE>

#define CATALOGUE_PROTOBUF()                                                                         \
    CATALOGUE_EXPLICIT CATALOGUE_MESSAGES::~RepeatedPtrField();                                      \
    CATALOGUE_EXPLICIT CATALOGUE_MESSAGES::iterator CATALOGUE_MESSAGES::begin();                     \
    CATALOGUE_EXPLICIT CATALOGUE_MESSAGES::iterator CATALOGUE_MESSAGES::end();                       \
    CATALOGUE_EXPLICIT int CATALOGUE_MESSAGES::size() const;                                         \
    CATALOGUE_EXPLICIT class google::protobuf::internal::RepeatedPtrIterator<CATALOGUE_MESSAGE>;     \
    CATALOGUE_EXPLICIT class google::protobuf::internal::RepeatedIterator<const std::int32_t>;       \
    CATALOGUE_EXPLICIT class platform::protobuf::MessageParser<CATALOGUE_MESSAGE>;                   \
    CATALOGUE_EXPLICIT class platform::protobuf::FieldCodec<CATALOGUE_MESSAGE>;                      \
    CATALOGUE_EXPLICIT class platform::core::Delegate<std::unique_ptr<CATALOGUE_MESSAGE>()>;         \
    CATALOGUE_EXPLICIT const CATALOGUE_NS::Ref& platform::protobuf::CheckNotNull<CATALOGUE_NS::Ref>( \
        const CATALOGUE_NS::Ref&, const char*);
