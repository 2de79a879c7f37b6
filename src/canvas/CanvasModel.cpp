#include "canvas/CanvasModel.h"

namespace knt {

CanvasModel::~CanvasModel() = default;

} // namespace knt
