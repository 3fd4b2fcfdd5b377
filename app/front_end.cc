// TEMPORARY skeleton, replaced by the front end.
#include "app/front_end.h"

#include "convert/conversion.h"

namespace app {

int RunProgram(int, char**) {
  return convert::ProcessEMCttp(convert::ConversionRequest{}) == 1 ? 1 : 0;
}

}  // namespace app
