/*
 * Turns a page's JSON messages into PageMessage values, and the host's changes into JSON text,
 * using json-glib in both directions. parsePageMessage loads the text and dispatches on the "t"
 * member. It reads typed members with the small member helpers and returns a default kInvalid
 * message on any mismatch; load, event, key and cancel messages also pick up the "values" map.
 * Each writer builds one object with a JsonBuilder and hands it to generate, which serializes it
 * and releases the builder, so a builder is never touched after generate. Strings taken from
 * operations, pages and signal names go through addString, so the output stays valid UTF-8.
 */
#include "platform/html/PageProtocol.h"

#include <json-glib/json-glib.h>

#include <memory>

namespace windows::html {
namespace {

// Releases the parser's reference when the unique_ptr in parsePageMessage leaves scope, including
// on each early return.
struct ParserDeleter {
    void operator()(JsonParser* parser) const { g_object_unref(parser); }
};

// Gives the member only when it is present and a JSON string; a number, null, object or array all
// yield nullopt, so {"t":7} reads as having no type.
std::optional<std::string> memberString(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    if (node == nullptr || JSON_NODE_TYPE(node) != JSON_NODE_VALUE ||
        json_node_get_value_type(node) != G_TYPE_STRING) {
        return std::nullopt;
    }
    return std::string(json_node_get_string(node));
}

// json-glib stores JSON integers as gint64, so this accepts integers and gives nullopt for a
// string such as "84", a float or a boolean.
std::optional<std::int64_t> memberInt(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    if (node == nullptr || !JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != G_TYPE_INT64) {
        return std::nullopt;
    }
    return json_node_get_int(node);
}

/// A missing or non-boolean member counts as false.
bool memberBool(JsonObject* object, const char* name) {
    JsonNode* node = json_object_get_member(object, name);
    return node != nullptr && JSON_NODE_HOLDS_VALUE(node) &&
           json_node_get_value_type(node) == G_TYPE_BOOLEAN && json_node_get_boolean(node) != FALSE;
}

// Fills values from the "values" object, keyed by element id; an absent or non-object "values"
// leaves the map untouched. Each entry's "c", "i" and "v" are read independently, so a field of
// the wrong type stays unset rather than failing the message: {"S":{"i":2,"v":"x"}} gives index 2,
// value "x" and no checked.
void readValues(JsonObject* object, std::map<std::string, PageValue>& values) {
    JsonNode* node = json_object_get_member(object, "values");
    if (node == nullptr || !JSON_NODE_HOLDS_OBJECT(node)) {
        return;
    }
    JsonObject* all = json_node_get_object(node);
    // The list is freed below with g_list_free; its names belong to the object and are not freed
    // one by one.
    GList* names = json_object_get_members(all);
    for (GList* name = names; name != nullptr; name = name->next) {
        JsonNode* entry = json_object_get_member(all, static_cast<const char*>(name->data));
        // An entry that is not an object, such as "A":true, is skipped and adds no key.
        if (!JSON_NODE_HOLDS_OBJECT(entry)) {
            continue;
        }
        JsonObject* fields = json_node_get_object(entry);
        PageValue value;
        JsonNode* field = json_object_get_member(fields, "c");
        if (field != nullptr && JSON_NODE_HOLDS_VALUE(field) &&
            json_node_get_value_type(field) == G_TYPE_BOOLEAN) {
            value.checked = json_node_get_boolean(field) != FALSE;
        }
        field = json_object_get_member(fields, "i");
        if (field != nullptr && JSON_NODE_HOLDS_VALUE(field) &&
            json_node_get_value_type(field) == G_TYPE_INT64) {
            value.index = static_cast<std::int32_t>(json_node_get_int(field));
        }
        value.value = memberString(fields, "v");
        // Assignment replaces whatever is already under this id, so the map keeps one entry per
        // element.
        values[static_cast<const char*>(name->data)] = std::move(value);
    }
    g_list_free(names);
}

// Collects the string entries of the "ids" array; non-strings are dropped and duplicates collapse,
// so ["A","B",3] gives {A, B}.
void readIds(JsonObject* object, std::set<std::string>& ids) {
    JsonNode* node = json_object_get_member(object, "ids");
    if (node == nullptr || !JSON_NODE_HOLDS_ARRAY(node)) {
        return;
    }
    JsonArray* array = json_node_get_array(node);
    for (guint i = 0; i < json_array_get_length(array); ++i) {
        JsonNode* id = json_array_get_element(array, i);
        if (JSON_NODE_HOLDS_VALUE(id) && json_node_get_value_type(id) == G_TYPE_STRING) {
            ids.insert(json_node_get_string(id));
        }
    }
}

// Serializes the finished root in compact form, then drops the root, the generator and the builder
// itself. Each writer therefore calls this last, after closing all its objects and arrays.
std::string generate(JsonBuilder* builder) {
    JsonNode* root = json_builder_get_root(builder);
    JsonGenerator* generator = json_generator_new();
    json_generator_set_root(generator, root);
    gchar* text = json_generator_to_data(generator, nullptr);
    std::string result(text);
    g_free(text);
    g_object_unref(generator);
    json_node_unref(root);
    g_object_unref(builder);
    return result;
}

/// JSON strings must be UTF-8; text in another charset (a message's subject) is made valid first.
void addString(JsonBuilder* builder, std::string_view text) {
    // Valid input comes out unchanged; a byte outside UTF-8 is replaced, so the generated JSON
    // stays valid.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    json_builder_add_string_value(builder, valid);
    g_free(valid);
}

// The names written at the head of each operation array; the trailing empty string is reached only
// by a Kind value outside the enumerators.
const char* operationName(PageOperation::Kind kind) {
    switch (kind) {
        case PageOperation::Kind::kText:
            return "text";
        case PageOperation::Kind::kHtml:
            return "html";
        case PageOperation::Kind::kChecked:
            return "checked";
        case PageOperation::Kind::kIndex:
            return "index";
        case PageOperation::Kind::kValue:
            return "value";
        case PageOperation::Kind::kDisabled:
            return "disabled";
        case PageOperation::Kind::kVisible:
            return "visible";
        case PageOperation::Kind::kOptions:
            return "options";
        case PageOperation::Kind::kCaption:
            return "caption";
    }
    return "";
}

/// A "modal" message's builder with its type, id and page; the caller adds what else it has and ends it.
JsonBuilder* beginModal(std::uint64_t id, std::string_view page) {
    JsonBuilder* builder = json_builder_new();
    json_builder_begin_object(builder);
    json_builder_set_member_name(builder, "t");
    json_builder_add_string_value(builder, "modal");
    json_builder_set_member_name(builder, "id");
    json_builder_add_int_value(builder, static_cast<gint64>(id));
    json_builder_set_member_name(builder, "page");
    addString(builder, page);
    return builder;
}

}  // namespace

// Starts from a default PageMessage, whose kind is kInvalid, and sets the kind only after that
// type's members pass their checks, so every early return yields kInvalid.
PageMessage parsePageMessage(std::string_view text) {
    PageMessage message;
    std::unique_ptr<JsonParser, ParserDeleter> parser(json_parser_new());
    // Empty text, "{" and other unparsable input fail here; no error object is requested.
    if (!json_parser_load_from_data(parser.get(), text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return message;
    }
    JsonNode* root = json_parser_get_root(parser.get());
    // Valid JSON that is not an object, such as "[]" or "null", is refused.
    if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) {
        return message;
    }
    JsonObject* object = json_node_get_object(root);
    const std::optional<std::string> type = memberString(object, "t");
    // An empty optional never equals a string literal, so a missing or non-string "t" falls
    // through to the final else.
    if (type == "load") {
        message.kind = PageMessage::Kind::kLoad;
        readIds(object, message.ids);
    } else if (type == "event") {
        const std::optional<std::string> id = memberString(object, "id");
        const std::optional<std::string> what = memberString(object, "kind");
        // A missing or empty id, or a kind other than click or change (for example "hover"),
        // leaves the message invalid.
        if (!id || id->empty() || (what != "click" && what != "change")) {
            return message;
        }
        message.kind = PageMessage::Kind::kEvent;
        message.elementId = *id;
        message.event = what == "click" ? PageWindow::PageEvent::kClick : PageWindow::PageEvent::kChange;
    } else if (type == "key") {
        const std::optional<std::string> id = memberString(object, "id");
        const std::optional<std::int64_t> code = memberInt(object, "code");
        // The code must be an integer from 0 to 255, so 300 or the string "84" is refused. The
        // down and modifier flags are optional and default to false through memberBool.
        if (!id || id->empty() || !code || *code < 0 || *code > 255) {
            return message;
        }
        message.kind = PageMessage::Kind::kKey;
        message.elementId = *id;
        // For example, "code":84 with "ctrl":true and "meta":"yes" gives virtualKey 84, control
        // true and windows false, since a string is not a boolean.
        message.key = {.down = memberBool(object, "down"),
                       .virtualKey = static_cast<std::int32_t>(*code),
                       .control = memberBool(object, "ctrl"),
                       .alt = memberBool(object, "alt"),
                       .shift = memberBool(object, "shift"),
                       .windows = memberBool(object, "meta")};
    } else if (type == "cancel") {
        message.kind = PageMessage::Kind::kCancel;
    } else {
        return message;
    }
    // Reached only by the four known types; "values" is optional for each, so {"t":"cancel"} gives
    // an empty map.
    readValues(object, message.values);
    return message;
}

// Writes {"t":"set","ops":[...]} with one array per operation, in the given order: its name, its
// element id and one payload chosen by kind. A kChecked on "C" with number 1 becomes
// ["checked","C",true], and a kIndex on "S" with -1 becomes ["index","S",-1].
std::string writeOperations(const std::vector<PageOperation>& operations) {
    JsonBuilder* builder = json_builder_new();
    json_builder_begin_object(builder);
    json_builder_set_member_name(builder, "t");
    json_builder_add_string_value(builder, "set");
    json_builder_set_member_name(builder, "ops");
    json_builder_begin_array(builder);
    for (const PageOperation& operation : operations) {
        json_builder_begin_array(builder);
        json_builder_add_string_value(builder, operationName(operation.kind));
        addString(builder, operation.elementId);
        switch (operation.kind) {
            case PageOperation::Kind::kText:
            case PageOperation::Kind::kHtml:
            case PageOperation::Kind::kValue:
            case PageOperation::Kind::kCaption:
                addString(builder, operation.text);
                break;
            case PageOperation::Kind::kChecked:
            case PageOperation::Kind::kDisabled:
            case PageOperation::Kind::kVisible:
                // Any non-zero number means true.
                json_builder_add_boolean_value(builder, operation.number != 0);
                break;
            case PageOperation::Kind::kIndex:
                json_builder_add_int_value(builder, operation.number);
                break;
            case PageOperation::Kind::kOptions:
                // Options become an array of [value, text] pairs; an empty options vector still
                // writes [].
                json_builder_begin_array(builder);
                for (const PageOption& option : operation.options) {
                    json_builder_begin_array(builder);
                    addString(builder, option.value);
                    addString(builder, option.text);
                    json_builder_end_array(builder);
                }
                json_builder_end_array(builder);
                break;
        }
        json_builder_end_array(builder);
    }
    json_builder_end_array(builder);
    json_builder_end_object(builder);
    return generate(builder);
}

// Closes the object that beginModal left open: id 4 and "/message.html" give
// {"t":"modal","id":4,"page":"/message.html"}.
std::string writeModal(std::uint64_t id, std::string_view page) {
    JsonBuilder* builder = beginModal(id, page);
    json_builder_end_object(builder);
    return generate(builder);
}

// Adds a "window" object after "page". With a placement it holds x, y, w and h in that order;
// without one it stays {}.
std::string writeModalWindow(std::uint64_t id, std::string_view page,
                             const std::optional<WindowPlacement>& placement) {
    JsonBuilder* builder = beginModal(id, page);
    json_builder_set_member_name(builder, "window");
    json_builder_begin_object(builder);
    if (placement) {
        const std::pair<const char*, std::int32_t> members[] = {
            {"x", placement->x}, {"y", placement->y}, {"w", placement->width}, {"h", placement->height}};
        for (const auto& [name, value] : members) {
            json_builder_set_member_name(builder, name);
            json_builder_add_int_value(builder, value);
        }
    }
    json_builder_end_object(builder);
    // Two ends in a row: first the "window" object, then the message opened by beginModal.
    json_builder_end_object(builder);
    return generate(builder);
}

// The name itself becomes the "t" value, so "focus" gives {"t":"focus"}.
std::string writeSignal(std::string_view name) {
    JsonBuilder* builder = json_builder_new();
    json_builder_begin_object(builder);
    json_builder_set_member_name(builder, "t");
    addString(builder, name);
    json_builder_end_object(builder);
    return generate(builder);
}

}  // namespace windows::html
