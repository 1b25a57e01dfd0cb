#include "platform/json/Json.h"

namespace platform::json {

nlohmann::json ParseObject(std::string_view text) {
    if (text.empty()) throw JsonError("the JSON text is empty");
    auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) throw JsonError("the text is not JSON: " + std::string(text.substr(0, 80)));
    if (!json.is_object()) throw JsonError("the JSON text is not an object");
    return json;
}

}  // namespace platform::json
