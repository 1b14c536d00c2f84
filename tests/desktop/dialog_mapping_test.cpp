// What a native file dialog is given for the page's options: its file types and where it
// starts.
#include "desktop/dialog_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix::desktop {
namespace {

// One row of the table: the filters as the page sends them, and what file_type_specs and
// default_extension must each make of that same list. The rule text is shown by SCOPED_TRACE when
// a row fails.
struct TypesCase {
  const char* rule;
  std::vector<DialogFilter> filters;
  std::vector<std::pair<std::string, std::string>> specs;  // label, patterns
  // Empty when there is nothing to append. A wildcard is passed over rather than ending the
  // search: "*" followed by "csv" gives "csv".
  std::string default_extension;
};

TEST(DialogMapping, FileTypesFollowThePagesFilters) {
  const std::vector<TypesCase> cases = {
      {"no filters: no type list and no appended extension", {}, {}, ""},
      {"one pattern per extension, in the page's order",
       {{"Pipelines", {"json", "txt"}}},
       {{"Pipelines", "*.json;*.txt"}},
       "json"},
      {"\"*\" is any file and names no extension to append",
       {{"All files", {"*"}}, {"CSV", {"csv"}}},
       {{"All files", "*.*"}, {"CSV", "*.csv"}},
       "csv"},
      {"an extension may come with its dot",
       {{"Registry files", {".reg"}}},
       {{"Registry files", "*.reg"}},
       "reg"},
      {"a multi-part extension stays whole",
       {{"Archives", {"tar.gz"}}},
       {{"Archives", "*.tar.gz"}},
       "tar.gz"},
      {"what a pattern list cannot hold is left out, an emptied filter whole",
       {{"Broken", {"", "a;b", "j*"}}, {"Logs", {"log;exe", "log"}}},
       {{"Logs", "*.log"}},
       "log"},
      {"a filter without extensions is left out",
       {{"Nothing", {}}, {"Text", {"txt"}}},
       {{"Text", "*.txt"}},
       "txt"},
      {"a filter without a name is labelled with its patterns",
       {{"", {"json"}}},
       {{"*.json", "*.json"}},
       "json"},
  };
  for (const TypesCase& c : cases) {
    SCOPED_TRACE(c.rule);
    // The specs are copied into pairs so that one comparison covers labels, patterns, order and
    // count. A filter that should have been dropped shows up as an extra pair.
    std::vector<std::pair<std::string, std::string>> specs;
    for (const FileTypeSpec& spec : file_type_specs(c.filters)) {
      specs.emplace_back(spec.label, spec.patterns);
    }
    EXPECT_EQ(specs, c.specs);
    EXPECT_EQ(default_extension(c.filters), c.default_extension);
  }
}

// One row: the path the page asked for, what the caller knows about it, and the folder and file
// name the dialog must start with. Either part may be empty, which leaves that part unset.
struct StartCase {
  const char* rule;
  std::optional<std::string> default_path;
  // Whether the path is an existing folder is handed in, not read from its text.
  // "C:\Users\me\Documents" with true is the folder itself with no name; with false its last part
  // would be taken as a file name, as happens with report.json.
  bool names_folder;
  DialogStart start;
};

TEST(DialogMapping, TheDefaultPathSetsFolderAndName) {
  const std::vector<StartCase> cases = {
      {"no default path: the dialog's own choice", std::nullopt, false, {}},
      {"an empty default path is none", "", false, {}},
      {"a file starts in its folder with its name",
       "C:\\Users\\me\\Documents\\report.json",
       false,
       {"C:\\Users\\me\\Documents", "report.json"}},
      {"a file at a drive root keeps the root's separator",
       "D:\\report.json",
       false,
       {"D:\\", "report.json"}},
      {"a folder the caller found starts in it with no name",
       "C:\\Users\\me\\Documents",
       true,
       {"C:\\Users\\me\\Documents", ""}},
      {"a trailing separator names a folder", "C:\\Exports\\", false, {"C:\\Exports\\", ""}},
      {"a bare name only fills the name field", "pipeline.json", false, {"", "pipeline.json"}},
      {"a relative folder is not shown", "exports\\run.csv", false, {"", "run.csv"}},
      {"a relative folder the caller found is not shown either", "exports", true, {"", ""}},
      {"forward slashes are separators too",
       "C:/Users/me/run.csv",
       false,
       {"C:/Users/me", "run.csv"}},
      {"a network share is a whole path",
       "\\\\server\\share\\run.csv",
       false,
       {"\\\\server\\share", "run.csv"}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.rule);
    // Folder and name are compared separately, because a path can lose one and keep the other:
    // "exports\run.csv" gives no folder but still the name "run.csv".
    const DialogStart start = dialog_start(c.default_path, c.names_folder);
    EXPECT_EQ(start.folder, c.start.folder);
    EXPECT_EQ(start.file_name, c.start.file_name);
  }
}

}  // namespace
}  // namespace corvantix::desktop
