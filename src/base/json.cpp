/*
 * Parses JSON text through a SAX handler that builds the value tree itself, so that it can bound
 * nesting and note object keys that repeat. parse_json runs the handler, trims the library prefix
 * from its failure text, and then refuses any NUL byte. parse_json_strict also refuses the first
 * repeated key. RepeatedKeys files each repeated key under the identity of the object that held
 * it, so callers can later ask about that object. The writers produce compact text, and
 * json_string_size predicts the size of one string in it.
 */
#include "base/json.h"

#include <vector>

namespace vellora {
namespace {

// Builds the DOM while noting the first repeated key of any object.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  // root receives the value placed while the stack is empty. duplicate keeps only the first repeat
  // seen; every repeat also goes into repeated.
  Json root;
  std::optional<DuplicateKey> duplicate;
  // Set by parse_error or too_deep; parse_json falls back to "invalid JSON" when it is empty.
  std::string error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }

  RepeatedKeys repeated;

  bool start_object(std::size_t) override {
    if (too_deep()) return false;
    Json* slot = place(Json::object());
    stack_.push_back(slot);
    return true;
  }
  // The test runs before the key is stored, so it sees only earlier members. For
  // {"a":{"x":1,"x":2}} the report is top key a, key x; a repeat at the top level gives the
  // repeated key as both fields.
  bool key(string_t& k) override {
    Json& object = *stack_.back();
    if (object.contains(k)) {
      if (!duplicate) duplicate = DuplicateKey{stack_.size() == 1 ? k : top_key_, k};
      repeated.add(object, k);
    }
    if (stack_.size() == 1) top_key_ = k;
    // place stores the member's value under this key; operator[] there overwrites an earlier value
    // of a repeated key, so the later one wins.
    pending_key_ = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (too_deep()) return false;
    Json* slot = place(Json::array());
    stack_.push_back(slot);
    return true;
  }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  // Keeps the library's message; returning false stops the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  std::vector<Json*> stack_;
  std::string pending_key_;
  std::string top_key_;

  bool too_deep() {
    // Checked before the push, so stack_ never holds more than kMaxJsonDepth open containers, and
    // the next opening bracket is refused.
    if (stack_.size() < kMaxJsonDepth) return false;
    error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return true;
  }
  bool put(Json v) {
    place(std::move(v));
    return true;
  }
  // Returns where the value now lives, so that a new container can be pushed on stack_. Only the
  // top container ever gains members, so the containers below it stay at fixed spots in their
  // parents until they close.
  Json* place(Json v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    Json& slot = parent[pending_key_];
    slot = std::move(v);
    return &slot;
  }
};

// "parse error at line 1, column 3: " for the byte at `offset` (the reader's own form).
std::string position_text(std::string_view text, std::size_t offset) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1) + ": ";
}

// nlohmann's messages carry its own prefix ("[json.exception.parse_error.101] ").
std::string clean_parse_message(const std::string& what) {
  // Everything up to and including the first "] " is dropped. A message without it is kept whole,
  // as is the handler's own depth message.
  auto pos = what.find("] ");
  return pos == std::string::npos ? what : what.substr(pos + 2);
}

}  // namespace

std::string RepeatedKeys::entry(const Json& object, std::string_view key) {
  // The fixed-width address comes first, so two different objects can never produce the same
  // entry, whatever their keys.
  const void* members = &object.get_ref<const Json::object_t&>();
  std::string out(reinterpret_cast<const char*>(&members), sizeof members);
  out += key;
  return out;
}

void RepeatedKeys::add(const Json& object, std::string_view key) { entries_.insert(entry(object, key)); }

bool RepeatedKeys::has(const Json& object, std::string_view key) const {
  // is_object is tested first because get_ref throws on any other kind.
  return object.is_object() && entries_.count(entry(object, key)) > 0;
}

Result<ParsedJson> parse_json(std::string_view text) {
  StrictBuilder builder;
  // strict=true makes any text after the value other than whitespace fail; the final false leaves
  // comments refused.
  bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
  if (!ok) return err(clean_parse_message(builder.error.empty() ? "invalid JSON" : builder.error));
  // nlohmann's reader takes a NUL byte between tokens for the end of the input. Inside a value it
  // then fails; after the value it would stop there and let whatever follows pass.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return err(position_text(text, nul) + "syntax error while parsing value - unexpected NUL byte; expected end of input");
  // Moving root keeps the member tables that repeated refers to, so its entries hold for the
  // returned value.
  return ParsedJson{std::move(builder.root), std::move(builder.duplicate), std::move(builder.repeated)};
}

Result<Json> parse_json_strict(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::move(parsed).take_error();
  // Only the first repeat is named: {"x":1,"x":2} gives "duplicate field `x`".
  if (parsed->duplicate) return err("duplicate field `" + parsed->duplicate->key + "`");
  return std::move(parsed->value);
}

std::string to_json_text(const Json& value) {
  // ensure_ascii=false leaves non-ASCII UTF-8 unescaped, which json_string_size relies on when it
  // counts each such byte as one.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string to_json_text(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::uint64_t json_string_size(std::string_view text) {
  // Two for the quotes.
  std::uint64_t size = 2;
  for (const char c : text) {
    switch (c) {
      // For a"<0x01>, the count is 2 + 1 + 2 + 6 = 11.
      case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t': size += 2; break;
      default: size += static_cast<unsigned char>(c) < 0x20 ? 6 : 1;
    }
  }
  return size;
}

}  // namespace vellora
