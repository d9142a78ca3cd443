#!/usr/bin/env python3
"""Generates the program's fixed configuration (C++) from the configuration directory:
the application record, the window, the content security policy, the plugin settings and the
permission tables (catalogue and resolved access)."""
import json
import sys
from pathlib import Path


def cxx_str(text):
    out = ['"']
    for ch in text.encode("utf-8"):
        c = chr(ch)
        if c in '"\\':
            out.append("\\" + c)
        elif 32 <= ch < 127 and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % ch)
    out.append('"')
    return "".join(out)


def strs(items):
    return "{" + ", ".join(cxx_str(s) for s in items) + "}"


def allow_id(command):
    return "allow-" + command.replace("_", "-")


def deny_id(command):
    return "deny-" + command.replace("_", "-")


def perm(identifier, allow=(), deny=(), scope_allow=None, scope_deny=None, platforms=None):
    return {"id": identifier, "allow": list(allow), "deny": list(deny), "scope_allow": scope_allow,
            "scope_deny": scope_deny, "platforms": platforms}


def expand_fs(fs):
    perms = {}
    for c in fs["commands"]:
        perms[allow_id(c)] = perm(allow_id(c), allow=[c])
        perms[deny_id(c)] = perm(deny_id(c), deny=[c])
    for identifier, commands in fs["commandExceptions"].items():
        perms[identifier] = perm(identifier, allow=commands)
    for p in fs["platformPermissions"]:
        perms[p["id"]] = perm(p["id"], scope_deny=p["deny"], platforms=p["platforms"])
    for identifier, commands in fs["groups"].items():
        perms[identifier] = perm(identifier, allow=commands)
    perms["scope"] = perm("scope")
    for folder in fs["baseFolders"]:
        variables = fs["appFolders"] if folder == "app" else ["$" + folder.upper()]
        plain, index, recursive = [], [], []
        for v in variables:
            plain += [{"path": v}, {"path": v + "/*"}]
            index += [{"path": v}]
            recursive += [{"path": v}, {"path": v + "/**"}]
        for suffix, entries in (("", plain), ("-index", index), ("-recursive", recursive)):
            identifier = "scope-" + folder + suffix
            perms[identifier] = perm(identifier, scope_allow=entries)
    sets = {}
    for folder in fs["baseFolders"]:
        for name, members in fs["folderSets"]:
            identifier = name.replace("{F}", folder)
            sets[identifier] = [m.replace("{F}", folder) for m in members]
    for identifier, members in fs["sets"]:
        sets[identifier] = members
    return perms, sets


def build_catalogue(config_dir):
    data = json.loads((config_dir / "permissions" / "manifests.json").read_text())
    fs = json.loads((config_dir / "permissions" / "fs.json").read_text())
    manifests = []
    for m in data["manifests"]:
        if m.get("rule") == "fs":
            perms, sets = expand_fs(fs)
        else:
            perms, sets = {}, {}
            for c in m["commands"]:
                perms[allow_id(c)] = perm(allow_id(c), allow=[c])
                perms[deny_id(c)] = perm(deny_id(c), deny=[c])
            for extra in m.get("extra", []):
                scope = extra.get("scope", {})
                perms[extra["id"]] = perm(extra["id"], allow=extra.get("allow", []), deny=extra.get("deny", []),
                                          scope_allow=scope.get("allow"), scope_deny=scope.get("deny"))
        manifests.append({"key": m["key"], "default": m.get("default"), "perms": perms, "sets": sets})
    return manifests


def resolve(manifests, capability):
    by_key = {m["key"]: m for m in manifests}
    allowed, denied, scopes = set(), set(), {}

    def plugin_name(key):
        return key[len("core:"):] if key.startswith("core:") else key

    def apply(manifest, member, seen):
        if (manifest["key"], member) in seen:
            raise SystemExit("permission cycle at %s:%s" % (manifest["key"], member))
        seen = seen | {(manifest["key"], member)}
        if member == "default" and manifest["default"] is not None:
            for m in manifest["default"]:
                apply(manifest, m, seen)
            return
        if member in manifest["sets"]:
            for m in manifest["sets"][member]:
                apply(manifest, m, seen)
            return
        if member in manifest["perms"]:
            p = manifest["perms"][member]
            plugin = plugin_name(manifest["key"])
            for c in p["allow"]:
                allowed.add("plugin:%s|%s" % (plugin, c))
            for c in p["deny"]:
                denied.add("plugin:%s|%s" % (plugin, c))
            if p["scope_allow"] or p["scope_deny"]:
                scope = scopes.setdefault(plugin, {"allow": [], "deny": []})
                scope["allow"] += p["scope_allow"] or []
                scope["deny"] += p["scope_deny"] or []
            return
        # "core:path:default": another manifest's set
        if ":" in member:
            key, _, name = member.rpartition(":")
            if key in by_key:
                apply(by_key[key], name, seen)
                return
        raise SystemExit("unknown permission %s in manifest %s" % (member, manifest["key"]))

    for reference in capability["permissions"]:
        key, _, name = reference.rpartition(":")
        if key not in by_key:
            raise SystemExit("unknown manifest in capability: " + reference)
        apply(by_key[key], name, frozenset())
    return sorted(allowed), sorted(denied), scopes


def policy(app):
    idp = app["identityProvider"]
    sources_for = {
        "$BRIDGE_ORIGIN": [app["bridgeOrigin"]],
        "$IDP_IMAGE_HOST": [idp["imageHost"]] if idp["imageHost"] else [],
        "$IDP_FRONTEND_API_HOSTS": list(idp["frontendApiHosts"]),
        "$IDP_TELEMETRY_HOST": [idp["telemetryHost"]] if idp["telemetryHost"] else [],
    }
    out = []
    for name, sources in app["securityPolicy"]:
        expanded = []
        for s in sources:
            expanded += sources_for.get(s, [s]) if s.startswith("$") else [s]
        out.append((name, expanded))
    return out


FIXED_CODE = r"""
std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> out;
  if (!text || !*text) return out;
  std::string_view rest(text);
  while (true) {
    auto end = rest.find('\n');
    out.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::vector<Json> json_entries(const char* text) {
  std::vector<Json> out;
  for (auto& entry : Json::parse(text)) out.push_back(std::move(entry));
  return out;
}

std::optional<std::vector<Json>> optional_entries(const char* text) {
  if (!text) return std::nullopt;
  return json_entries(text);
}

std::vector<CommandGrant> grant() {
  return {CommandGrant{kGrantLocal, split_lines(kGrantWindows), split_lines(kGrantWebviews)}};
}

}  // namespace

std::vector<PermissionManifest> generated_permission_manifests() {
  std::vector<PermissionManifest> out;
  for (const ManifestRow* m = kManifests; m->key; ++m) {
    PermissionManifest manifest;
    manifest.key = m->key;
    if (m->default_members) manifest.default_set = PermissionSet{"default", split_lines(m->default_members)};
    for (const PermissionRow* p = kPermissions; p->manifest; ++p) {
      if (manifest.key != p->manifest) continue;
      std::optional<std::vector<std::string>> platforms;
      if (p->platforms) platforms = split_lines(p->platforms);
      manifest.permissions.emplace(p->id, Permission{p->id, split_lines(p->allowed), split_lines(p->denied),
                                                     ScopeEntries{optional_entries(p->scope_allow),
                                                                  optional_entries(p->scope_deny)},
                                                     platforms});
    }
    for (const SetRow* set = kSets; set->manifest; ++set)
      if (manifest.key == set->manifest) manifest.permission_sets.emplace(set->id, PermissionSet{set->id, split_lines(set->members)});
    out.push_back(std::move(manifest));
  }
  return out;
}

ResolvedAccess generated_resolved_access() {
  ResolvedAccess access;
  for (const char* const* key = kAllowed; *key; ++key) access.allowed[*key] = grant();
  for (const char* const* key = kDenied; *key; ++key) access.denied[*key] = grant();
  for (const ScopeRow* scope = kScopes; scope->plugin; ++scope)
    access.global_scopes[scope->plugin] = GlobalScope{json_entries(scope->allow), json_entries(scope->deny)};
  return access;
}

"""


def main():
    config_dir, out_path = Path(sys.argv[1]), Path(sys.argv[2])
    app = json.loads((config_dir / "app.json").read_text())
    capability = json.loads((config_dir / "permissions" / "main.json").read_text())
    manifests = build_catalogue(config_dir)
    allowed, denied, scopes = resolve(manifests, capability)
    window = app["windows"]
    icon = (config_dir / app["windowIcon"]).resolve()

    lines = ['// Generated from the configuration directory. Do not edit.',
             '#include "shell/context.h"', '']
    lines.append('asm(".section .rodata\\n.balign 16\\n.global vellora_window_icon_begin\\n.hidden vellora_window_icon_begin\\n"')
    lines.append('    "vellora_window_icon_begin:\\n.incbin \\"%s\\"\\n.global vellora_window_icon_end\\n"' % str(icon).replace("\\", "\\\\").replace('"', '\\\\\\"'))
    lines.append('    ".hidden vellora_window_icon_end\\nvellora_window_icon_end:\\n.previous\\n");')
    lines.append('extern "C" const char vellora_window_icon_begin[];')
    lines.append('extern "C" const char vellora_window_icon_end[];')
    lines.append('')
    lines.append('namespace vellora::shell {')
    lines.append('')
    lines.append('std::string_view embedded_window_icon_png() {')
    lines.append('  return std::string_view(vellora_window_icon_begin, vellora_window_icon_end - vellora_window_icon_begin);')
    lines.append('}')
    lines.append('')
    lines.append('Context generated_context() {')
    lines.append('  Context c;')
    for field, key in (("display_name", "displayName"), ("version_text", "versionText"),
                       ("app_identifier", "appIdentifier"), ("dev_server_url", "devServerUrl"),
                       ("frontend_folder", "frontendFolder"), ("page_origin", "pageOrigin"),
                       ("bridge_origin", "bridgeOrigin")):
        lines.append('  c.%s = %s;' % (field, cxx_str(app[key])))
    for w in window:
        lines.append('  {')
        lines.append('    WindowConfig w;')
        lines.append('    w.label = %s;' % cxx_str(w["label"]))
        lines.append('    w.create = %s;' % ("true" if w.get("create", True) else "false"))
        lines.append('    w.url = %s;' % cxx_str(w["url"]))
        lines.append('    w.title = %s;' % cxx_str(w["title"]))
        lines.append('    w.width = %d;' % w["width"])
        lines.append('    w.height = %d;' % w["height"])
        for cxx, key in (("min_width", "minWidth"), ("min_height", "minHeight"), ("max_width", "maxWidth"),
                         ("max_height", "maxHeight")):
            if key in w:
                lines.append('    w.%s = %d;' % (cxx, w[key]))
        lines.append('    w.center = %s;' % ("true" if w.get("center") else "false"))
        lines.append('    c.windows.push_back(std::move(w));')
        lines.append('  }')
    for name, sources in policy(app):
        lines.append('  c.security_policy.push_back({%s, %s});' % (cxx_str(name), strs(sources)))
    lines.append('  c.freeze_builtins = %s;' % ("true" if app["freezeBuiltins"] else "false"))
    lines.append('  c.bundle_icons = %s;' % strs(app["bundleIcons"]))
    lines.append('  c.plugin_settings = Json::parse(%s);' % cxx_str(json.dumps(app["pluginSettings"], sort_keys=True,
                                                                            separators=(",", ":"))))
    lines.append('  c.package_info.name = %s;' % cxx_str(app["displayName"]))
    lines.append('  c.package_info.authors = %s;' % cxx_str(app["authors"]))
    lines.append('  c.package_info.description = %s;' % cxx_str(app["description"]))
    lines.append('  c.package_info.program_name = %s;' % cxx_str(app["programName"]))
    idp = app["identityProvider"]
    if idp["imageHost"]:
        lines.append('  c.identity_provider.image_host = %s;' % cxx_str(idp["imageHost"]))
    lines.append('  c.identity_provider.frontend_api_hosts = %s;' % strs(idp["frontendApiHosts"]))
    if idp["telemetryHost"]:
        lines.append('  c.identity_provider.telemetry_host = %s;' % cxx_str(idp["telemetryHost"]))
    lines.append('  return c;')
    lines.append('}')
    lines.append('')

    # The permission tables as plain rows (lists joined by newlines, scopes as JSON text), turned
    # into records by fixed code below: quick to compile however large the catalogue grows.
    def joined(items):
        return cxx_str("\n".join(items))

    def scope_text(entries):
        return "nullptr" if entries is None else cxx_str(json.dumps(entries, separators=(",", ":")))

    lines.append('namespace {')
    lines.append('')
    lines.append('struct ManifestRow { const char* key; const char* default_members; };')
    lines.append('struct PermissionRow { const char* manifest; const char* id; const char* allowed; const char* denied;')
    lines.append('                       const char* scope_allow; const char* scope_deny; const char* platforms; };')
    lines.append('struct SetRow { const char* manifest; const char* id; const char* members; };')
    lines.append('struct ScopeRow { const char* plugin; const char* allow; const char* deny; };')
    lines.append('')
    lines.append('constexpr ManifestRow kManifests[] = {')
    for m in manifests:
        lines.append('  {%s, %s},' % (cxx_str(m["key"]), "nullptr" if m["default"] is None else joined(m["default"])))
    lines.append('  {nullptr, nullptr}};')
    lines.append('constexpr PermissionRow kPermissions[] = {')
    for m in manifests:
        for identifier in sorted(m["perms"]):
            p = m["perms"][identifier]
            lines.append('  {%s, %s, %s, %s, %s, %s, %s},' % (
                cxx_str(m["key"]), cxx_str(identifier), joined(p["allow"]), joined(p["deny"]),
                scope_text(p["scope_allow"]), scope_text(p["scope_deny"]),
                "nullptr" if p["platforms"] is None else joined(p["platforms"])))
    lines.append('  {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};')
    lines.append('constexpr SetRow kSets[] = {')
    for m in manifests:
        for identifier in sorted(m["sets"]):
            lines.append('  {%s, %s, %s},' % (cxx_str(m["key"]), cxx_str(identifier), joined(m["sets"][identifier])))
    lines.append('  {nullptr, nullptr, nullptr}};')
    lines.append('constexpr const char* kAllowed[] = {%s};' % ", ".join([cxx_str(k) for k in allowed] + ["nullptr"]))
    lines.append('constexpr const char* kDenied[] = {%s};' % ", ".join([cxx_str(k) for k in denied] + ["nullptr"]))
    lines.append('constexpr const char* kGrantWindows = %s;' % joined(capability["windows"]))
    lines.append('constexpr const char* kGrantWebviews = %s;' % joined(capability["webviews"]))
    lines.append('constexpr bool kGrantLocal = %s;' % ("true" if capability["local"] else "false"))
    lines.append('constexpr ScopeRow kScopes[] = {')
    for plugin in sorted(scopes):
        lines.append('  {%s, %s, %s},' % (cxx_str(plugin), scope_text(scopes[plugin]["allow"]), scope_text(scopes[plugin]["deny"])))
    lines.append('  {nullptr, nullptr, nullptr}};')
    lines.append(FIXED_CODE)
    lines.append('}  // namespace vellora::shell')
    text = "\n".join(lines) + "\n"
    if not out_path.exists() or out_path.read_text() != text:
        out_path.parent.mkdir(parents=True, exist_ok=True)
        out_path.write_text(text)


if __name__ == "__main__":
    main()
