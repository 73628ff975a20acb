/*
 * Checks how PTirFile reads, looks up, changes and saves a sectioned key/value text file, using
 * real files in a temporary directory. A test writes a text, constructs a PTirFile on its path,
 * queries or sets values by name, and then compares the bytes on disk with what is expected.
 * Changes reach the disk through Save() or through destruction of the object, so many tests hold
 * it in an inner block and look at the file only after that block has closed. Failures show up as
 * return values and as engine reports, which a ReportCapture collects.
 */
#include <engine/vehicle/ptirfile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

namespace {

// A small property file with the oddities real files have: comments of all
// three kinds, a key indented by two blanks, a value with an inner blank, a
// "$" comment glued to a value, the LFZO spelling, CRLF line ends in one line.
const char kSample[] =
    "[MDI_HEADER]\n"
    "FILE_TYPE                ='tir'\n"
    "$------------------------------------------------------------ comment\n"
    "! another comment = with an equals sign\n"
    "' and a third = kind\n"
    "[MODEL]\n"
    "FITTYP                   = 61                 $Magic Formula 6.1\n"
    "[DIMENSION]\n"
    "UNLOADED_RADIUS          = 0.3135             $Free tyre radius\n"
    "[VERTICAL]\n"
    "  FNOMIN                 = 4000               $Nominal wheel load\n"
    "FNOMIN                   = 4000 $Nominal wheel load\n"
    "VERTICAL_STIFFNESS       = 4 000\n"
    "[SCALING_COEFFICIENTS]\n"
    "LFZO                     = 1.1\n"
    "LCX                      = 0.5$glued comment\n"
    "LMUX                     = 0.9\r\n"
    "[LONGITUDINAL_COEFFICIENTS]\n"
    "PCX1                     = 1.6411\n"
    "PDX1                     = 1.1739e+00\n"
    "PDX1                     = 9.9\n"
    "no equals sign on this line\n";

// One lookup and its expected outcome. When found is false, value is not compared, so those rows
// leave it empty.
struct NameCase {
  const char* name;
  bool found;
  const char* value;
};

// Lower-casing applies to the stored names and not to the name asked for, which is why the
// upper-case PCX1 query at the end of the table fails although that key is in the sample.
TEST(PTirFile, PropertiesAreNamedSectionDotKeyInLowerCase) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, kSample);
  PTirFile tir(path.c_str());

  const NameCase cases[] = {
      {"mdi_header.file_type", true, "'tir'"},
      {"model.fittyp", true, "61"},
      {"dimension.unloaded_radius", true, "0.3135"},
      // The indented key keeps its blanks, so the plain name finds the second line.
      {"vertical.  fnomin", true, "4000"},
      {"vertical.fnomin", true, "4000"},
      // The value ends at the first blank after its first word.
      {"vertical.vertical_stiffness", true, "4"},
      // LFZO is the lfz0 scaling factor.
      {"scaling_coefficients.lfz0", true, "1.1"},
      {"scaling_coefficients.lfzo", false, ""},
      {"scaling_coefficients.lcx", true, "0.5$glued"},
      {"scaling_coefficients.lmux", true, "0.9"},
      {"longitudinal_coefficients.pdx1", true, "1.1739e+00"},
      {"LONGITUDINAL_COEFFICIENTS.PCX1", false, ""},
      {"! another comment", false, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    int i = tir.FindProperty(c.name);
    // A negative index means "not found". The fatal check ends the test on a mismatch, so GetValue
    // is never called with a negative index.
    ASSERT_EQ(i >= 0, c.found);
    if (c.found) {
      EXPECT_STREQ(tir.GetValue(i), c.value);
    }
  }
  // Both FNOMIN lines and both PDX1 lines count, since duplicates are stored and not merged.
  // Comment lines, section headers and the line without an equals sign add nothing, which leaves
  // 12.
  EXPECT_EQ(tir.GetCount(), 12);
}

TEST(PTirFile, NumericQueriesReadTheFirstPropertyOfANameOrTheDefault) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, kSample);
  PTirFile tir(path.c_str());

  EXPECT_FLOAT_EQ(tir.GetFloat("longitudinal_coefficients.pdx1", -1.0f), 1.1739f);  // first of two
  EXPECT_FLOAT_EQ(tir.GetFloat("scaling_coefficients.lcx", -1.0f), 0.5f);           // "0.5$glued"
  EXPECT_FLOAT_EQ(tir.GetFloat("mdi_header.file_type", -1.0f), 0.0f);               // no number
  EXPECT_FLOAT_EQ(tir.GetFloat("missing.key", -1.0f), -1.0f);
  EXPECT_EQ(tir.GetInt("model.fittyp", 0), 61);
  EXPECT_EQ(tir.GetInt("dimension.unloaded_radius", 7), 0);  // fraction cut off
  EXPECT_EQ(tir.GetInt("missing.key", 7), 7);
}

// The default stands in only for a missing name. "s.x" exists with nothing but blanks after its
// equals sign, so it reads as 0 and not as the 5 passed in.
TEST(PTirFile, KeysBeforeAnySectionHaveNoPrefixAndEmptyValuesReadAsZero) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, "FITTYP=61\nEMPTY=\n[S]\nX =   \n");
  PTirFile tir(path.c_str());
  EXPECT_EQ(tir.GetInt("fittyp", 0), 61);
  // Indices are zero-based and follow file order: FITTYP is 0 and EMPTY is 1.
  EXPECT_EQ(tir.FindProperty("empty"), 1);
  EXPECT_STREQ(tir.GetValue(1), "");
  EXPECT_FLOAT_EQ(tir.GetFloat("s.x", 5.0f), 0.0f);
}

TEST(PTirFile, LastLineWithoutLineFeedIsStillAProperty) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, "[VERTICAL]\nFNOMIN = 4000");
  PTirFile tir(path.c_str());
  EXPECT_FLOAT_EQ(tir.GetFloat("vertical.fnomin", 0.0f), 4000.0f);
}

TEST(PTirFile, ReadingNeverWritesTheFile) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, kSample);
  auto before = std::filesystem::last_write_time(path);
  {
    // The inner block makes the destructor run before the checks below, so a write on destruction
    // would be noticed too.
    PTirFile tir(path.c_str());
    EXPECT_FLOAT_EQ(tir.GetFloat("vertical.fnomin", 0.0f), 4000.0f);
  }
  EXPECT_EQ(testkit::ReadFile(path), kSample);
  // Equal bytes alone would not reveal a rewrite with the same content; the time stamp covers that
  // case.
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  EXPECT_FALSE(std::filesystem::exists(path + "_tempsave_"));
}

// The comparison goes by number and not by spelling: "1.500000" and "1.5" both equal 1.5f, and
// "0.25$c" matches despite its glued comment. The file therefore keeps its own notation and is not
// rewritten.
TEST(PTirFile, SettingTheValueATextAlreadyHoldsIsNoChange) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  const char kText[] = "[A]\nX = 1.500000   $c\nY = 1.5\nZ = 0.25$c\nW = 1.1983e-05\n";
  testkit::WriteFile(path, kText);
  auto before = std::filesystem::last_write_time(path);
  {
    PTirFile tir(path.c_str());
    EXPECT_TRUE(tir.SetFloat("a.x", 1.5f));
    EXPECT_TRUE(tir.SetFloat("a.y", 1.5f));
    EXPECT_TRUE(tir.SetFloat("a.z", 0.25f));
    EXPECT_TRUE(tir.SetFloat("a.w", 1.1983e-05f));
    EXPECT_FALSE(tir.IsModified());
    // A rewrite would have turned this text into "1.500000".
    EXPECT_STREQ(tir.GetValue(1), "1.5");
  }
  EXPECT_EQ(testkit::ReadFile(path), kText);
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST(PTirFile, SmallValuesAreWrittenSoThatTheyReadBackUnchanged) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, "[A]\nX = 1\nY = 1\nZ = 1\nW = 1\n");
  // Apart from 2, six decimals are not enough for these: 1.1983e-05 would become "0.000012" and
  // -3.7604e-7 would become "-0.000000", so another notation has to be chosen for them.
  const float values[] = {2.0f, 1.1983e-05f, -3.7604e-7f, 0.123456789f};
  {
    PTirFile tir(path.c_str());
    const char* names[] = {"a.x", "a.y", "a.z", "a.w"};
    for (int i = 0; i < 4; i++) ASSERT_TRUE(tir.SetFloat(names[i], values[i]));
    EXPECT_STREQ(tir.GetValue(0), "2.000000");  // "%f" where it is exact enough
  }
  PTirFile again(path.c_str());
  // Exact equality is deliberate here, as EXPECT_FLOAT_EQ would let a difference in the last few
  // bits pass.
  EXPECT_EQ(again.GetFloat("a.x", 0.0f), values[0]);
  EXPECT_EQ(again.GetFloat("a.y", 0.0f), values[1]);
  EXPECT_EQ(again.GetFloat("a.z", 0.0f), values[2]);
  EXPECT_EQ(again.GetFloat("a.w", 0.0f), values[3]);
}

TEST(PTirFile, SaveReplacesOnlyTheChangedValueTexts) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, kSample);
  {
    PTirFile tir(path.c_str());
    EXPECT_TRUE(tir.SetFloat("vertical.fnomin", 4500.0f));
    EXPECT_TRUE(tir.SetFloat("longitudinal_coefficients.pdx1", 1.25f));  // the first of the two
    EXPECT_TRUE(tir.SetFloat("scaling_coefficients.lcx", 0.75f));        // keeps its glued comment
    EXPECT_TRUE(tir.SetFloat("scaling_coefficients.lmux", 0.8f));        // keeps its CRLF
    EXPECT_TRUE(tir.SetFloat("vertical.vertical_stiffness", 5.0f));      // keeps " 000"
    // An unknown name is refused and not appended; the comparison of the whole file below would
    // show an extra line.
    EXPECT_FALSE(tir.SetFloat("vertical.missing", 1.0f));
    EXPECT_TRUE(tir.IsModified());
  }  // destruction writes the changes

  std::string want = kSample;
  // Edits the expected text at the first match, so each pattern carries enough context to hit one
  // line. The FNOMIN pattern, for example, has more blanks before its equals sign than the
  // indented line and so skips it.
  auto replace = [&want](const std::string& from, const std::string& to) {
    size_t at = want.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    want.replace(at, from.size(), to);
  };
  replace("FNOMIN                   = 4000 $", "FNOMIN                   = 4500.000000 $");
  replace("= 1.1739e+00\n", "= 1.250000\n");
  replace("= 0.5$glued", "= 0.750000$glued");
  replace("= 0.9\r\n", "= 0.800000\r\n");
  replace("= 4 000\n", "= 5.000000 000\n");
  EXPECT_EQ(testkit::ReadFile(path), want);
  EXPECT_FALSE(std::filesystem::exists(path + "_tempsave_"));

  // And it reads back with the new values.
  PTirFile again(path.c_str());
  EXPECT_FLOAT_EQ(again.GetFloat("vertical.fnomin", 0.0f), 4500.0f);
  EXPECT_FLOAT_EQ(again.GetFloat("longitudinal_coefficients.pdx1", 0.0f), 1.25f);
  EXPECT_FLOAT_EQ(again.GetFloat("scaling_coefficients.lcx", 0.0f), 0.75f);
  EXPECT_FLOAT_EQ(again.GetFloat("scaling_coefficients.lmux", 0.0f), 0.8f);
  EXPECT_FALSE(again.IsModified());
}

// The first save makes X's text 8 characters longer ("1" becomes "10.500000"), which moves Y by 8
// in the file. The second save, from the same object, must use the moved position or it would
// overwrite the wrong characters.
TEST(PTirFile, ExplicitSaveTwiceKeepsTheSpansInStep) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, "[A]\nX = 1 $c\nY = 2 $d\n");
  PTirFile tir(path.c_str());
  ASSERT_TRUE(tir.SetFloat("a.x", 10.5f));
  ASSERT_TRUE(tir.Save());
  EXPECT_EQ(testkit::ReadFile(path), "[A]\nX = 10.500000 $c\nY = 2 $d\n");
  ASSERT_TRUE(tir.SetFloat("a.y", 3.0f));
  ASSERT_TRUE(tir.Save());
  EXPECT_EQ(testkit::ReadFile(path), "[A]\nX = 10.500000 $c\nY = 3.000000 $d\n");
  EXPECT_TRUE(tir.Save());  // nothing changed: nothing written, success
}

TEST(PTirFile, TabsAroundAValueStayWhenItChanges) {
  testkit::TempDir dir;
  std::string path = dir.file("t.tir");
  testkit::WriteFile(path, "[A]\nX =\t0.5\t$c\nY = 2\t\nZ =\t$d\n");
  {
    PTirFile tir(path.c_str());
    EXPECT_FLOAT_EQ(tir.GetFloat("a.x", -1.0f), 0.5f);
    ASSERT_TRUE(tir.SetFloat("a.x", 1.5f));
    ASSERT_TRUE(tir.SetFloat("a.y", 3.0f));
    // Z has no value, only a tab and a comment, so the new text goes in between the two.
    ASSERT_TRUE(tir.SetFloat("a.z", 4.0f));
  }
  EXPECT_EQ(testkit::ReadFile(path), "[A]\nX =\t1.500000\t$c\nY = 3.000000\t\nZ =\t4.000000$d\n");
}

TEST(PTirFile, MissingFileIsReportedAndNeverCreated) {
  testkit::TempDir dir;
  std::string path = dir.file("missing.tir");
  // Constructed before the PTirFile so that reports raised while the file is being opened are
  // captured as well.
  ReportCapture reports;
  {
    PTirFile tir(path.c_str());
    EXPECT_EQ(tir.GetCount(), 0);
    EXPECT_FLOAT_EQ(tir.GetFloat("vertical.fnomin", 1500.0f), 1500.0f);
    EXPECT_FALSE(tir.SetFloat("vertical.fnomin", 1.0f));
  }
  EXPECT_TRUE(reports.Warned("PTirFile:Load(" + path + "); can't open file"));
  // Checked after destruction: the failed SetFloat left nothing to save, so neither the file nor a
  // temporary one may appear.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PTirFile, SaveThatCannotWriteIsReportedAndLeavesNothingBehind) {
  testkit::TempDir dir;
  std::filesystem::create_directories(dir.path() / "car");
  std::string path = dir.file("car/t.tir");
  testkit::WriteFile(path, "[A]\nX = 1\n");
  ReportCapture reports;
  PTirFile tir(path.c_str());
  ASSERT_TRUE(tir.SetFloat("a.x", 2.0f));
  std::filesystem::remove_all(dir.path() / "car");  // the folder went away meanwhile
  EXPECT_FALSE(tir.Save());
  EXPECT_TRUE(reports.Warned("PTirFile:Save(" + path + "); can't open file"));
  // Also shows that Save() does not recreate the removed folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Keys K0 to K1002 hold their own number as value, so a lookup shows which entries were kept. K0
// to K999 fill the table; K1000, K1001 and K1002 are dropped with one error each, hence three
// errors.
TEST(PTirFile, MoreThanAThousandPropertiesAreReportedAndSkipped) {
  testkit::TempDir dir;
  std::string path = dir.file("big.tir");
  std::string text = "[S]\n";
  for (int i = 0; i < 1003; i++) text += "K" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  testkit::WriteFile(path, text);
  ReportCapture reports;
  PTirFile tir(path.c_str());
  EXPECT_EQ(tir.GetCount(), PTirFile::MAX_PROPERTIES);
  EXPECT_EQ(tir.GetInt("s.k999", -1), 999);
  EXPECT_EQ(tir.GetInt("s.k1000", -1), -1);
  EXPECT_EQ(reports.Errors().size(), 3u);
  EXPECT_TRUE(reports.Erred("PTirFile:Load(); too many properties - skipping"));
}

// The 3000 digits are compared as text because the number fits neither an int nor a float. Reading
// L afterwards shows that parsing resumes correctly at the next line.
TEST(PTirFile, VeryLongLinesAreReadWhole) {
  testkit::TempDir dir;
  std::string path = dir.file("long.tir");
  std::string value(3000, '7');
  testkit::WriteFile(path, "[S]\nK = " + value + "\nL = 2\n");
  PTirFile tir(path.c_str());
  EXPECT_EQ(std::string(tir.GetValue(tir.FindProperty("s.k"))), value);
  EXPECT_EQ(tir.GetInt("s.l", 0), 2);
}

}  // namespace
