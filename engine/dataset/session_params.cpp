/*
 * Each transfer goes through an editor's Export or Import, so the session holds plain values and
 * keeps no link to the editors; the lock pair travels only towards the session.
 */
#include "engine/dataset/session_params.h"

namespace qbx {

void ExportParamsToSession(const TQBXLockParamsEditor& lock_params,
                           const TQBXOptionsEditor& options,
                           const TQBXCryptoParamsEditor& crypto_params, TQBXBaseSession& session) {
  const TQBXLockParams lock = lock_params.Export();
  session.RetryCount = lock.RetryCount;
  session.Delay = lock.Delay;
  const TQBXOptionsRecord record = options.Export();
  session.MaxSessionCount = record.MaxSessionCount;
  session.PageSize = record.PageSize;
  session.ExtentPageCount = record.ExtentPageCount;
  session.RandomSearchRetryCount = record.RandomSearchRetryCount;
  // The old settings are wiped before the assignment replaces them, so clearing them does not rest
  // on how the assignment treats its target.
  session.CryptoInfo.Wipe();
  session.CryptoInfo = crypto_params.Export();
}

void ImportParamsFromSession(const TQBXBaseSession& session, TQBXOptionsEditor& options,
                             TQBXCryptoParamsEditor& crypto_params) {
  // The braces match values by position, so their order must follow the options record's members.
  options.Import({session.MaxSessionCount, session.PageSize, session.ExtentPageCount,
                  session.RandomSearchRetryCount});
  crypto_params.Import(session.CryptoInfo);
}

}  // namespace qbx
