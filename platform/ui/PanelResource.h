// PanelResource: the toolkit's panel resource format (JSON) and its reader.
//
// A panel resource is a file among the app's built-in resources named "<Name>.panel.json". It
// describes one scene object; instantiating it (Ui registers the instantiator with the engine's
// resources) makes that object and, when the resource has a "panel", a Panel component on it
// holding a fresh element tree. Layout of the document:
//
//   {
//     "format": "ui-panel",            required, exactly this text
//     "version": 1,                    required; this reader knows version 1
//     "object": "LauncherPanel",       scene object name; default: the resource name
//     "panel": {                       optional; without it the object has no Panel component
//       "width": 1280, "height": 720,  the panel's design size in pixels (required, > 0)
//       "order": 0,                    draw order among panels; higher draws on top (default 0)
//       "root": <element>              required; must be of kind "component"
//     }
//   }
//
// An element is an object with "kind" and optional common members:
//   "kind": "image" | "text" | "progress" | "group" | "dropdown" | "input" | "button" | "component"
//   "name": text shown in error messages only (children are addressed by index)
//   "rect": [x, y, width, height] in the parent's coordinates (the root defaults to the panel)
//   "visible": true | false (default true)
// and members of its kind:
//   image:     "url" (resource name of a PNG or JPEG), "fill" (colour under the picture)
//   text:      "text", "template" (true: "{name}" placeholders are variables), text style
//   progress:  "min" (0), "max" (100), "value" (0), "track", "fill" (colours)
//   group:     "members": [sibling indices that the group shows and hides]
//   dropdown:  "items": [texts], "selected" (index, default 0 or -1 when empty), "fill", text style
//   input:     "text", "prompt", "maxLength" (characters, 0 = none), "fill", text style
//   button:    "title", "fill", "icon" (resource name of a picture), text style
//   component: "background" (colour), "blocksInput" (bool), "children": [elements]
// Text style members: "font" (name; empty = the default font), "size" (pixels), "color",
// "align" ("left" | "center" | "right"), "wrap" (bool). Colours are "#rrggbb" or "#rrggbbaa".
//
// The reader is strict: an unknown member, a wrong type or a value out of range is an error that
// names the resource and the element's path (e.g. "root.children[16].children[4]"), so a typo in
// a resource fails the build's tests instead of drawing something else. Nesting deeper than 32
// levels is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Component.h"

namespace platform::ui {

struct PanelLayout {
    int Width = 0;
    int Height = 0;
    int Order = 0;
    std::unique_ptr<Component> Root;
};

struct PanelDocument {
    std::string ObjectName;
    std::optional<PanelLayout> Panel;
};

// Reads a panel resource. On success returns the object name and, if present, a new element
// tree; on failure throws UiError naming `resourceName` and what is wrong where.
PanelDocument ReadPanelResource(std::string_view text, const std::string& resourceName);

}  // namespace platform::ui
