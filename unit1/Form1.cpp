#include "unit1/Form1.h"

namespace Unit1 {

TForm1* Form1 = nullptr;

}  // namespace Unit1
