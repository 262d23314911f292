#include "unit1/Unit1.h"

namespace Unit1 {

UnitState unit;

}  // namespace Unit1
