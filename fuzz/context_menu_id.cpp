// The id the page hands to set_context_menu_disabled. An accepted id always names one
// key directly below a verbs or handlers key of the five scopes, whatever it holds.
#include <string>

#include "fuzz_input.h"
#include "startup/context_menu.h"

using namespace corvantix;

// Takes an accepted key path apart at its fixed prefix and its last backslash, looks the middle up
// among the listed parents, and rebuilds the id from the pieces to compare it with the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string id(fuzzing::as_text(data, size));
  auto path = startup::context_menu_key_path(id);
  if (!path) return 0;
  const std::string prefix = "Registry::HKEY_CLASSES_ROOT\\";
  // With position 0, rfind tests only the start of the path. The offsets below rely on this
  // prefix, and fail does not return.
  if (path->rfind(prefix, 0) != 0) fuzzing::fail("outside HKEY_CLASSES_ROOT", *path);
  const std::string name = path->substr(path->rfind('\\') + 1);
  if (name.empty()) fuzzing::fail("no name", *path);
  // The final 1 drops the backslash before the name: "*\shell\Open" after the prefix has 12
  // characters, and 12 - 4 - 1 leaves the 7 of "*\shell".
  const std::string parent =
      path->substr(prefix.size(), path->size() - prefix.size() - name.size() - 1);
  static const char* const kParents[] = {"*\\shell",
                                         "Directory\\shell",
                                         "Directory\\Background\\shell",
                                         "Folder\\shell",
                                         "Drive\\shell",
                                         "*\\shellex\\ContextMenuHandlers",
                                         "Directory\\shellex\\ContextMenuHandlers",
                                         "Directory\\Background\\shellex\\ContextMenuHandlers",
                                         "Folder\\shellex\\ContextMenuHandlers",
                                         "Drive\\shellex\\ContextMenuHandlers"};
  bool known = false;
  for (const char* p : kParents) known = known || parent == p;
  if (!known) fuzzing::fail("not a listed parent key", *path);
  // An id separates parent and name by "::" where the path has a backslash.
  if (id != prefix + parent + "::" + name) fuzzing::fail("the id names another key", id);
  return 0;
}
