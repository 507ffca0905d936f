// The bundled build-up example decks, run in a scratch folder and compared
// byte for byte with their kept reports, echo files and console transcripts.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "golden_util.h"

namespace linstab {
namespace {

TEST(Examples, BuildUpDecksReproduceTheirReports) {
  for (const char* name : {"navion", "airship"}) {
    SCOPED_TRACE(name);
    const testing::RunOutput out =
        testing::expect_example_golden(std::string("examples/") + name + "/" + name + ".dat", name);
    EXPECT_EQ(out.errors, "");  // a sound deck raises no warning
  }
}

// The echo file of a build-up deck holds the echo statements of the reading
// stages in call order, each opening with its own label, then the inertia
// matrix and the eigen-analysis notice.
TEST(Examples, EchoLabelsOfABuildUpRun) {
  testing::ScratchDir dir;
  const testing::RunOutput out =
      testing::run_deck_file(dir, testing::source_dir() / "examples/navion/navion.dat");
  ASSERT_EQ(out.status, 0) << out.errors;
  std::vector<std::string> labels;
  for (std::size_t pos = 0; pos < out.stab6.size();) {
    const std::size_t eol = out.stab6.find("\r\n", pos);
    const std::string rec = out.stab6.substr(pos, eol - pos);
    pos = eol + 2;
    const std::size_t first = rec.find_first_not_of(' ');
    const std::size_t eq = rec.find('=');
    if (first != std::string::npos && std::isalpha(static_cast<unsigned char>(rec[first])) &&
        eq != std::string::npos)
      labels.push_back(rec.substr(0, eq + 1));
  }
  const std::vector<std::string> want = {
      "  B,CBAR,S,AM,CTE=", "  XXI,YYI,ZZI,XYI,XZI,YZI=",
      "  P,Q,R =",          "  INFO1,X1,X2,X3=",
      "  INFO2,THETA,PHI,QBAR,EM,TLONA,TLATA=",
      "  IDATA =",          "  CTV, CTA, CTB=",
      "  CALDOT=",          "  CBEDOT=",
      "  CPDOT =",          "  CQDOT =",
      "  CRDOT =",          "  ADMASS =",
      "  COEFF=",           "  CALPHA=",
      "  CBETA=",           "  CMACH=",
      "  CCTH =",           "  CWRTP=",
      "  CWRTQ=",           "  CWRTR=",
      " SMW, XCB, YCB, ZCB =", " E =",
      "  n, ndim ="};
  EXPECT_EQ(labels, want);
}

}  // namespace
}  // namespace linstab
