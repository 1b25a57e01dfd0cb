// The JSON entries of the catalogue: the engine's record reader and writer for a reference type
// of the catalogue, and the JSON library's text helper that its inline functions call. Carried
// by the engine's JSON module (Engine.Json).
#pragma once

#include "catalogue/RefTypes.h"
#include "platform/json/Json.h"

#define CATALOGUE_NS ::game::catalogue
#define CATALOGUE_JSON()                                                                           \
    CATALOGUE_EXPLICIT CATALOGUE_NS::RefTypes::TestTable                                           \
        platform::json::ReadRecord<CATALOGUE_NS::RefTypes::TestTable>(std::string_view);           \
    CATALOGUE_EXPLICIT std::string platform::json::WriteRecord<CATALOGUE_NS::RefTypes::TestTable>( \
        const CATALOGUE_NS::RefTypes::TestTable&);                                                 \
    CATALOGUE_EXPLICIT void nlohmann::detail::replace_substring<std::string>(                      \
        std::string&, const std::string&, const std::string&);
