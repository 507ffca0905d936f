// SHIP: the buoyancy data of a buoyant vehicle.
#include "buildup/buildup.h"
#include "recio/recio.h"

namespace linstab {

// Reads the buoyancy record: SMW, the buoyancy as a displaced mass (slug),
// and XCB, YCB, ZCB, the body coordinates of the centre of buoyancy (ft);
// echoes it.  The force matrix uses these directly.
void SHIP(Run& run) {
  State& s = run.s;
  recio::write_free(run.console, {" ENTER SHIP HERE"});
  recio::read_free(run.unit4, recio::ReadList()
                                  .real(s.SMW, "SMW")
                                  .real(s.XCB, "XCB")
                                  .real(s.YCB, "YCB")
                                  .real(s.ZCB, "ZCB"));
  recio::write_free(run.unit6, {"SMW, XCB, YCB, ZCB =", s.SMW, s.XCB, s.YCB, s.ZCB});
}

}  // namespace linstab
