// What a database file holds, told as one text through the real path (a
// database component and table components): for each table, its records
// (sorted) as a scan reads them, its index names, and whether the walk
// along each index and the record count agree with the scan. A table whose readings disagree, or a file that does not open,
// gives a text no committed state has.
#pragma once

#include <string>
#include <vector>

#include "engine/core/cursor/crypto_info.h"

namespace qbx::durability_testing {

// Opens the file read-write (so a journal left beside it is rolled back),
// with the key of an encrypted file (algorithm 0: a plain one), reads the
// named tables and closes it again.
std::string DescribeDatabase(const std::string& path, const std::vector<std::string>& tables,
                             const TQBXCryptoInfo& crypto = {});
// The same in a child process, so a file that crashes the reader is told
// as "crash" with the child's exit status instead of ending the test.
std::string DescribeDatabaseInChild(const std::string& path, const std::vector<std::string>& tables,
                                    const TQBXCryptoInfo& crypto = {});

}  // namespace qbx::durability_testing
