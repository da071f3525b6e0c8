// The process-wide registry of database objects (DatabaseDataList) as local
// sessions look it up: the in-memory and temporary databases are chosen by
// database name only, disk databases by the identity of their file, so a
// relative path, a symlink and the absolute path reach one object.
//
// Thread safety: callers hold the registry lock (TQBXRegistryScope) across
// a lookup and whatever they do with its answer.
#pragma once

#include <string>

#include "engine/core/base/lock_scope.h"
#include "engine/core/tables/database_data.h"

namespace qbx {

class TQBXDiskDatabaseData;

using TQBXRegistryScope = TQBXLockScope<TQBXDatabaseDataList>;

// Whether the two names reach the same file: the same device and inode when
// both exist (symlinks followed), else the same absolute, normalised path.
bool SameDatabaseFile(const std::string& a, const std::string& b);

// The registered disk database whose file is file_name's, or null.
// REQUIRES: the registry lock is held.
TQBXDiskDatabaseData* FindDiskDatabaseData(const std::string& file_name);

}  // namespace qbx
