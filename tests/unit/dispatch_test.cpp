// The dispatcher: exact name matching and the argument reader's complaint texts.
#include "lib/route.h"
#include "support/test_app.h"

namespace vellora::test {
namespace {

// Names match only exactly: a change of case, a space at either end, a letter missing or added and
// the empty name are each refused, and the complaint quotes the name as sent, so " get_settings"
// gives "Command  get_settings not found" with two spaces.
TEST(Dispatch, UnknownOrMisspelledNamesAreNotFound) {
  TestApp t;
  for (std::string name : {"Read_pdf", "read_pdf ", " get_settings", "GET_SETTINGS", "get_setting", "", "get_settingsx"}) {
    auto reply = call(t.app, name);
    EXPECT_EQ(error_of(reply), "Command " + name + " not found") << name;
  }
}

// A key the command never reads does not make the call fail.
TEST(Dispatch, ExtraKeysAreIgnored) {
  TestApp t;
  auto reply = call(t.app, "get_settings", R"({"unused": [1, 2, 3]})");
  EXPECT_TRUE(reply.ok) << reply.body;
}

// Each kind of argument, decoded through a request with its complaint text.
struct DecodeCase {
  const char* args;
  const char* expected;  // the decoded value as JSON, or the complaint
};

// Decodes key x of args_text as one kind under the command name "probe", which every complaint
// text quotes; the reply callback does nothing.
Json decode_with(const char* kind, const char* args_text) {
  auto request = make_request("probe", args_text, false, [](Reply) {});
  Args args(request);
  auto as_json = [](auto r) -> Json {
    if (!r) return Json(r.error());
    if constexpr (requires { r->has_value(); }) {
      if (!r->has_value()) return Json("<none>");
      return Json(**r);
    } else {
      return Json(*r);
    }
  };
  std::string k = kind;
  if (k == "string") return as_json(args.string("x"));
  if (k == "optional string") return as_json(args.optional_string("x"));
  if (k == "u32") return as_json(args.u32("x"));
  if (k == "optional u32") return as_json(args.optional_u32("x"));
  if (k == "f64") return as_json(args.f64("x"));
  if (k == "bool") return as_json(args.boolean("x"));
  if (k == "list") return as_json(args.string_list("x"));
  // A kind that no branch names gives a text no case expects, so a misspelled kind fails instead
  // of passing.
  return Json("unknown kind");
}

TEST(Dispatch, ArgumentKindsDecodeWithTheReadersTexts) {
  // Error cases hold only the reader's text, appended to this prefix: {"x":5} read as a string
  // must give the prefix followed by "invalid type: integer `5`, expected a string".
  const std::string prefix = "invalid args `x` for command `probe`: ";
  struct Case {
    const char* kind;
    const char* args;
    Json expected;
    bool error;
  };
  const Case cases[] = {
      {"string", R"({"x":"a b"})", "a b", false},
      {"string", R"({"x":5})", "invalid type: integer `5`, expected a string", true},
      {"string", R"({"x":null})", "invalid type: null, expected a string", true},
      {"string", R"({})", "command probe missing required key x", true},
      {"string", R"([])", "command probe missing required key x", true},
      {"string", R"({"x":"a","x":"b"})", "duplicate field `x`", true},
      {"optional string", R"({})", "<none>", false},
      {"optional string", R"({"x":null})", "<none>", false},
      {"optional string", R"({"x":true})", "invalid type: boolean `true`, expected a string", true},
      {"u32", R"({"x":4294967295})", 4294967295u, false},
      {"u32", R"({"x":4294967296})", "invalid value: integer `4294967296`, expected u32", true},
      {"u32", R"({"x":-1})", "invalid value: integer `-1`, expected u32", true},
      {"u32", R"({"x":2.5})", "invalid type: floating point `2.5`, expected u32", true},
      {"u32", R"({"x":1e3})", "invalid type: floating point `1000.0`, expected u32", true},
      {"u32", R"({"x":"7"})", "invalid type: string \"7\", expected u32", true},
      {"optional u32", R"({"x":null})", "<none>", false},
      {"optional u32", R"({"x":-1})", "invalid value: integer `-1`, expected u32", true},
      {"f64", R"({"x":12})", 12.0, false},
      {"f64", R"({"x":-0.25})", -0.25, false},
      {"f64", R"({"x":"1"})", "invalid type: string \"1\", expected f64", true},
      {"bool", R"({"x":false})", false, false},
      {"bool", R"({"x":0})", "invalid type: integer `0`, expected a boolean", true},
      {"list", R"({"x":["a","b"]})", Json::array({"a", "b"}), false},
      {"list", R"({"x":["a",1]})", "invalid type: integer `1`, expected a string", true},
      {"list", R"({"x":{"a":1}})", "invalid type: map, expected a sequence", true},
  };
  for (const auto& c : cases) {
    Json got = decode_with(c.kind, c.args);
    // Only error cases hold strings, so get<std::string> runs just for them; values such as
    // 4294967295u and 12.0 are compared as JSON numbers.
    Json want = c.error ? Json(prefix + c.expected.get<std::string>()) : c.expected;
    EXPECT_EQ(got, want) << c.kind << " " << c.args;
  }
}

// With a bytes payload there are no keys to read, so even the optional reader, which gives none
// for a missing key, fails.
TEST(Dispatch, BytesPayloadFailsEveryKey) {
  auto request = make_request("probe", "\x01\x02", true, [](Reply) {});
  Args args(request);
  EXPECT_EQ(args.optional_string("x").error(),
            "invalid args `x` for command `probe`: command probe expected a value for key x but the IPC call "
            "used a bytes payload");
}

// Each reply records its index under the mutex and fulfils its own promise; every future is waited
// on before order is read.
TEST(Dispatch, SerialCommandsAnswerInArrivalOrder) {
  TestApp t;
  std::mutex m;
  std::vector<int> order;
  std::vector<std::future<void>> done;
  for (int i = 0; i < 20; ++i) {
    // A promise cannot be copied, so it is shared through a pointer that the reply lambda captures
    // by value.
    auto p = std::make_shared<std::promise<void>>();
    done.push_back(p->get_future());
    auto req = make_request("get_settings", "{}", false, [&, i, p](Reply) {
      std::lock_guard lock(m);
      order.push_back(i);
      p->set_value();
    });
    // ASSERT ends the test on a refused dispatch, before any wait on a promise that would never be
    // set.
    ASSERT_TRUE(dispatch_command(t.app, std::move(req)));
  }
  for (auto& f : done) f.wait();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

// The French locale writes decimals with a comma, yet 1.5 must come out with a dot; OrderedJson
// keeps insertion order while Json writes keys sorted.
TEST(Json, FloatsAndKeyOrderAreWrittenLocaleIndependently) {
  std::setlocale(LC_ALL, "fr_FR.UTF-8");
  OrderedJson record;
  record["z"] = 1.5;
  record["a"] = Json::array({1, 2});
  EXPECT_EQ(to_json_text(record), R"({"z":1.5,"a":[1,2]})");
  Json free_form = Json::parse(R"({"z":1,"a":2})");
  EXPECT_EQ(to_json_text(free_form), R"({"a":2,"z":1})");
  std::setlocale(LC_ALL, "C");
}

TEST(Json, TrailingTextIsRefused) {
  // Whitespace around the value is accepted; a second value or any other text after it is refused.
  EXPECT_TRUE(parse_json(" \t\r\n{} \n").ok());
  EXPECT_FALSE(parse_json("{} {}").ok());
  EXPECT_FALSE(parse_json("{} x").ok());
}

}  // namespace
}  // namespace vellora::test
