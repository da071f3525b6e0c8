// Reading a database file's tables along every path to its records.
#include "tests/engine/sql/durability/database_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/core/base/exception.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/table/table.h"
#include "tests/engine/support/forked_child.h"
#include "tests/engine/support/table_contents.h"

namespace qbx::durability_testing {
namespace {

constexpr const char* kImageDatabase = "IMAGE";

std::string Joined(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& record : records) text += record + ";";
  return text;
}

// The table's records by a scan; "disagree" when a walk along an index or
// the record count tells otherwise.
std::string DescribeTable(const std::string& name, TQBXTable& table) {
  table.SetDatabaseName(kImageDatabase);
  table.SetTableName(name);
  table.Open();
  std::vector<std::string> scanned = testing_support::TableRecordTexts(table);
  std::sort(scanned.begin(), scanned.end());
  std::string text = Joined(scanned);
  if (table.RecordCount() != static_cast<int>(scanned.size())) {
    text += " disagree: count " + std::to_string(table.RecordCount());
  }
  table.UpdateIndexDefs();
  std::vector<std::string> index_names;
  for (int i = 0; i < table.IndexDefs().Count(); ++i) index_names.push_back(table.IndexDefs()[i].Name);
  text += " indexes:";
  for (const std::string& index : index_names) text += " [" + index + "]";
  for (const std::string& index : index_names) {
    table.SetIndexName(index);
    std::vector<std::string> walked = testing_support::TableRecordTexts(table);
    std::sort(walked.begin(), walked.end());
    if (walked != scanned) text += " disagree: index " + index + " " + Joined(walked);
  }
  table.Close();
  return text;
}

}  // namespace

std::string DescribeDatabase(const std::string& path, const std::vector<std::string>& tables,
                             const TQBXCryptoInfo& crypto) {
  // The table components outlive the database component: a table that
  // failed to open is let go by the database as it closes.
  std::vector<std::unique_ptr<TQBXTable>> components;
  TQBXDatabase database;
  database.SetDatabaseName(kImageDatabase);
  database.SetDatabaseFileName(path);
  if (crypto.Algorithm != 0) database.CryptoParams().Import(crypto);
  std::string text;
  try {
    database.Open();
    for (const std::string& name : tables) {
      text += name + ": ";
      components.push_back(std::make_unique<TQBXTable>());
      text += database.TableExists(name) ? DescribeTable(name, *components.back()) : "absent";
      text += "\n";
    }
    database.Close();
  } catch (const EQBXException& e) {
    text += "error " + std::to_string(e.NativeError()) + " " + e.Message();
  } catch (const std::exception& e) {
    text += std::string("error ") + e.what();
  }
  return text;
}

std::string DescribeDatabaseInChild(const std::string& path, const std::vector<std::string>& tables,
                                    const TQBXCryptoInfo& crypto) {
  const std::string told = path + ".described";
  test::ForkedChild child([&] {
    // What a damaged file makes the reader (or a sanitizer) print is told
    // by the exit status alone.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    std::ofstream(told, std::ios::binary | std::ios::trunc) << DescribeDatabase(path, tables, crypto);
    return 0;
  });
  // A reader caught in a loop counts as crashed once it has had ample time.
  const int status = child.Wait(std::chrono::seconds(3));
  if (status != 0) return "crash " + std::to_string(status);
  std::ifstream in(told, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qbx::durability_testing
