#include "modal/verify.h"

namespace linstab {

bool verify_roots(Run&, int, const Mat8&, const double*, double*, double*) { return false; }

}  // namespace linstab
