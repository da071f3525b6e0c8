// Finding a disk database of the registry by the identity of its file.
#include "engine/dataset/session/database_registry.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "engine/storage/disk/tables/disk_database_data.h"

namespace qbx {

namespace {

// What makes two names one file: device and inode of an existing file, the
// resolved absolute path of one not (yet) there.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path path;

  bool operator==(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    if (exists) return device == other.device && inode == other.inode;
    return path == other.path;
  }
};

FileIdentity IdentityOf(const std::string& file_name) {
  FileIdentity identity;
  struct stat st {};
  if (!file_name.empty() && ::stat(file_name.c_str(), &st) == 0) {
    identity.exists = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
  }
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(file_name, error);
  if (error) path = std::filesystem::absolute(file_name, error);
  identity.path = path.lexically_normal();
  return identity;
}

}  // namespace

bool SameDatabaseFile(const std::string& a, const std::string& b) {
  return IdentityOf(a) == IdentityOf(b);
}

TQBXDiskDatabaseData* FindDiskDatabaseData(const std::string& file_name) {
  const FileIdentity wanted = IdentityOf(file_name);
  for (TQBXDatabaseData* database : DatabaseDataList().Items()) {
    // The in-memory and temporary databases are never reached by a file name.
    auto* disk = dynamic_cast<TQBXDiskDatabaseData*>(database);
    if (disk != nullptr && IdentityOf(disk->FileName()) == wanted) return disk;
  }
  return nullptr;
}

}  // namespace qbx
