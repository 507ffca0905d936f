// The run driver and the deck readers of the driver subsystem.
#pragma once

#include <string>

#include "driver/run.h"

namespace linstab {

// Reads the title, the eigen-analysis switch, vehicle data and flight
// condition; echoes them; derives speed, flow angles and body velocity.
void SETUP(Run& run, double& ALPHA, double& BETA, std::int32_t& INFO2, std::string& TITLE,
           bool& IEIG);

// Direct derivative input, INFO2 = 2: three records into the driver's arrays.
void READ2(Run& run, Vec6& DIRA1, Vec6& DIRA2, Vec6& DIRA3, Vec6& DIRA4, Vec6& DIRA5, Vec6& DIRA6,
           Vec8& DIRB1, Vec8& DIRB2, Vec3& DIRC);

// Direct derivative input, INFO2 = 3: four records into the driver's arrays.
void READ3(Run& run, double& DIRS1, double& DIRS2, double& DIRS3, double& DIRS4, double& DIRS5,
           double& DIRS6, double& DIRS7, double& DIRS8, double& DIRS9, double& DIRS10,
           double& DIRS11, double& DIRS12, Vec6& DIRA1, Vec6& DIRA2, Vec6& DIRA3, Vec6& DIRA4,
           Vec6& DIRA5, Vec6& DIRA6, Vec8& DIRB1, Vec8& DIRB2, Vec3& DIRC);

// Runs the whole analysis: opens the units, calls the stages in order,
// writes the inertia-matrix echo and the system-matrix block.  Returns the
// exit status: 0 for a complete run, recio::kIoFailureExitStatus when an
// input or output failure ended it (the diagnostic is on config.errors).
int run_analysis(Run& run);

}  // namespace linstab
