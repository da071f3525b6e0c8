// How a database component's parameter groups reach the session it opens and
// come back from it once the file is open (its options and encryption are
// then the file's own).
#pragma once

#include "engine/core/cursor/session.h"
#include "engine/dataset/crypto_params.h"
#include "engine/dataset/lock_params.h"
#include "engine/dataset/options_params.h"

namespace qbx {

// Copies the lock pair, the options record and the crypto settings into session.
void ExportParamsToSession(const TQBXLockParamsEditor& lock_params,
                           const TQBXOptionsEditor& options,
                           const TQBXCryptoParamsEditor& crypto_params, TQBXBaseSession& session);

// Takes the session's options record and crypto settings back.
void ImportParamsFromSession(const TQBXBaseSession& session, TQBXOptionsEditor& options,
                             TQBXCryptoParamsEditor& crypto_params);

}  // namespace qbx
