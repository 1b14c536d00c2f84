#pragma once
// Everything needed to build and inspect JSON values. Include only from .cpp files:
// the library header is large and slows every translation unit that sees it.
#include <nlohmann/json.hpp>

#include "wire/json_fwd.h"
#include "wire/reader.h"
#include "wire/writer.h"
