// Transactions per second that 1, 2, 4 and 8 processes commit together on
// one table of one database file, each through its own database and query
// components with the default lock parameters (10 tries, 500 ms apart), as
// separate manager and tool processes would. Each process inserts its own
// row and changes its row before in every transaction and starts a refused
// one again at once. Every run checks that the table counts every row the
// processes report committed.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/sql/query/query.h"
#include "dataset_base/field.h"

namespace qbx {
namespace {

constexpr auto kRunTime = std::chrono::milliseconds(2000);  // per process and run

struct Connection {
  explicit Connection(const std::string& path, bool create = false) {
    database.SetDatabaseName("bench");
    database.SetDatabaseFileName(path);
    if (create) database.CreateDatabase();
    database.Open();
    query.ParamCheck = false;
    query.SetDatabaseName("bench");
  }
  void Execute(const std::string& text) {
    query.SetSQLText(text);
    query.ExecSQL();
  }
  TQBXDatabase database;
  TQBXQuery query;
};

// A child's loop: its committed transactions, or -1 when a rollback failed.
int CommitUntil(const std::string& path, int process, std::chrono::steady_clock::time_point end) {
  Connection connection(path);
  int committed = 0;
  while (std::chrono::steady_clock::now() < end) {
    const std::int64_t id = static_cast<std::int64_t>(process) * 1000000 + committed;
    try {
      connection.database.StartTransaction();
      connection.Execute("INSERT INTO t (id, k) VALUES (" + std::to_string(id) + ", 0)");
      if (committed > 0) {
        connection.Execute("UPDATE t SET k = k + 1 WHERE id = " + std::to_string(id - 1));
      }
      connection.database.Commit(false);
      ++committed;
    } catch (const std::exception&) {
      // A refused lock, as the engine or the dataset layer reports it.
      try {
        connection.query.Close();
        if (connection.database.InTransaction()) connection.database.Rollback();
      } catch (const std::exception& failure) {
        std::fprintf(stderr, "rollback failed: %s\n", failure.what());
        return -1;
      }
    }
  }
  return committed;
}

void BM_ConcurrentTransactions(benchmark::State& state) {
  StartEngine();
  const int processes = static_cast<int>(state.range(0));
  char folder_template[] = "/tmp/QBXbenchXXXXXX";
  const char* folder = ::mkdtemp(folder_template);
  if (folder == nullptr) std::exit(1);
  const std::string path = std::string(folder) + "/transactions.qbd";
  double committed_total = 0;
  double seconds_total = 0;
  for (auto _ : state) {
    ::unlink(path.c_str());
    {
      Connection creator(path, true);
      creator.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, k INTEGER)");
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + kRunTime;
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
      int fds[2];
      if (::pipe(fds) != 0) std::exit(1);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(fds[0]);
        const int committed = CommitUntil(path, p + 1, end);
        if (::write(fds[1], &committed, sizeof committed) != sizeof committed) ::_exit(2);
        ::_exit(0);
      }
      ::close(fds[1]);
      pipes.push_back(fds[0]);
      children.push_back(pid);
    }
    std::int64_t committed = 0;
    for (int p = 0; p < processes; ++p) {
      int count = -1;
      if (::read(pipes[p], &count, sizeof count) != sizeof count || count < 0) {
        std::fprintf(stderr, "process %d failed\n", p + 1);
        std::exit(1);
      }
      ::close(pipes[p]);
      ::waitpid(children[p], nullptr, 0);
      committed += count;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Connection reader(path);
    reader.query.SetSQLText("SELECT COUNT(*) FROM t");
    reader.query.Open();
    const std::int64_t counted = reader.query.Fields()[0]->AsLargeInt();
    reader.query.Close();
    if (counted != committed) {
      std::fprintf(stderr, "%lld rows counted, %lld committed\n", static_cast<long long>(counted),
                   static_cast<long long>(committed));
      std::exit(1);
    }
    committed_total += static_cast<double>(committed);
    seconds_total += seconds;
  }
  state.counters["tx_per_s"] = committed_total / seconds_total;
  ::unlink(path.c_str());
  ::rmdir(folder);
}

BENCHMARK(BM_ConcurrentTransactions)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qbx
