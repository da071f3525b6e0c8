// Printing a definition's name.
#include "engine/core/schema/definition_name.h"

#include <ostream>

namespace qbx {

std::ostream& operator<<(std::ostream& out, const TQBXDefinitionName& name) { return out << name.str(); }

}  // namespace qbx
