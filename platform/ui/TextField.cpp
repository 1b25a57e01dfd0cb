/*
 * Works out the text a field draws from its raw text. Changing the raw text or the template flag
 * rebuilds the display string at once through Refresh, while variables wait in a staging map until
 * FlushVars merges them and rebuilds a single time.
 */
#include "platform/ui/TextField.h"

namespace platform::ui {

namespace {

bool IsNameChar(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Fills "{name}" placeholders in one pass; text between braces that is no variable name, and
// names without a value, are copied as they are.
std::string Expand(const std::string& text, const std::map<std::string, std::string, std::less<>>& vars) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string::npos) break;
        std::size_t end = open + 1;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        out.append(text, pos, open - pos);
        const std::string_view name(text.data() + open + 1, end - open - 1);
        const auto found = vars.find(name);
        if (end < text.size() && text[end] == '}' && !name.empty() && found != vars.end()) {
            out += found->second;
            pos = end + 1;
        } else {
            // Consumes the brace alone and resumes right after it, so a later placeholder is still
            // found: with b = 1, "{a{b}" becomes "{a1".
            out += '{';
            pos = open + 1;
        }
    }
    out.append(text, pos);
    return out;
}

}  // namespace

void TextField::SetText(std::string text) {
    _text = std::move(text);
    Refresh();
}

void TextField::SetTemplate(bool isTemplate) {
    _template = isTemplate;
    Refresh();
}

void TextField::SetVar(const std::string& name, std::string value) {
    _template = true;
    _staged.insert_or_assign(name, std::move(value));
}

void TextField::FlushVars() {
    _template = true;
    // A staged value replaces the applied one of the same name; applied names that were not staged
    // again keep their earlier value.
    for (auto& [name, value] : _staged) _applied.insert_or_assign(name, std::move(value));
    _staged.clear();
    Refresh();
}

void TextField::Refresh() { _display = _template ? Expand(_text, _applied) : _text; }

}  // namespace platform::ui
