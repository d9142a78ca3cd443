// The web view and its web context set up to stay small: what the interface uses is on, the parts
// of the engine it never uses are off (each costs memory whether or not a page touches it), and
// the web process gives memory back once it holds more than the interface needs.
#include <cstdlib>

#include "shell/gtk/shell_state.h"

namespace vellora::shell {

WebKitSettings* web_view_settings(bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // The page is drawn by the processor into one buffer. Compositing layers on the graphics card
  // (or the software GL that stands in for it) keeps a texture per tile and the GL drawing
  // library's caches in the web process: four fifths of its memory, for a window whose content
  // is text, a list and a PDF page column.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);

  // No sound, video, camera or peer connections; a single page that never navigates away.
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);

  // Tests look at the phone's screens on this desktop by naming a phone's user agent.
  if (const char* agent = std::getenv("VELLORA_AUTOMATION_USER_AGENT"); automation && agent && *agent)
    webkit_settings_set_user_agent(settings, agent);
  return settings;
}

WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager) {
  // The web process's own memory (anonymous, private, written) is checked every 10 s. Above
  // 100 MB it gives back what it holds without need (font and width caches, dead resources, free
  // heap pages): cheap, and what brings it back down after typing into a long file has left
  // old copies of the text behind. Only above 500 MB (past the PDF preview's canvas budget) does
  // it also collect garbage and drop compiled code. It is never killed for its size.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory, 1000);
  webkit_memory_pressure_settings_set_conservative_threshold(memory, 0.1);
  webkit_memory_pressure_settings_set_strict_threshold(memory, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(memory, 0);
  webkit_memory_pressure_settings_set_poll_interval(memory, 10);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  // One page from embedded files: no cache for pages visited before.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace vellora::shell
