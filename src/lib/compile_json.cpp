/*
 * Turns compile results, diagnostics and engine lists into ordered JSON, and reads compile options
 * from JSON. Optional values become null through or_null; a few keys are added only when set. A
 * log longer than kMaxLogBytes keeps a head and a tail cut at line ends. Options are read by one
 * lambda that walks the fields in order and is handed a lookup that works on either an object or
 * an array.
 */
#include "lib/compile_json.h"

#include "base/decode.h"
#include "base/utf8.h"

namespace vellora {
namespace {

template <class T>
OrderedJson or_null(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// `at`, or the start of the UTF-8 sequence it falls inside.
size_t utf8_boundary_before(const std::string& text, size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The start of the log and its end (where a run's last and fatal problems are), cut at line
// ends, with a line between them that says how much was left out.
std::string bounded_log(const std::string& log) {
  if (log.size() <= kMaxLogBytes) return log;
  // A quarter of the budget goes to the start and the rest to the end; the notice line comes on
  // top. If the limit were 1000, the head would end after the last newline within the first 250
  // bytes, and the tail would start after the first newline in the last 750.
  const size_t head_budget = kMaxLogBytes / 4;
  size_t head = log.rfind('\n', head_budget);
  head = head == std::string::npos ? utf8_boundary_before(log, head_budget) : head + 1;
  // With no newline in range, the cut falls back to a character boundary, so no UTF-8 sequence is
  // split; tail - head is the count of dropped bytes.
  size_t tail = log.find('\n', log.size() - (kMaxLogBytes - head_budget));
  tail = tail == std::string::npos ? utf8_boundary_before(log, log.size() - (kMaxLogBytes - head_budget)) : tail + 1;
  std::string out = log.substr(0, head);
  out += "[Vellora] " + std::to_string(tail - head) + " bytes of the log are left out here; the engine's .log file holds them.\n";
  out.append(log, tail);
  return out;
}

}  // namespace

OrderedJson diagnostic_to_json(const Diagnostic& d) {
  OrderedJson j;
  j["severity"] = severity_name(d.severity);
  j["file"] = or_null(d.file);
  j["line"] = or_null(d.line);
  j["message"] = d.message;
  j["context"] = or_null(d.context);
  // Only for a file outside the project: every other problem keeps the record's five keys.
  if (d.outside_project) j["outsideProject"] = outside_place_name(*d.outside_project);
  return j;
}

OrderedJson compile_result_to_json(const CompileResult& r) {
  OrderedJson errors = OrderedJson::array();
  // Errors keep only file, line and message, a smaller record than a diagnostic.
  for (const auto& e : r.errors) {
    OrderedJson j;
    j["file"] = or_null(e.file);
    j["line"] = or_null(e.line);
    j["message"] = e.message;
    errors.push_back(std::move(j));
  }
  OrderedJson diagnostics = OrderedJson::array();
  for (const auto& d : r.diagnostics) diagnostics.push_back(diagnostic_to_json(d));
  OrderedJson j;
  j["success"] = r.success;
  j["outputPdf"] = or_null(r.outputPdf);
  // Only the log is shortened; every other field passes through whole.
  j["log"] = bounded_log(r.log);
  j["errors"] = std::move(errors);
  j["warnings"] = OrderedJson(r.warnings);
  j["diagnostics"] = std::move(diagnostics);
  j["cancelled"] = r.cancelled;
  j["timedOut"] = r.timedOut;
  j["durationMs"] = r.durationMs;
  return j;
}

Result<std::string> write_compile_result(const CompileResult& result) {
  return to_json_text(compile_result_to_json(result));
}

OrderedJson engine_list_to_json(const std::vector<EngineInfo>& engines) {
  OrderedJson list = OrderedJson::array();
  for (const auto& e : engines) {
    OrderedJson j;
    j["name"] = e.name;
    j["executable"] = e.executable;
    j["available"] = e.available;
    j["version"] = or_null(e.version);
    if (e.reason) j["reason"] = *e.reason;  // only for an engine that is missing or failed
    list.push_back(std::move(j));
  }
  return list;
}

OrderedJson latex_installation_to_json(const LatexInstallation& installation) {
  OrderedJson j;
  j["engines"] = engine_list_to_json(installation.engines);
  j["miktexPath"] = or_null(installation.miktexPath);
  j["synctexAvailable"] = installation.synctexAvailable;
  return j;
}

Result<CompileOptions> compile_options_from_json(const Json& value) {
  CompileOptions options;
  // The fields in their declared order; `get(index, key)` finds each value or reports it missing.
  auto read = [&](auto get) -> Status {
    auto engine = get(0, "engine");
    if (!engine) return err("missing field `engine`");
    auto e = decode::string(*engine);
    if (!e) return std::move(e).take_error();
    options.engine = std::move(e).value();

    // Output directory and timeout may be missing or null and then stay unset. Engine, synctex and
    // interactionMode must be present.
    if (auto dir = get(1, "outputDirectory"); dir && !dir->is_null()) {
      auto d = decode::string(*dir);
      if (!d) return std::move(d).take_error();
      options.outputDirectory = std::move(d).value();
    }

    auto synctex = get(2, "synctex");
    if (!synctex) return err("missing field `synctex`");
    auto s = decode::boolean(*synctex);
    if (!s) return std::move(s).take_error();
    options.synctex = *s;

    auto mode = get(3, "interactionMode");
    if (!mode) return err("missing field `interactionMode`");
    auto m = decode::string(*mode);
    if (!m) return std::move(m).take_error();
    options.interactionMode = std::move(m).value();

    if (auto timeout = get(4, "timeoutSecs"); timeout && !timeout->is_null()) {
      auto t = decode::u64(*timeout);
      if (!t) return std::move(t).take_error();
      options.timeoutSecs = *t;
    }
    return ok_status();
  };

  Status status = ok_status();
  if (value.is_object()) {
    // Keys other than the five are ignored; a found value is copied out of the object.
    status = read([&](size_t, const char* key) -> std::optional<Json> {
      auto it = value.find(key);
      if (it == value.end()) return std::nullopt;
      return *it;
    });
  } else if (value.is_array()) {
    // An array of 4 is accepted because timeoutSecs may be left off. The length is checked before
    // any element is decoded, unlike the object form.
    if (value.size() > 5) return err("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    if (value.size() < 4)
      return err("invalid length " + std::to_string(value.size()) + ", expected struct CompileOptions with 5 elements");
    // Indexes past the end read as missing, which after the length check only index 4 can reach.
    status = read([&](size_t index, const char*) -> std::optional<Json> {
      if (index >= value.size()) return std::nullopt;
      return value[index];
    });
  } else {
    return decode::invalid_type(value, "struct CompileOptions");
  }
  // The first failing field's error is returned, and the partly filled options are dropped.
  if (!status) return std::move(status).take_error();
  return options;
}

}  // namespace vellora
