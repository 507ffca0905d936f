// The deck reader: free-format read statements, the title read, the input
// unit on real files, and the diagnostics of a deck that cannot be read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "records/recio.h"

namespace linstab::recio {
namespace {

namespace fs = std::filesystem;

constexpr double kKeep = -777.0;  // value a variable holds before the read

// Reads `n` reals named X(1..n) from the deck text with one statement.
std::vector<double> read_reals(InputUnit& in, int n) {
  std::vector<double> x(static_cast<std::size_t>(n), kKeep);
  ReadList list;
  list.reals(x.data(), n, "X");
  read_free(in, list);
  return x;
}

std::vector<double> read_reals(std::string_view deck, int n) {
  InputUnit in;
  in.open_memory(4, deck, "navion.dat");
  return read_reals(in, n);
}

// A case's name in the test list: its description, each run of characters
// other than letters and digits one '_'.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
    if (word) name += *p;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

// --- The rules for finding values in records ---------------------------

struct RealCase {
  const char* what;
  const char* deck;
  std::vector<double> want;  // kKeep: the variable is left unchanged
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << '"' << c.deck << '"'; }

class FreeReadReals : public ::testing::TestWithParam<RealCase> {};

TEST_P(FreeReadReals, FillsTheListAsTheRecordsSay) {
  const RealCase& c = GetParam();
  std::vector<double> got = read_reals(c.deck, static_cast<int>(c.want.size()));
  ASSERT_EQ(got.size(), c.want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], c.want[i]) << c.what << ", value " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FreeReadReals,
    ::testing::Values(
        RealCase{"blanks and tabs", "  1 2\t\t3  ", {1, 2, 3}},
        RealCase{"comma with blanks around it is one separator", "1 , 2,3 ,  4", {1, 2, 3, 4}},
        RealCase{"values spread over several records", "1\n\n  2\n3", {1, 2, 3}},
        RealCase{"record end is a blank, not part of a field", "12\n34", {12, 34}},
        RealCase{"number forms", "32.174 -1.5E-3 2D0 5 +.5 7. 1q2 -3d+1 4e0 1.e5 -.5D-2 +1Q+2 007.5",
                 {32.174, -1.5e-3, 2.0, 5.0, 0.5, 7.0, 100.0, -30.0, 4.0, 1e5, -0.005, 100.0,
                  7.5}},
        RealCase{"r*c gives r copies", "3*0.0 1", {0, 0, 0, 1}},
        RealCase{"r* gives r empty fields", "2* 7", {kKeep, kKeep, 7}},
        RealCase{"r* then a comma", "2*,7", {kKeep, kKeep, 7}},
        RealCase{"empty field between commas", "1,,3", {1, kKeep, 3}},
        RealCase{"leading comma is an empty first field", " ,2,3", {kKeep, 2, 3}},
        RealCase{"comma ending a record then one opening the next", "1,\n,3", {1, kKeep, 3}},
        RealCase{"slash ends the statement", "1 / 5 6", {1, kKeep, kKeep}},
        RealCase{"slash right after a field", "1,2/3", {1, 2, kKeep}},
        RealCase{"repeat covering more than the list", "5*2.5", {2.5, 2.5}},
        RealCase{"underflow rounds to zero", "1E-999 -1e-400", {0.0, -0.0}},
        RealCase{"underflow to the least subnormal", "4E-324 3e-324",
                 {std::numeric_limits<double>::denorm_min(),
                  std::numeric_limits<double>::denorm_min()}},
        RealCase{"largest double", "1.7976931348623157e308", {1.7976931348623157e308}},
        RealCase{"correct rounding of a long mantissa",
                 "0.1000000000000000055511151231257827021181583404541015625",
                 {0.1}}),
    case_name<RealCase>);

TEST(FreeRead, UnderflowKeepsTheSignOfZero) {
  std::vector<double> x = read_reals("-1e-999", 1);
  EXPECT_TRUE(std::signbit(x[0]));
}

TEST(FreeRead, EachStatementStartsOnAFreshRecordAndSkipsTheRestOfItsLast) {
  InputUnit in;
  in.open_memory(4, "1 2 3 4 junk 'x\n5\n6,\n7 8\r\n9", "navion.dat");
  EXPECT_EQ(read_reals(in, 3), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(read_reals(in, 1), (std::vector<double>{5}));
  EXPECT_EQ(read_reals(in, 2), (std::vector<double>{6, 7}));  // "6," then "7 8"; 8 skipped
  EXPECT_EQ(read_reals(in, 1), (std::vector<double>{9}));     // last line without its LF
  EXPECT_EQ(in.line_number(), 5);
}

TEST(FreeRead, MixedKindsInOneStatement) {
  InputUnit in;
  in.open_memory(4, "8 -2 0.5 .TRUE. 'it''s, a /x' \"q\"\"\" 2*7", "navion.dat");
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  double x = 0;
  bool t = false;
  std::string s1, s2;
  ReadList list;
  list.integer(a, "INFO1").integer(b, "INFO2").real(x, "X").logical(t, "IEIG");
  list.text(s1, "S1").text(s2, "S2").integer(c, "C").integer(d, "D");
  read_free(in, list);
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(x, 0.5);
  EXPECT_TRUE(t);
  EXPECT_EQ(s1, "it's, a /x");
  EXPECT_EQ(s2, "q\"");
  EXPECT_EQ(c, 7);
  EXPECT_EQ(d, 7);
}

TEST(FreeRead, LogicalForms) {
  struct Case {
    const char* field;
    bool want;
  };
  const Case cases[] = {{"T", true},       {".TRUE.", true}, {"t", true},   {"true", true},
                        {".t", true},      {"F", false},     {".FALSE.", false},
                        {"false", false},  {".f", false},    {"Fxyz", false}};
  for (const Case& c : cases) {
    InputUnit in;
    in.open_memory(4, c.field, "navion.dat");
    bool v = !c.want;
    ReadList list;
    list.logical(v, "IEIG");
    read_free(in, list);
    EXPECT_EQ(v, c.want) << c.field;
  }
}

TEST(FreeRead, IntegerLimits) {
  InputUnit in;
  in.open_memory(4, "2147483647 -2147483648 +0007", "navion.dat");
  std::int32_t a = 0, b = 0, c = 0;
  ReadList list;
  list.integer(a, "A").integer(b, "B").integer(c, "C");
  read_free(in, list);
  EXPECT_EQ(a, INT32_MAX);
  EXPECT_EQ(b, INT32_MIN);
  EXPECT_EQ(c, 7);
}

// --- Diagnostics ----------------------------------------------------------

struct BadCase {
  const char* what;
  const char* deck;
  char kind;  // 'r' three reals X(1..3), 'i' integer INFO2, 'l' logical IEIG, 't' text NAME
  ErrorCode code;
  const char* detail;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << '"' << c.deck << '"'; }

class FreeReadFailure : public ::testing::TestWithParam<BadCase> {};

TEST_P(FreeReadFailure, EndsTheRunWithTheDiagnostic) {
  const BadCase& c = GetParam();
  InputUnit in;
  in.open_memory(4, c.deck, "/runs/navion.dat");
  double x[3] = {0, 0, 0};
  std::int32_t k = 0;
  bool l = false;
  std::string t;
  ReadList list;
  switch (c.kind) {
    case 'r': list.reals(x, 3, "X"); break;
    case 'i': list.integer(k, "INFO2"); break;
    case 'l': list.logical(l, "IEIG"); break;
    default: list.text(t, "NAME"); break;
  }
  try {
    read_free(in, list);
    FAIL() << c.what << ": no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), c.code) << c.what;
    EXPECT_EQ(e.unit(), 4);
    EXPECT_EQ(e.detail(), c.detail) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deck, FreeReadFailure,
    ::testing::Values(
        BadCase{"decimal point in an integer", "1.5", 'i', ErrorCode::Syntax,
                "line 1, field 1 '1.5': expected an integer for INFO2"},
        BadCase{"exponent in an integer", "\n  1E2", 'i', ErrorCode::Syntax,
                "line 2, field 1 '1E2': expected an integer for INFO2"},
        BadCase{"integer out of range", "99999999999", 'i', ErrorCode::Syntax,
                "line 1, field 1 '99999999999': integer out of range for INFO2"},
        BadCase{"just past the 4-byte range", "-2147483649", 'i', ErrorCode::Syntax,
                "line 1, field 1 '-2147483649': integer out of range for INFO2"},
        BadCase{"letter where a number is due", "1 2 abc", 'r', ErrorCode::Syntax,
                "line 1, field 3 'abc': expected a real number for X(3)"},
        BadCase{"field count counts empty fields", "1,,x", 'r', ErrorCode::Syntax,
                "line 1, field 3 'x': expected a real number for X(3)"},
        BadCase{"field count restarts on each line", "1\n2 ,3e", 'r', ErrorCode::Syntax,
                "line 2, field 2 '3e': expected a real number for X(3)"},
        BadCase{"overflow", "1E999", 'r', ErrorCode::Syntax,
                "line 1, field 1 '1E999': real number out of range (overflows a double) for X(1)"},
        BadCase{"Infinity is no number", "Infinity", 'r', ErrorCode::Syntax,
                "line 1, field 1 'Infinity': expected a real number for X(1)"},
        BadCase{"NaN is no number", "1 NaN", 'r', ErrorCode::Syntax,
                "line 1, field 2 'NaN': expected a real number for X(2)"},
        BadCase{"inf is no number", "-inf", 'r', ErrorCode::Syntax,
                "line 1, field 1 '-inf': expected a real number for X(1)"},
        BadCase{"point alone", ".", 'r', ErrorCode::Syntax,
                "line 1, field 1 '.': expected a real number for X(1)"},
        BadCase{"exponent without digits", "2D+", 'r', ErrorCode::Syntax,
                "line 1, field 1 '2D+': expected a real number for X(1)"},
        BadCase{"two points", "1.2.3", 'r', ErrorCode::Syntax,
                "line 1, field 1 '1.2.3': expected a real number for X(1)"},
        BadCase{"zero repeat count", "0*5", 'r', ErrorCode::Syntax,
                "line 1, field 1 '0*5': repeat count outside 1 to 2147483647 for X(1)"},
        BadCase{"CR-only line ends", "1\r2\r3\r", 'r', ErrorCode::Syntax,
                "line 1, field 1 '1\\x0D2\\x0D3': expected a real number for X(1); the line ends "
                "look like CR only: save the deck with LF or CR LF line ends"},
        BadCase{"repeat count of 2^31", "2147483648*5", 'r', ErrorCode::Syntax,
                "line 1, field 1 '2147483648*5': repeat count outside 1 to 2147483647 for X(1)"},
        BadCase{"null repeat of a huge count", "99999999999999999999* 1", 'r', ErrorCode::Syntax,
                "line 1, field 1 '99999999999999999999*': repeat count outside 1 to 2147483647 "
                "for X(1)"},
        BadCase{"repeated bad field fails on its first copy", "1 2*z", 'r', ErrorCode::Syntax,
                "line 1, field 2 '2*z': expected a real number for X(2)"},
        BadCase{"non-ASCII bytes shown escaped", "1 2 \xC3\xA9", 'r', ErrorCode::Syntax,
                "line 1, field 3 '\\xC3\\xA9': expected a real number for X(3)"},
        BadCase{"long field cut at 40 characters",
                "1234567890123456789012345678901234567890XYZ", 'r', ErrorCode::Syntax,
                "line 1, field 1 '1234567890123456789012345678901234567890...': "
                "expected a real number for X(1)"},
        BadCase{"not a logical", "x", 'l', ErrorCode::Syntax,
                "line 1, field 1 'x': expected a logical (T or F)"
                " for IEIG"},
        BadCase{"period alone is no logical", ".", 'l', ErrorCode::Syntax,
                "line 1, field 1 '.': expected a logical (T or F) for IEIG"},
        BadCase{"unquoted text", "abc", 't', ErrorCode::Syntax,
                "line 1, field 1 'abc': expected a quoted text for NAME"},
        BadCase{"unterminated quote", "'abc", 't', ErrorCode::Syntax,
                "line 1, field 1: unterminated quoted text for NAME"},
        BadCase{"quoted text does not continue on the next line", "'abc\ndef'", 't',
                ErrorCode::Syntax, "line 1, field 1: unterminated quoted text for NAME"},
        BadCase{"characters after the closing mark", "'ab'c", 't', ErrorCode::Syntax,
                "line 1, field 1 ''ab'c': expected a quoted text for NAME"},
        BadCase{"deck ends within a statement", "1 2\n", 'r', ErrorCode::EndOfFile,
                "deck ended after line 1 while reading X(3): 2 of 3 values read"},
        BadCase{"deck ends after blank lines", "1\n\n  \n", 'r', ErrorCode::EndOfFile,
                "deck ended after line 3 while reading X(2): 1 of 3 values read"},
        BadCase{"empty deck", "", 'i', ErrorCode::EndOfFile,
                "deck ended after line 0 while reading INFO2: 0 of 1 values read"}),
    case_name<BadCase>);

TEST(FreeRead, NulByteInsideAFieldIsASyntaxError) {
  // The literal table above cannot hold an embedded NUL; this one can.
  const std::string deck("1 2\0 3", 6);
  InputUnit in;
  in.open_memory(4, deck, "navion.dat");
  try {
    read_reals(in, 3);
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.detail(), "line 1, field 2 '2\\x00': expected a real number for X(2)");
  }
}

TEST(IoErrorText, FirstLineAndWhat) {
  InputUnit in;
  in.open_memory(4, "1 2 abc", "/x/navion.dat");
  try {
    read_reals(in, 3);
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.message(), "list-directed I/O syntax error, unit 4, file /x/navion.dat");
    EXPECT_EQ(e.first_line(),
              "linstab: fatal error 4: list-directed I/O syntax error, unit 4, file /x/navion.dat");
    EXPECT_EQ(std::string(e.what()), e.first_line() + "\n" + e.detail());
  }
  const std::pair<ErrorCode, const char*> texts[] = {
      {ErrorCode::FileNotFound, "linstab: fatal error 1: file not found, unit 4, file f"},
      {ErrorCode::OpenFailure, "linstab: fatal error 2: open failure, unit 4, file f"},
      {ErrorCode::EndOfFile, "linstab: fatal error 3: end-of-file during read, unit 4, file f"},
      {ErrorCode::ReadError, "linstab: fatal error 5: read error, unit 4, file f"},
      {ErrorCode::WriteError, "linstab: fatal error 6: write error, unit 4, file f"}};
  for (const auto& [code, line] : texts) EXPECT_EQ(IoError(code, 4, "f", "d").first_line(), line);
}

// --- Title ------------------------------------------------------------------

TEST(TitleRead, FirstTwentyBytesPaddedWithBlanks) {
  struct Case {
    const char* deck;
    const char* want;
  };
  const Case cases[] = {
      {"NAVION\n", "NAVION              "},
      {"A TITLE LONGER THAN TWENTY CHARACTERS\n", "A TITLE LONGER THAN "},
      {"CRLF TITLE\r\n1\r\n", "CRLF TITLE          "},
      {"\n", "                    "},
      {"no line end", "no line end         "},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) {
    InputUnit in;
    in.open_memory(4, c.deck, "navion.dat");
    std::string title = "old";
    read_title(in, title);
    EXPECT_EQ(title, c.want) << c.deck;
    EXPECT_EQ(title.size(), 20u);
  }
}

TEST(TitleRead, EmptyDeck) {
  InputUnit in;
  in.open_memory(4, "", "navion.dat");
  std::string title;
  try {
    read_title(in, title);
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), ErrorCode::EndOfFile);
    EXPECT_EQ(e.detail(), "deck ended after line 0 while reading the title");
  }
}

// --- The deck on disk -------------------------------------------------------

class DeckFile : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> n{0};
    dir_ = fs::temp_directory_path() /
           ("linstab_recio_in_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  fs::path dir_;
};

TEST_F(DeckFile, CrLfDeckReadsAsLfDeck) {
  const std::string lf = "NAVION DECK\nT\n1 2\n3\n4 5 6\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf, crlf.substr(0, crlf.size() - 2)}) {
    InputUnit in;
    in.open_old(4, write("navion.dat", text));
    std::string title;
    read_title(in, title);
    EXPECT_EQ(title, "NAVION DECK         ");
    bool ieig = false;
    ReadList l1;
    l1.logical(ieig, "IEIG");
    read_free(in, l1);
    EXPECT_TRUE(ieig);
    EXPECT_EQ(read_reals(in, 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(read_reals(in, 3), (std::vector<double>{4, 5, 6}));
    std::string_view rec;
    EXPECT_FALSE(in.next_record(rec));
    EXPECT_EQ(in.line_number(), 5);
  }
}

TEST_F(DeckFile, RecordsLongerThanTheReadChunk) {
  // A 1 MB line is one record; values after it still read.
  std::string big(1 << 20, ' ');
  big[0] = '7';
  big.back() = '8';
  InputUnit in;
  in.open_old(4, write("navion.dat", big + "\n9\n"));
  EXPECT_EQ(read_reals(in, 2), (std::vector<double>{7, 8}));
  EXPECT_EQ(read_reals(in, 1), (std::vector<double>{9}));
}

TEST_F(DeckFile, MissingDeck) {
  InputUnit in;
  fs::path p = dir_ / "sub" / ".." / "navion.dat";
  try {
    in.open_old(4, p);
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), ErrorCode::FileNotFound);
    EXPECT_EQ(e.first_line(), "linstab: fatal error 1: file not found, unit 4, file " +
                                  (dir_ / "navion.dat").string());
    EXPECT_EQ(e.detail(), "the deck must exist; no file at this path");
  }
}

TEST_F(DeckFile, DirectoryOrUnreadableDeck) {
  fs::create_directories(dir_ / "navion.dat");
  InputUnit in;
  try {
    in.open_old(4, dir_ / "navion.dat");
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), ErrorCode::OpenFailure);
    EXPECT_EQ(e.detail(), "cannot open for reading: Is a directory");
  }
  if (::geteuid() != 0) {  // root reads any file
    fs::path p = write("locked.dat", "1\n");
    ::chmod(p.c_str(), 0);
    try {
      in.open_old(4, p);
      FAIL() << "no failure";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), ErrorCode::OpenFailure);
      EXPECT_EQ(e.detail(), "cannot open for reading: Permission denied");
    }
  }
}

TEST_F(DeckFile, DeckIsNeverWritten) {
  fs::path p = write("navion.dat", "1 2 3\n");
  ::chmod(p.c_str(), 0444);
  InputUnit in;
  in.open_old(4, p);
  EXPECT_EQ(read_reals(in, 3), (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace linstab::recio
