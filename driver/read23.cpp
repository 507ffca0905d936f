// READ2 and READ3: directly given derivative data (INFO2 = 2 or 3).
#include "driver/driver.h"
#include "recio/recio.h"

namespace linstab {

// Reads the three direct-input records of an INFO2 = 2 deck: the six arrays
// DIRA1 .. DIRA6 whole (36 reals), entries 3, 4, 6 of DIRB1 and 1, 2, 5 of
// DIRB2, and DIRC; then completes DIRB1 and DIRB2 from the flow-angle
// trigonometry of the flight condition.
void READ2(Run& run, Vec6& DIRA1, Vec6& DIRA2, Vec6& DIRA3, Vec6& DIRA4, Vec6& DIRA5, Vec6& DIRA6,
           Vec8& DIRB1, Vec8& DIRB2, Vec3& DIRC) {
  const State& s = run.s;
  recio::read_free(run.unit4, recio::ReadList()
                                  .reals(DIRA1.data(), 6, "DIRA1")
                                  .reals(DIRA2.data(), 6, "DIRA2")
                                  .reals(DIRA3.data(), 6, "DIRA3")
                                  .reals(DIRA4.data(), 6, "DIRA4")
                                  .reals(DIRA5.data(), 6, "DIRA5")
                                  .reals(DIRA6.data(), 6, "DIRA6"));
  recio::read_free(run.unit4, recio::ReadList()
                                  .real(DIRB1(3), "DIRB1", 3)
                                  .real(DIRB1(4), "DIRB1", 4)
                                  .real(DIRB1(6), "DIRB1", 6)
                                  .real(DIRB2(1), "DIRB2", 1)
                                  .real(DIRB2(2), "DIRB2", 2)
                                  .real(DIRB2(5), "DIRB2", 5));
  recio::read_free(run.unit4, recio::ReadList().reals(DIRC.data(), 3, "DIRC"));

  for (int I = 1; I <= 7; ++I) {
    if (I == 1 || I == 2 || I == 5) DIRB1(I) = 0.0;
    if (I == 3 || I == 4 || I == 6 || I == 7) DIRB2(I) = 0.0;
  }
  DIRB1(7) = -((s.COSA * DIRB1(3)) * s.TANB);
  DIRB1(8) = -((s.SINA * DIRB1(3)) * s.TANA);
  DIRB2(7) = 0.0;
  DIRB2(8) = 0.0 - (((s.TANB * s.SINB) + s.COSB) * (s.SINA * DIRB2(2)) + s.COSA * DIRB2(1));
}

// Reads the four direct-input records of an INFO2 = 3 deck: twelve scalars
// (the fourth to sixth into DIRS7 .. DIRS9, the seventh to ninth into
// DIRS4 .. DIRS6), entries 3 to 6 of DIRA1 .. DIRA6, seven entries of DIRB1
// and DIRB2, and DIRC; then clears the entries that this form does not give.
void READ3(Run& run, double& DIRS1, double& DIRS2, double& DIRS3, double& DIRS4, double& DIRS5,
           double& DIRS6, double& DIRS7, double& DIRS8, double& DIRS9, double& DIRS10,
           double& DIRS11, double& DIRS12, Vec6& DIRA1, Vec6& DIRA2, Vec6& DIRA3, Vec6& DIRA4,
           Vec6& DIRA5, Vec6& DIRA6, Vec8& DIRB1, Vec8& DIRB2, Vec3& DIRC) {
  recio::read_free(run.unit4, recio::ReadList()
                                  .real(DIRS1, "DIRS1")
                                  .real(DIRS2, "DIRS2")
                                  .real(DIRS3, "DIRS3")
                                  .real(DIRS7, "DIRS7")
                                  .real(DIRS8, "DIRS8")
                                  .real(DIRS9, "DIRS9")
                                  .real(DIRS4, "DIRS4")
                                  .real(DIRS5, "DIRS5")
                                  .real(DIRS6, "DIRS6")
                                  .real(DIRS10, "DIRS10")
                                  .real(DIRS11, "DIRS11")
                                  .real(DIRS12, "DIRS12"));
  recio::read_free(run.unit4, recio::ReadList()
                                  .reals(&DIRA1(3), 4, "DIRA1", 3)
                                  .reals(&DIRA2(3), 4, "DIRA2", 3)
                                  .reals(&DIRA3(3), 4, "DIRA3", 3)
                                  .reals(&DIRA4(3), 4, "DIRA4", 3)
                                  .reals(&DIRA5(3), 4, "DIRA5", 3)
                                  .reals(&DIRA6(3), 4, "DIRA6", 3));
  recio::read_free(run.unit4, recio::ReadList()
                                  .real(DIRB1(3), "DIRB1", 3)
                                  .real(DIRB1(4), "DIRB1", 4)
                                  .real(DIRB1(6), "DIRB1", 6)
                                  .real(DIRB1(7), "DIRB1", 7)
                                  .real(DIRB1(8), "DIRB1", 8)
                                  .real(DIRB2(5), "DIRB2", 5)
                                  .real(DIRB2(8), "DIRB2", 8));
  recio::read_free(run.unit4, recio::ReadList().reals(DIRC.data(), 3, "DIRC"));

  Vec6* DIRA[6] = {&DIRA1, &DIRA2, &DIRA3, &DIRA4, &DIRA5, &DIRA6};
  for (int I = 1; I <= 6; ++I) {
    if (I == 1 || I == 2) {
      for (Vec6* a : DIRA) (*a)(I) = 0.0;
      DIRB1(I) = 0.0;
      DIRB2(I) = 0.0;
    }
    if (I == 3 || I == 4 || I == 6) DIRB2(I) = 0.0;
    if (I == 5) DIRB1(5) = 0.0;
  }
}

}  // namespace linstab
