// Texts of the host run-time errors that take arguments.
#include "engine/core/base/runtime_errors.h"

#include <cstring>

namespace qbx {

// The index is signed, so a negative one prints as it is: -1 gives "List index out of bounds
// (-1)".
EListError::EListError(long long index)
    : EHostError("List index out of bounds (" + std::to_string(index) + ")") {}

EFCreateError::EFCreateError(std::string_view file_name, std::string_view reason)
    : EStreamError("Cannot create file \"" + std::string(file_name) + "\". " + std::string(reason)) {}

EFOpenError::EFOpenError(std::string_view file_name, std::string_view reason)
    : EStreamError("Cannot open file \"" + std::string(file_name) + "\". " + std::string(reason)) {}

// The message is built from the parameter because the base class is initialised before
// error_code_; the strerror text is copied into it.
EOSError::EOSError(int error_code)
    : EHostError("System Error.  Code: " + std::to_string(error_code) + ".\n" +
                 std::strerror(error_code)),
      error_code_(error_code) {}

}  // namespace qbx
