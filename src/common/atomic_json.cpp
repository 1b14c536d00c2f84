#include "common/atomic_json.h"

namespace corvantix {

std::string atomic_tmp_path(const std::string& path) { return path + ".tmp"; }

Status write_json_atomic(const platform::Context& ctx, const std::string& path,
                         std::string_view content) {
  const std::string tmp = atomic_tmp_path(path);
  // Creating (truncating) and writing are two steps of the port, so that the two
  // failures keep their own texts.
  if (Status s = ctx.fs->write_file(tmp, {}); !s) return make_error("open tmp: " + s.error());
  if (Status s = ctx.fs->append_file(tmp, content); !s) return s;
  if (Status s = ctx.fs->rename(tmp, path); !s) return make_error("rename: " + s.error());
  return Status::success();
}

}  // namespace corvantix
