#pragma once
// The finder's reader of samples and whole contents: what the port's chunk reader reads,
// asking the port each time for only as many bytes as the file held when it was opened
// (the port's read fills a buffer of the size asked before reading, and most candidates
// are far smaller than a 64 KiB piece), then one byte more to see whether it grew since.
#include <memory>

#include "modules/duplicate_stages.h"
#include "platform/file_system.h"

namespace corvantix::duplicates {

std::unique_ptr<FileChunkReader> sized_chunk_reader(const platform::FileSystem& fs);

}  // namespace corvantix::duplicates
