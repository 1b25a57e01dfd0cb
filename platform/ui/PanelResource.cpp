/*
 * Parses panel JSON into an object name and an optional tree of elements. ReadPanelResource checks
 * the format and version, ReadLayout reads the panel's size and order, and TreeReader builds the
 * elements recursively from the root down. Each JSON object on the way is wrapped in a Fields,
 * which checks types and ranges and remembers which names were asked for. Finish must therefore
 * come after the last read of an object, or valid members would be reported as unknown. All errors
 * leave through Fields::Fail or the parse handler as UiError, and the partly built tree is freed
 * by its unique_ptr owners.
 */
#include "platform/ui/PanelResource.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

using nlohmann::json;

constexpr const char* FormatName = "ui-panel";
constexpr int FormatVersion = 1;
// Limits the recursion of TreeReader, so the nesting of a resource cannot use up the call stack
// there.
constexpr int MaxDepth = 32;

// The members of one JSON object, read by name; members never asked for are an error at Finish.
class Fields {
public:
    // The object and the resource name are held by reference and must outlive this reader; the
    // path is held by value because callers build it for each element.
    Fields(const json& object, std::string path, const std::string& resource)
        : _object(object), _path(std::move(path)), _resource(resource) {
        if (!_object.is_object()) Fail("must be a JSON object");
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw UiError("panel resource '" + _resource + "': " + _path + " " + what);
    }
    const std::string& Path() const noexcept { return _path; }

    // The name is recorded even when the member is absent. The returned pointer points into the
    // JSON object and is null when there is no such member; a JSON null is a present value, so the
    // typed readers refuse it rather than use their fallback.
    const json* Find(const std::string& name) {
        _read.insert(name);
        const auto found = _object.find(name);
        return found == _object.end() ? nullptr : &*found;
    }
    const json& Require(const std::string& name) {
        if (const json* value = Find(name)) return *value;
        Fail("lacks the member \"" + name + "\"");
    }

    std::string Text(const std::string& name, std::string fallback = {}) {
        const json* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_string()) Fail("member \"" + name + "\" must be a text");
        return value->get<std::string>();
    }
    bool Flag(const std::string& name, bool fallback) {
        const json* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_boolean()) Fail("member \"" + name + "\" must be true or false");
        return value->get<bool>();
    }
    // The range applies to a value that is present, not to the fallback. ReadLayout relies on
    // this: it passes fallback 0 with minimum 1, so a result of 0 can only mean that the member
    // was absent.
    long long Integer(const std::string& name, long long fallback, long long min, long long max) {
        const json* value = Find(name);
        if (value == nullptr) return fallback;
        return CheckInteger(*value, "member \"" + name + "\"", min, max);
    }
    // Whole numbers are accepted as well as fractions, unlike in Integer, which refuses 3.0.
    double Number(const std::string& name, double fallback) {
        const json* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_number()) Fail("member \"" + name + "\" must be a number");
        return value->get<double>();
    }
    Color Colour(const std::string& name, Color fallback) {
        const json* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_string()) Fail("member \"" + name + "\" must be a colour text");
        return ParseColour(value->get<std::string>(), name);
    }
    // Positions may be negative, down to -1048576, so an element can start left of or above its
    // parent; width and height start at 0. The fallback is used only when "rect" is absent as a
    // whole, since a shorter array is an error.
    Rect Frame(Rect fallback) {
        const json* value = Find("rect");
        if (value == nullptr) return fallback;
        if (!value->is_array() || value->size() != 4) Fail("member \"rect\" must be [x, y, width, height]");
        const auto at = [&](std::size_t i, long long min) {
            return static_cast<int>(CheckInteger((*value)[i], "member \"rect\"", min, 1 << 20));
        };
        return Rect{at(0, -(1 << 20)), at(1, -(1 << 20)), at(2, 0), at(3, 0)};
    }
    std::vector<std::string> Texts(const std::string& name) {
        std::vector<std::string> texts;
        const json* value = Find(name);
        if (value == nullptr) return texts;
        if (!value->is_array()) Fail("member \"" + name + "\" must be a list of texts");
        for (const auto& item : *value) {
            if (!item.is_string()) Fail("member \"" + name + "\" must be a list of texts");
            texts.push_back(item.get<std::string>());
        }
        return texts;
    }
    // The indices are checked for range only, not against the number of siblings, which is not
    // known while the group itself is being read.
    std::vector<std::size_t> Indices(const std::string& name) {
        std::vector<std::size_t> indices;
        const json* value = Find(name);
        if (value == nullptr) return indices;
        if (!value->is_array()) Fail("member \"" + name + "\" must be a list of indices");
        for (const auto& item : *value)
            indices.push_back(
                static_cast<std::size_t>(CheckInteger(item, "member \"" + name + "\"", 0, 1 << 20)));
        return indices;
    }

    // Compares the object's keys with the names recorded by Find and stops at the first one that
    // was not asked for. A member belonging to another kind, such as "url" on a text element, is
    // caught here too.
    void Finish() const {
        for (const auto& [key, value] : _object.items()) {
            if (!_read.contains(key)) Fail("has an unknown member \"" + key + "\"");
        }
    }

private:
    // The type is tested before the conversion, because get would otherwise silently cut 2.7 down
    // to 2. Both limits are included in the range.
    long long CheckInteger(const json& value, const std::string& what, long long min, long long max) const {
        if (!value.is_number_integer()) Fail(what + " must be a whole number");
        const auto number = value.get<long long>();
        if (number < min || number > max) {
            Fail(what + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
        }
        return number;
    }

    Color ParseColour(const std::string& text, const std::string& name) const {
        // The digit search starts after the '#', so a second '#' is refused as well. Checking the
        // whole shape first means that stoi below sees exactly two hexadecimal digits and cannot
        // throw.
        const bool shaped = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                            text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!shaped) Fail("member \"" + name + "\" must be \"#rrggbb\" or \"#rrggbbaa\"");
        const auto byte = [&](std::size_t at) {
            return static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16));
        };
        // Each pair starts at an odd position because of the leading '#'. "#ff8000" gives 255,
        // 128, 0 with alpha 255, and "#ff800080" gives the same colour with alpha 128.
        return Color{byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : std::uint8_t{255}};
    }

    const json& _object;
    std::string _path;
    const std::string& _resource;
    // Names asked for so far, whether or not the object has them.
    std::set<std::string> _read;
};

// The style passed in supplies the default for each member that is absent, which lets a caller
// such as ReadButton choose a different starting alignment.
TextStyle ReadStyle(Fields& fields, TextStyle style) {
    style.Font = fields.Text("font", style.Font);
    style.Size = static_cast<int>(fields.Integer("size", style.Size, 1, 512));
    style.Ink = fields.Colour("color", style.Ink);
    static const std::map<std::string, Align> alignments{
        {"left", Align::Left}, {"center", Align::Center}, {"right", Align::Right}};
    // An empty "align" counts as absent and keeps the alignment of the incoming style.
    if (const std::string align = fields.Text("align"); !align.empty()) {
        const auto found = alignments.find(align);
        if (found == alignments.end())
            fields.Fail("member \"align\" must be \"left\", \"center\" or \"right\"");
        style.Alignment = found->second;
    }
    style.Wrap = fields.Flag("wrap", style.Wrap);
    return style;
}

class TreeReader {
public:
    explicit TreeReader(const std::string& resource) : _resource(resource) {}

    // Builds one element: first the parts of its kind, then the members common to all kinds.
    // ReadKind recurses for components, so a child is complete before its parent is, and an error
    // inside a child carries the child's path.
    std::unique_ptr<Element> Read(const json& value, const std::string& path, Rect defaultFrame, int depth) {
        Fields fields(value, path, _resource);
        // The root has depth 0 and each list of children adds 1, so depth 32 is still read and
        // depth 33 is refused. The test comes before ReadKind, which is where the recursion goes
        // on.
        if (depth > MaxDepth) fields.Fail("is nested deeper than " + std::to_string(MaxDepth) + " levels");
        const std::string kind = fields.Text("kind");
        std::unique_ptr<Element> element = ReadKind(kind, fields, depth);
        element->SetName(fields.Text("name"));
        element->SetFrame(fields.Frame(defaultFrame));
        element->SetVisible(fields.Flag("visible", true));
        // By now both ReadKind and the common members have asked for their names, so whatever
        // remains is unknown.
        fields.Finish();
        return element;
    }

private:
    std::unique_ptr<Element> ReadKind(const std::string& kind, Fields& fields, int depth) {
        if (kind == "image") return ReadImage(fields);
        if (kind == "text") return ReadText(fields);
        if (kind == "progress") return ReadProgress(fields);
        if (kind == "group") return ReadGroup(fields);
        if (kind == "dropdown") return ReadDropDown(fields);
        if (kind == "input") return ReadInput(fields);
        if (kind == "button") return ReadButton(fields);
        if (kind == "component") return ReadComponent(fields, depth);
        // Text returns an empty string for an absent "kind", so this tells a missing kind from a
        // misspelt one. Fail does not return, hence no return statement at the end.
        if (kind.empty()) fields.Fail("lacks the member \"kind\"");
        fields.Fail("has the unknown kind \"" + kind + "\"");
    }

    static std::unique_ptr<Element> ReadImage(Fields& fields) {
        auto image = std::make_unique<Image>();
        image->SetUrl(fields.Text("url"));
        image->Fill = fields.Colour("fill", image->Fill);
        return image;
    }
    static std::unique_ptr<Element> ReadText(Fields& fields) {
        auto text = std::make_unique<TextField>();
        text->Style = ReadStyle(fields, text->Style);
        text->SetTemplate(fields.Flag("template", false));
        text->SetText(fields.Text("text"));
        return text;
    }
    static std::unique_ptr<Element> ReadProgress(Fields& fields) {
        auto bar = std::make_unique<ProgressBar>();
        const double min = fields.Number("min", 0);
        const double max = fields.Number("max", 100);
        // SetRange refuses such a range too, but its message would lack the resource name and the
        // element's path.
        if (!(min < max)) fields.Fail("needs \"min\" below \"max\"");
        bar->SetRange(min, max);
        // Without "value" the bar starts at its own minimum: with min 20 and max 60 it holds 20
        // and is drawn empty. A value outside the range is stored as given and only clamped when
        // the filled share is computed.
        bar->SetValue(fields.Number("value", min));
        bar->Track = fields.Colour("track", bar->Track);
        bar->Fill = fields.Colour("fill", bar->Fill);
        return bar;
    }
    static std::unique_ptr<Element> ReadGroup(Fields& fields) {
        auto group = std::make_unique<Group>();
        group->Members = fields.Indices("members");
        return group;
    }
    static std::unique_ptr<Element> ReadDropDown(Fields& fields) {
        auto list = std::make_unique<DropDown>();
        list->Style = ReadStyle(fields, list->Style);
        list->Fill = fields.Colour("fill", list->Fill);
        list->SetItems(fields.Texts("items"));
        // The items must be set before this, because their count gives both the default and the
        // upper limit of "selected". Three items allow -1 to 2 with default 0; an empty list
        // allows only -1, which is also its default.
        const auto count = static_cast<long long>(list->Items().size());
        list->SetSelectedIndex(
            static_cast<int>(fields.Integer("selected", count == 0 ? -1 : 0, -1, count - 1)));
        return list;
    }
    static std::unique_ptr<Element> ReadInput(Fields& fields) {
        auto input = std::make_unique<TextInput>();
        input->Style = ReadStyle(fields, input->Style);
        input->Fill = fields.Colour("fill", input->Fill);
        input->Prompt = fields.Text("prompt");
        // An absent "maxLength" gives 0, which stands for no limit; the largest accepted value is
        // 65536.
        input->MaxLength = static_cast<std::size_t>(fields.Integer("maxLength", 0, 0, 1 << 16));
        input->SetText(fields.Text("text"));
        return input;
    }
    static std::unique_ptr<Element> ReadButton(Fields& fields) {
        auto button = std::make_unique<Button>();
        // Buttons centre their title unless the resource gives "align"; the other style members
        // keep the TextStyle defaults.
        TextStyle centred;
        centred.Alignment = Align::Center;
        button->Style = ReadStyle(fields, centred);
        button->Fill = fields.Colour("fill", button->Fill);
        button->Icon = fields.Text("icon");
        button->SetTitle(fields.Text("title"));
        return button;
    }
    // Reads the children in list order, which fixes the index by which each is addressed. The
    // component owns each child as soon as it is added, so an error in a later child frees the
    // earlier ones with it.
    std::unique_ptr<Element> ReadComponent(Fields& fields, int depth) {
        auto component = std::make_unique<Component>();
        component->Background = fields.Colour("background", component->Background);
        component->BlocksInput = fields.Flag("blocksInput", false);
        if (const json* children = fields.Find("children")) {
            if (!children->is_array()) fields.Fail("member \"children\" must be a list of elements");
            for (std::size_t i = 0; i < children->size(); ++i) {
                // Paths grow by one step per level, for example "root.children[2]" and below it
                // "root.children[2].children[0]".
                const std::string path = fields.Path() + ".children[" + std::to_string(i) + "]";
                // A child without "rect" gets a default Rect, not the size of its parent; only the
                // root inherits a size.
                component->Add(Read((*children)[i], path, Rect{}, depth + 1));
            }
        }
        return component;
    }

    const std::string& _resource;
};

PanelLayout ReadLayout(const json& value, const std::string& resource) {
    Fields fields(value, "panel", resource);
    PanelLayout layout;
    // An explicit 0 fails the range check with its own message, while an absent member yields 0
    // and is caught by the test below. The upper limit is 16384.
    layout.Width = static_cast<int>(fields.Integer("width", 0, 1, 1 << 14));
    layout.Height = static_cast<int>(fields.Integer("height", 0, 1, 1 << 14));
    if (layout.Width == 0 || layout.Height == 0) fields.Fail("needs \"width\" and \"height\"");
    layout.Order = static_cast<int>(fields.Integer("order", 0, -(1 << 20), 1 << 20));
    // The size must be known before the root is read, since a root without "rect" covers the whole
    // panel from 0, 0.
    auto root =
        TreeReader(resource).Read(fields.Require("root"), "root", Rect{0, 0, layout.Width, layout.Height}, 0);
    // The cast below has no check of its own and is valid only because the kind has been tested
    // here. Until release, the tree is still owned by root and is freed if this fails.
    if (root->GetKind() != Kind::Component) fields.Fail("member \"root\" must be of kind \"component\"");
    layout.Root.reset(static_cast<Component*>(root.release()));
    fields.Finish();
    return layout;
}

}  // namespace

// The result keeps nothing of the JSON document or of the text: strings are copied out and the
// elements belong to the returned layout, so both inputs may go away after the call.
PanelDocument ReadPanelResource(std::string_view text, const std::string& resourceName) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw UiError("panel resource '" + resourceName + "' is not valid JSON: " + error.what());
    }
    Fields fields(document, "document", resourceName);
    // Format and version are tested before any other member, so a JSON object of another sort is
    // reported as such and not by its first unknown member.
    if (fields.Text("format") != FormatName)
        fields.Fail("is not a panel resource (\"format\" must be \"ui-panel\")");
    // An absent version reads as 0 and is refused like any other wrong one.
    if (fields.Integer("version", 0, 0, 1 << 20) != FormatVersion)
        fields.Fail("has a \"version\" other than " + std::to_string(FormatVersion));
    PanelDocument result;
    result.ObjectName = fields.Text("object", resourceName);
    // This also catches an empty resource name that was taken as the default.
    if (result.ObjectName.empty()) fields.Fail("member \"object\" must not be empty");
    if (const nlohmann::json* panel = fields.Find("panel")) result.Panel = ReadLayout(*panel, resourceName);
    fields.Finish();
    return result;
}

}  // namespace platform::ui
