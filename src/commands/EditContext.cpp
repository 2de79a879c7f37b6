#include "commands/EditContext.h"

namespace knt {

EditContext::~EditContext() = default;

} // namespace knt
