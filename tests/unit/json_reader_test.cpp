// The JSON reader's contract on texts from outside: one value and nothing after it (a NUL byte
// included), nesting bounded, every repeated key known per object.
#include "base/json.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// Builds `depth` nested empty arrays; for example, `nested(3)` is "[[[]]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, OneValueAndNothingAfterIt) {
  const std::string nul(1, '\0');
  struct Case {
    std::string text;
    std::string error;  // empty: read
  };
  // The error texts carry line and column. The object `{"name":""}` is 11 characters, so the NUL
  // after it sits at column 12. After "[1,", the NUL at column 4 ends the input inside the array,
  // so the trailing "2]" is never read. Exactly `kMaxJsonDepth` levels parse; one more fails.
  const Case cases[] = {
      {" \t\r\n{\"name\":\"\"} \n", ""},
      {"{\"name\":\"\"}" + nul + "\xff", "parse error at line 1, column 12: syntax error while parsing value - "
                                         "unexpected NUL byte; expected end of input"},
      {"[1]\n" + nul, "parse error at line 2, column 1: syntax error while parsing value - unexpected NUL byte; "
                      "expected end of input"},
      {"{} x", "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: "
               "'{} x'; expected end of input"},
      {"[1," + nul + "2]", "parse error at line 1, column 4: syntax error while parsing value - unexpected end of "
                           "input; expected '[', '{', or a literal"},
      {nested(kMaxJsonDepth), ""},
      {nested(kMaxJsonDepth + 1), "nesting deeper than 512 levels"},
      {"{\"a\":" + nested(100000) + "}", "nesting deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed.ok()) << parsed.error();
    } else {
      // Only 40 characters are printed, since some texts are 200,000 bytes long.
      ASSERT_FALSE(parsed.ok()) << c.text.substr(0, 40);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

TEST(JsonReader, KnowsEveryRepeatedKeyOfEachObjectAfterAMove) {
  auto parsed = parse_json(R"({"x":1,"x":2,"list":[{"a":1},{"a":1,"b":2,"a":3}],"inner":{"id":"p","id":"q"}})");
  ASSERT_TRUE(parsed.ok());
  ParsedJson moved = std::move(parsed).value();  // replies travel by move
  const Json& v = moved.value;
  const RepeatedKeys& repeated = moved.repeated;
  // `has` takes an object node and a key, so each object keeps its own record of repeated keys,
  // and the record still answers for the nodes of the moved value.
  EXPECT_TRUE(repeated.has(v, "x"));
  EXPECT_FALSE(repeated.has(v, "list"));
  EXPECT_FALSE(repeated.has(v["list"][0], "a"));
  EXPECT_TRUE(repeated.has(v["list"][1], "a"));
  EXPECT_FALSE(repeated.has(v["list"][1], "b"));
  EXPECT_TRUE(repeated.has(v["inner"], "id"));
  EXPECT_FALSE(repeated.has(v["list"], "a"));  // not an object
  EXPECT_EQ(v["inner"]["id"], "q");            // the later value wins
  ASSERT_TRUE(moved.duplicate);
  EXPECT_EQ(moved.duplicate->key, "x");  // the first, for the argument messages
}

TEST(JsonReader, CommandArgumentsWithTrailingBytesOrDeepNestingAreNotJson) {
  TestApp t;
  // Trailing bytes and deep nesting both make the argument text unreadable as JSON, so the command
  // reports a bytes payload instead of a JSON error.
  const std::string bytes_payload = "invalid args `path` for command `file_exists`: command file_exists expected a "
                                    "value for key path but the IPC call used a bytes payload";
  const std::string trailing = std::string(R"({"path":"main.tex"})") + '\0' + "\xff";
  EXPECT_EQ(error_of(call(t.app, "file_exists", trailing)), bytes_payload);
  EXPECT_EQ(error_of(call(t.app, "file_exists", R"({"path":"main.tex","x":)" + nested(100000) + "}")), bytes_payload);
  // The same argument without the extras passes parsing, and fails only because no project is
  // open.
  EXPECT_EQ(error_of(call(t.app, "file_exists", R"({"path":"main.tex"})")), "No project is open");
}

// The size told beforehand is the size of the text the writer makes, byte for byte.
TEST(JsonWriter, StringSizeIsTheWrittenSize) {
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  // The cases cover the empty string, every ASCII byte, NULs, the characters JSON escapes, the
  // byte 0x7f, and multi-byte UTF-8 text.
  const std::string cases[] = {"", "plain", every_ascii, std::string(3, '\0'), "\"\\/\b\f\n\r\t\x7f",
                               "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9 caf\xc3\xa9 \xf0\x9f\x93\x84"};
  for (const auto& text : cases) EXPECT_EQ(json_string_size(text), to_json_text(Json(text)).size()) << text;
}

}  // namespace
}  // namespace vellora::test
