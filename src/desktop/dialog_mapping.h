#pragma once
// What the native file dialogs are given for the page's options (dialog_options.h):
// the list of file types and where the dialog starts. Platform-free, so each window's
// dialogs follow the same rules.
#include <optional>
#include <string>
#include <vector>

#include "desktop/dialog_options.h"

namespace corvantix::desktop {

// One entry of a dialog's file-type list: the label shown and the patterns it matches,
// separated by ";" ("*.json;*.txt"; "*.*" for the extension "*").
struct FileTypeSpec {
  std::string label;
  std::string patterns;
};

// One spec per filter, in the page's order. An extension may be written with its dot;
// one that is empty or holds a ";" or "*" beside other characters cannot be written as a
// pattern and is left out, and a filter left without extensions is left out whole. A
// filter without a name is labelled with its patterns.
std::vector<FileTypeSpec> file_type_specs(const std::vector<DialogFilter>& filters);

// The extension a save dialog appends to a typed name that has none: the first
// extension of the first filter that names one (not "*"); empty when none does.
std::string default_extension(const std::vector<DialogFilter>& filters);

// Where a dialog opens: a folder to show (a whole path, or empty for the dialog's own
// choice) and a file name to put in its name field (or empty).
struct DialogStart {
  std::string folder;
  std::string file_name;
  bool operator==(const DialogStart&) const = default;
};

// `default_path` names a folder to start in or a file to start on: it is taken as a
// folder when `names_folder` (the caller found a folder there) or when it ends in a
// separator, else as a file in its parent folder. A bare name only fills the name field,
// and a relative folder is not shown (the dialog needs a whole path).
DialogStart dialog_start(const std::optional<std::string>& default_path, bool names_folder);

}  // namespace corvantix::desktop
