/*
 * Loads libasound at run time and hands out a table of its functions. The first call of alsa()
 * opens the library and looks up each entry by name; later calls return the same result. The table
 * is all or nothing: callers test one pointer and may then use every entry.
 */
#include "textrt/terminal/sound/alsa_loader.h"

#include <dlfcn.h>

namespace textrt::terminal {
namespace {

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// Function is deduced from the table field passed in, so the untyped address takes the signature
// that ALSA's header declares.
template <class Function>
bool load(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

Alsa* load_alsa() {
  void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static Alsa a;
  // The && chain stops at the first missing name, and the library is then closed again.
  const bool all = load(library, "snd_lib_error_set_handler", a.lib_error_set_handler) &&
                   load(library, "snd_pcm_open", a.pcm_open) && load(library, "snd_pcm_writei", a.pcm_writei) &&
                   load(library, "snd_pcm_recover", a.pcm_recover) && load(library, "snd_pcm_state", a.pcm_state) &&
                   load(library, "snd_pcm_drop", a.pcm_drop) && load(library, "snd_pcm_prepare", a.pcm_prepare) &&
                   load(library, "snd_pcm_close", a.pcm_close) &&
                   load(library, "snd_pcm_set_params", a.pcm_set_params) &&
                   load(library, "snd_pcm_get_params", a.pcm_get_params) &&
                   load(library, "snd_pcm_hw_params_sizeof", a.pcm_hw_params_sizeof) &&
                   load(library, "snd_pcm_hw_params_current", a.pcm_hw_params_current) &&
                   load(library, "snd_pcm_hw_params_get_rate", a.pcm_hw_params_get_rate) &&
                   load(library, "snd_pcm_sw_params_sizeof", a.pcm_sw_params_sizeof) &&
                   load(library, "snd_pcm_sw_params_current", a.pcm_sw_params_current) &&
                   load(library, "snd_pcm_sw_params_set_start_threshold", a.pcm_sw_params_set_start_threshold) &&
                   load(library, "snd_pcm_sw_params", a.pcm_sw_params);
  if (!all) {
    ::dlclose(library);
    return nullptr;
  }
  // Set before the table is handed out, so it already applies to the first pcm_open. The library
  // stays open, since the table points into it.
  a.lib_error_set_handler(quiet_alsa);
  return &a;
}

}  // namespace

Alsa* alsa() {
  // A nullptr is kept too: a failed load is not tried again.
  static Alsa* const loaded = load_alsa();
  return loaded;
}

}  // namespace textrt::terminal
