/*
 * Holds the page's bridge script as a raw string literal and builds two one-line scripts that pin
 * a value on the window. Each value is quoted by to_json_text as a JSON string. The property is
 * defined non-writable and non-configurable, so later page scripts cannot replace it.
 */
#include "shell/bridge_script.h"

#include "base/json.h"

namespace vellora::shell {

// The early return on an existing __VELLORA_IPC__ makes a second injection do nothing. invoke
// resolves a successful octet-stream answer as an ArrayBuffer. Otherwise it yields the parsed
// JSON, the raw text when parsing fails, or null for an empty body, and it throws that same value
// on a non-OK status. confirm resolves false when the call itself fails.
const std::string_view kBridgeScript = R"js((() => {
  if (window.__VELLORA_IPC__) return;
  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { callback, once: Boolean(once) });
    return id;
  }

  // Called by the shell with an event message ({event, id, payload}) handed over as data.
  function deliver(id, message) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(message);
  }

  async function invoke(cmd, args, options) {
    const response = await fetch("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST",
      headers: { "Content-Type": "application/json", ...((options && options.headers) || {}) },
      body: JSON.stringify(args ?? {}),
    });
    const type = response.headers.get("Content-Type") || "";
    if (response.ok && type.startsWith("application/octet-stream")) return await response.arrayBuffer();
    const text = await response.text();
    let value;
    try {
      value = text === "" ? null : JSON.parse(text);
    } catch (_) {
      value = text;
    }
    if (response.ok) return value;
    throw value;
  }

  Object.defineProperty(window, "__VELLORA_IPC__", {
    value: Object.freeze({ invoke, transformCallback, __deliver: deliver }),
    writable: false,
    configurable: false,
  });

  window.alert = (message) => {
    invoke("plugin:dialog|message", { message: String(message ?? ""), kind: "info" }).catch(() => {});
  };
  window.confirm = (message) =>
    invoke("plugin:dialog|message", { message: String(message ?? ""), kind: "info", buttons: "OkCancel" }).then(
      (answer) => answer === "Ok",
      () => false,
    );
})();
)js";

std::string publishable_key_script(const std::string& key) {
  return "Object.defineProperty(window, \"__VELLORA_PUBLISHABLE_KEY__\", {value: " + to_json_text(Json(key)) +
         ", writable: false, configurable: false});";
}

// The object holding the reason is frozen, so its single field cannot be changed either.
std::string page_restart_script(const std::string& reason) {
  return "Object.defineProperty(window, \"__VELLORA_PAGE_RESTART__\", {value: Object.freeze({reason: " +
         to_json_text(Json(reason)) + "}), writable: false, configurable: false});";
}

}  // namespace vellora::shell
