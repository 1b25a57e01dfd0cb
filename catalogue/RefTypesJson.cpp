/*
 * Accepts JSON of any shape for a TestTable and writes one as {}, not null.
 */
#include "catalogue/RefTypes.h"

#include <nlohmann/json.hpp>

namespace game::catalogue {

void from_json(const nlohmann::json&, RefTypes::TestTable&) {}

void to_json(nlohmann::json& json, const RefTypes::TestTable&) { json = nlohmann::json::object(); }

}  // namespace game::catalogue
