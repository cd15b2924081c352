// The control's configuration files use the archive codec of common/archive.h.
#pragma once

#include "common/archive.h"

namespace qv::record {

using qv::ArchiveReader;
using qv::ArchiveWriter;
using qv::kBigClassTag;
using qv::kBigObjectTag;
using qv::kClassTag;
using qv::kNewClassTag;
using qv::kNullTag;

}  // namespace qv::record
