/*
 * Checks two stages in turn: how option text becomes a ConversionOptions record, and how that
 * record is settled against one capture's header. The parser tests run tables of text, each row on
 * a fresh record, so a row can't pass on what an earlier one left behind. The variable tests
 * change the process environment, so they run under a fixture that clears the option variables
 * first and puts them back afterwards. The settling tests build a one-frame capture as text, scan
 * it into a work area and notes, and pass both with the section count to settleConversion, which
 * needs the scan done first.
 */
#include "pellmora/convert/conversion_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "pellmora/htr/htr_scan_notes.h"
#include "pellmora/htr/htr_scanner.h"

namespace pellmora {
namespace {

// The mode follows from the value, not the spelling: "25" and "25.0" both give KEY_RATE_DEFAULT,
// while "1e2" is read as 100 and gives KEY_RATE_NUMBER. The whole text must be the number, so a
// leading space or a trailing "fps" is refused. The zeros in refused rows are placeholders and are
// not compared.
TEST(ConversionOptions, KeyRateValues) {
  const struct {
    const char* text;
    bool ok;
    int mode;
    double rate;
  } cases[] = {
      {"25", true, KEY_RATE_DEFAULT, 25.0},  // the default itself: today's bytes
      {"25.0", true, KEY_RATE_DEFAULT, 25.0},
      {"capture", true, KEY_RATE_CAPTURE, 25.0},
      {"30", true, KEY_RATE_NUMBER, 30.0},
      {"29.97", true, KEY_RATE_NUMBER, 29.97},
      {"1e2", true, KEY_RATE_NUMBER, 100.0},
      {"0", false, 0, 0},
      {"-30", false, 0, 0},
      {"30fps", false, 0, 0},
      {" 30", false, 0, 0},
      {"", false, 0, 0},
      {"inf", false, 0, 0},
      {"nan", false, 0, 0},
      {"Capture", false, 0, 0},
      {"1e-9", false, 0, 0},  // keys a billion seconds apart: refused
      {"2000000", false, 0, 0},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    EXPECT_EQ(parseKeyRateOption(c.text, &o, &error), c.ok ? 1 : 0) << c.text;
    if (c.ok) {
      EXPECT_EQ(o.keyRateMode, c.mode) << c.text;
      EXPECT_EQ(o.keyRate, c.rate) << c.text;
    } else {
      // The value must appear in quotes, so that even an empty text shows up in the sentence, as
      // "".
      EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    }
  }
}

// The words leave unitsScale at its 0.0001, since only UNITS_NUMBER uses that field. "mm" is
// refused although it is a valid CalibrationUnits value: the option takes a word or a factor, not
// a unit. "1e400" is beyond a double's range and "5000" is above MAX_UNITS_SCALE.
TEST(ConversionOptions, UnitsValues) {
  const struct {
    const char* text;
    bool ok;
    int mode;
    double scale;
  } cases[] = {
      {"capture", true, UNITS_CAPTURE, 0.0001},
      {"metres", true, UNITS_METRES, 0.0001},
      {"meters", true, UNITS_METRES, 0.0001},
      {"0.001", true, UNITS_NUMBER, 0.001},
      {"1", true, UNITS_NUMBER, 1.0},
      {"2.54e-2", true, UNITS_NUMBER, 0.0254},
      {"0", false, 0, 0},
      {"-1", false, 0, 0},
      {"mm", false, 0, 0},
      {"", false, 0, 0},
      {"1e400", false, 0, 0},
      {"5000", false, 0, 0},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    EXPECT_EQ(parseUnitsOption(c.text, &o, &error), c.ok ? 1 : 0) << c.text;
    if (c.ok) {
      EXPECT_EQ(o.unitsMode, c.mode) << c.text;
      EXPECT_EQ(o.unitsScale, c.scale) << c.text;
    } else {
      EXPECT_NE(error.find("units"), std::string::npos) << error;
    }
  }
}

TEST(ConversionOptions, SwitchValues) {
  const struct {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {
      {"1", true, true},   {"yes", true, true},   {"true", true, true},   {"on", true, true},
      {"0", true, false},  {"no", true, false},   {"false", true, false}, {"off", true, false},
      {"2", false, false}, {"YES", false, false}, {"y", false, false},    {" 1", false, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a parser that returned 1 without writing
    // the result would fail.
    bool value = !c.value;
    std::string error;
    EXPECT_EQ(parseSwitchOption(c.text, "unwrap", &value, &error), c.ok ? 1 : 0) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      // rfind with position 0 matches only at the start, so this asks that the sentence begin with
      // the option's name and the opening quote of the value.
      EXPECT_EQ(error.rfind("unwrap \"", 0), 0u) << error;
    }
  }
}

TEST(ConversionOptions, LengthUnits) {
  const struct {
    const char* units;
    bool known;
    double metres;
  } cases[] = {
      {"mm", true, 0.001},
      {"cm", true, 0.01},
      {"dm", true, 0.1},
      {"m", true, 1.0},
      {"km", true, 1000.0},
      {"in", true, 0.0254},
      {"ft", true, 0.3048},
      {"yd", true, 0.9144},
      {"MM", true, 0.001},
      {"Meters", true, 1.0},
      {"millimetres", true, 0.001},
      {"inches", true, 0.0254},
      {"feet", true, 0.3048},
      {"1/10.000 m", true, 0.1},
      {"1/1000 m", true, 0.001},
      {"1/2.54 cm", true, 0.01 / 2.54},
      {"10 mm", true, 10 * 0.001},
      {" mm ", true, 0.001},
      {"parsec", false, 0},
      {"", false, 0},
      {"1/0 m", false, 0},
      {"1/ m", false, 0},
      {"1/10.000", false, 0},
      {"1/10m", true, 0.1},
      {"1/10", false, 0},
      {"x/10 m", false, 0},
      {"1/10 furlong", false, 0},
      {"-1 m", false, 0},
  };
  for (const auto& c : cases) {
    // A value no unit can give: if it is still there after a refusal, the function left its output
    // alone.
    double metres = -7.0;
    EXPECT_EQ(lengthUnitMetres(c.units, &metres), c.known ? 1 : 0) << '"' << c.units << '"';
    if (c.known) {
      // Compared to within a few units in the last place, because the length comes from
      // multiplying and dividing decimals that have no exact binary form.
      EXPECT_DOUBLE_EQ(metres, c.metres) << c.units;
    } else {
      EXPECT_EQ(metres, -7.0) << c.units;
    }
  }
}

// Clears the option variables for one test and restores them after.
class OptionEnvironment : public ::testing::Test {
 protected:
  // Without this, an option variable set in the shell that starts the tests would reach
  // conversionOptionsFromVariables and change the results.
  void SetUp() override {
    for (const char* name : NAMES) {
      const char* value = std::getenv(name);
      // The "\x01" entry marks a variable that was unset, which keeps it apart from one set to the
      // empty string. The text is copied into saved_ before unsetenv, since the pointer from
      // getenv need not stay valid after the environment changes.
      saved_.emplace_back(value ? value : "\x01");
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Runs over saved_ rather than NAMES, so only variables that SetUp recorded are touched.
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i] == "\x01") {
        ::unsetenv(NAMES[i]);
      } else {
        ::setenv(NAMES[i], saved_[i].c_str(), 1);
      }
    }
  }
  // Must list every variable conversionOptionsFromVariables reads: one left out would be neither
  // cleared before a test nor restored after it. A new option variable has to be added here too.
  static constexpr const char* NAMES[] = {
      KEY_RATE_VARIABLE,  UNWRAP_VARIABLE,   UNITS_VARIABLE,  WITH_BASE_VARIABLE, TAKE_VARIABLE,
      FILL_GAPS_VARIABLE, RESAMPLE_VARIABLE, REDUCE_VARIABLE, ROWS_VARIABLE,      UP_VARIABLE};

 private:
  // Entry i belongs to NAMES[i]; TearDown relies on the two keeping the same order.
  std::vector<std::string> saved_;
};

// The variables as the module's boundary hands them over: from the environment.
const char* environment(const char* name) {
  // The wrapper is needed because getenv returns a plain char*, so its own address does not
  // convert to VariableLookup. Null for an unset variable passes straight through, as
  // VariableLookup expects.
  return std::getenv(name);
}

// One record goes through three reads, with the variables unset, then empty, then with only the
// key rate set, to show that a read changes just the fields whose variables hold text.
TEST_F(OptionEnvironment, UnsetAndEmptyKeepTheRecord) {
  ConversionOptions o;
  std::string error;
  ASSERT_EQ(conversionOptionsFromVariables(environment, &o, &error), 1) << error;
  EXPECT_TRUE(conversionOptionsAreDefault(&o));
  // A variable set to "" comes back from getenv as an empty string, not null, so this is a
  // separate case from the unset one above.
  for (const char* name : NAMES) ::setenv(name, "", 1);
  ASSERT_EQ(conversionOptionsFromVariables(environment, &o, &error), 1) << error;
  EXPECT_TRUE(conversionOptionsAreDefault(&o));
  // A field whose variable is unset is kept, so other readers' fields are too.
  o.unwrap = true;
  ::setenv(KEY_RATE_VARIABLE, "30", 1);
  // The other variables are still empty from the loop above, so unwrap, set by hand, must survive
  // while the key rate changes.
  ASSERT_EQ(conversionOptionsFromVariables(environment, &o, &error), 1) << error;
  EXPECT_TRUE(o.unwrap);
  EXPECT_EQ(o.keyRateMode, KEY_RATE_NUMBER);
  EXPECT_EQ(o.keyRate, 30.0);
}

// Each value set here differs from its field's default, so a variable that was ignored would show
// up in the checks. PELLMORA_TAKE and PELLMORA_FILL_GAPS stay unset in this test.
TEST_F(OptionEnvironment, ReadsEachVariable) {
  ::setenv(KEY_RATE_VARIABLE, "capture", 1);
  ::setenv(UNWRAP_VARIABLE, "1", 1);
  ::setenv(UNITS_VARIABLE, "0.001", 1);
  ::setenv(WITH_BASE_VARIABLE, "yes", 1);
  ::setenv(RESAMPLE_VARIABLE, "29.97", 1);
  ::setenv(REDUCE_VARIABLE, "1mm,0.1deg", 1);
  ::setenv(UP_VARIABLE, "y", 1);
  ::setenv(ROWS_VARIABLE, "whole", 1);
  ConversionOptions o;
  std::string error;
  ASSERT_EQ(conversionOptionsFromVariables(environment, &o, &error), 1) << error;
  EXPECT_EQ(o.keyRateMode, KEY_RATE_CAPTURE);
  EXPECT_TRUE(o.unwrap);
  EXPECT_EQ(o.unitsMode, UNITS_NUMBER);
  EXPECT_EQ(o.unitsScale, 0.001);
  EXPECT_TRUE(o.withBase);
  EXPECT_EQ(o.resampleRate, 29.97);
  EXPECT_TRUE(o.reduce);
  EXPECT_EQ(o.reduceMillimetres, 1.0);
  EXPECT_EQ(o.reduceDegrees, 0.1);
  EXPECT_EQ(o.up, UP_Y);
  EXPECT_EQ(o.rows, POSE_ROWS_WHOLE);
  EXPECT_FALSE(conversionOptionsAreDefault(&o));
}

// The accepted words differ by variable: "yes" turns on PELLMORA_WITH_BASE but is refused for
// PELLMORA_FILL_GAPS, which takes only "1" or "0". "2cm" fails because a tolerance is given in mm
// or deg.
TEST_F(OptionEnvironment, NamesTheVariableItCannotUse) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {{KEY_RATE_VARIABLE, "fast"},  {UNWRAP_VARIABLE, "2"},
               {UNITS_VARIABLE, "furlongs"}, {WITH_BASE_VARIABLE, "maybe"},
               {TAKE_VARIABLE, "2x"},        {FILL_GAPS_VARIABLE, "yes"},
               {RESAMPLE_VARIABLE, "0"},     {REDUCE_VARIABLE, "2cm"},
               {ROWS_VARIABLE, "entire"},    {UP_VARIABLE, "z"}};
  for (const auto& c : cases) {
    // Removes the previous row's bad value, which could otherwise be the one refused and named in
    // place of this row's.
    for (const char* name : NAMES) ::unsetenv(name);
    ::setenv(c.name, c.value, 1);
    ConversionOptions o;
    // With the mode still UNITS_CAPTURE this scale is not in use, so the record must count as
    // default below even though the field holds 0.5.
    o.unitsScale = 0.5;  // left as it was
    std::string error;
    EXPECT_EQ(conversionOptionsFromVariables(environment, &o, &error), 0) << c.name;
    EXPECT_EQ(o.unitsScale, 0.5) << c.name;
    EXPECT_TRUE(conversionOptionsAreDefault(&o)) << c.name;
    // The sentence opens with the variable's name, not the option's, because that is what the user
    // has to correct.
    EXPECT_EQ(error.rfind(std::string(c.name) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.value), std::string::npos) << error;
  }
}

// Scans `text` and settles `options` for it.
int settle(const std::string& text, const ConversionOptions& options, SettledConversion* settled,
           std::string* error) {
  auto area = std::make_unique<WorkArea>();
  area->text.assign(text.begin(), text.end());
  HtrScanNotes notes;
  // The scan comes first: it fills the notes, and its return value is the section count that
  // settleConversion takes.
  const int sections = htrScanNoted(area.get(), &notes);
  return settleConversion(area.get(), &notes, sections, &options, settled, error);
}

// Each line in `header` must end in a newline, as the next section heading is joined directly
// after it. The capture has a single root, Hips, with a base position of 1 2 3 and one frame, so
// tests that need a rig get exactly one section and one segment.
std::string captureWithHeader(const std::string& header) {
  return "# c\n[Header]\nNumFrames 1\n" + header +
         "[SegmentNames&Hierarchy]\nHips GLOBAL\n[BasePosition]\nHips 1 2 3 0 0 0 10\n"
         "[Hips]\n1 0 0 0 0 0 0 1\n";
}

// The declared rate is used only when "capture" is asked for, but it is recorded in
// declaredFrameRate either way: with "DataFrameRate 30" and "25", keys are at 25 and the declared
// rate is 30. A missing, zero, negative or unreadable rate gives 25 with the assumed flag set and
// a declared rate of 0.
TEST(SettleConversion, KeyRateFromTheHeader) {
  const struct {
    const char* header;
    const char* keyRate;
    double rate;
    bool assumed;
    double declared;
  } cases[] = {
      {"DataFrameRate 30\n", "capture", 30.0, false, 30.0},
      {"DataFrameRate 120\n", "capture", 120.0, false, 120.0},
      {"", "capture", 25.0, true, 0.0},
      {"DataFrameRate -1\n", "capture", 25.0, true, 0.0},
      {"DataFrameRate 0\n", "capture", 25.0, true, 0.0},
      {"DataFrameRate fast\n", "capture", 25.0, true, 0.0},
      {"DataFrameRate 30\n", "25", 25.0, false, 30.0},
      {"DataFrameRate 30\n", "60", 60.0, false, 30.0},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    ASSERT_EQ(parseKeyRateOption(c.keyRate, &o, &error), 1);
    SettledConversion s;
    ASSERT_EQ(settle(captureWithHeader(c.header), o, &s, &error), 1) << error;
    EXPECT_EQ(s.keyRate, c.rate) << c.header << c.keyRate;
    EXPECT_EQ(s.keyRateAssumed, c.assumed) << c.header << c.keyRate;
    EXPECT_EQ(s.declaredFrameRate, c.declared) << c.header;
  }
}

TEST(UpOption, ReadsCaptureAndYAndRefusesTheRest) {
  const struct {
    const char* text;
    bool ok;
    int up;
  } cases[] = {{"capture", true, UP_CAPTURE}, {"y", true, UP_Y},         {"Y", true, UP_Y},
               {"z", false, UP_CAPTURE},      {"x", false, UP_CAPTURE},  {"", false, UP_CAPTURE},
               {"yes", false, UP_CAPTURE},    {"y ", false, UP_CAPTURE}, {"+y", false, UP_CAPTURE}};
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    EXPECT_EQ(parseUpOption(c.text, &o, &error), c.ok ? 1 : 0) << c.text;
    // Compared for refused rows as well: a refusal must leave the record at UP_CAPTURE.
    EXPECT_EQ(o.up, c.up) << c.text;
    EXPECT_EQ(conversionOptionsAreDefault(&o), c.up == UP_CAPTURE) << c.text;
    if (!c.ok) {
      // The whole sentence is compared, so any change to its wording must be made here too.
      EXPECT_EQ(error, std::string("up \"") + c.text + "\" is neither \"capture\" nor \"y\"");
    }
  }
}

// Up y turns a capture that declares Z up, leaves one that declares Y or nothing as it
// is (today's bytes: the settled conversion is at its defaults), and refuses the rest.
TEST(SettleConversion, UpAxisFromTheHeader) {
  // Prop is a second root with a base position but no [Prop] section. It has no motion rows to
  // carry the turn, so turning the capture would leave it behind, and the conversion is refused.
  const std::string twoRoots =
      "# c\n[Header]\nNumFrames 1\nGlobalAxisofGravity Z\n[SegmentNames&Hierarchy]\nHips GLOBAL\n"
      "Prop GLOBAL\n[BasePosition]\nHips 1 2 3 0 0 0 10\nProp 0 0 0 0 0 0 1\n[Hips]\n"
      "1 0 0 0 0 0 0 1\n";
  const struct {
    std::string text;
    const char* error;  // the start of the refusal
    int declared;
    bool ok;
    bool turned;
  } cases[] = {
      {captureWithHeader("GlobalAxisofGravity Z\n"), "", 2, true, true},
      {captureWithHeader("GLOBALAXISOFGRAVITY z\n"), "", 2, true, true},
      {captureWithHeader("GlobalAxisofGravity Y\n"), "", 1, true, false},
      {captureWithHeader(""), "", UP_UNDECLARED, true, false},
      {captureWithHeader("GlobalAxisofGravity X\n"),
       "up y: the capture declares X up (GlobalAxisofGravity X); only a Z-up capture is turned", 0,
       false, false},
      {captureWithHeader("GlobalAxisofGravity -Z\n"),
       "up y: GlobalAxisofGravity \"-Z\" is not X, Y or Z", UP_UNREAD, false, false},
      {twoRoots, "up y: root segment Prop has no section", 2, false, true},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    ASSERT_EQ(parseUpOption("y", &o, &error), 1);
    SettledConversion s;
    ASSERT_EQ(settle(c.text, o, &s, &error), c.ok ? 1 : 0) << c.text << error;
    // Checked before the refusal branch, since a refused conversion still reports the axis it
    // found: 0 for X, UP_UNREAD for "-Z".
    EXPECT_EQ(s.upDeclared, c.declared) << c.text;
    if (!c.ok) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    EXPECT_EQ(s.turnUp, c.turned) << c.text;
    // Asking for Y up on a capture that is already Y up, or that declares nothing, has no effect,
    // so the settled conversion still counts as default.
    EXPECT_EQ(s.isDefault, !c.turned) << c.text;
    EXPECT_EQ(s.rig.turned, c.turned) << c.text;
    if (c.turned) {
      // The turn alone is enough to have the rig and the section map filled in; with-base is not
      // set here.
      ASSERT_EQ(s.sectionSegment.size(), 1u);
      EXPECT_EQ(s.rig.turn.r[1][2], 1.0);   // +Z to +Y
      EXPECT_EQ(s.rig.turn.r[2][1], -1.0);  // +Y to -Z
    }
  }
  // Without the option nothing is turned and nothing refused.
  SettledConversion s;
  std::string error;
  const ConversionOptions none;
  // The same X-up header that was refused above settles normally once the option is left at its
  // default.
  ASSERT_EQ(settle(captureWithHeader("GlobalAxisofGravity X\n"), none, &s, &error), 1) << error;
  EXPECT_FALSE(s.turnUp);
  EXPECT_TRUE(s.isDefault);
}

// Both ends of the range are accepted, 0.001 and 100000, while 100001 is refused. "capture" is a
// word for key-rate only.
TEST(ResampleOption, ReadsRatesAndRefusesTheRest) {
  const struct {
    const char* text;
    bool ok;
    double rate;
  } cases[] = {{"30", true, 30.0},     {"29.97", true, 29.97}, {"0.001", true, 0.001},
               {"100000", true, 1e5},  {"0", false, 0.0},      {"-30", false, 0.0},
               {"100001", false, 0.0}, {"30fps", false, 0.0},  {"capture", false, 0.0},
               {"nan", false, 0.0},    {"", false, 0.0}};
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    EXPECT_EQ(parseResampleOption(c.text, &o, &error), c.ok ? 1 : 0) << c.text;
    // Refused rows expect 0.0, the field's default, so this also shows that a bad value is not
    // stored.
    EXPECT_EQ(o.resampleRate, c.rate) << c.text;
    EXPECT_EQ(conversionOptionsAreDefault(&o), !c.ok) << c.text;
    if (!c.ok) {
      EXPECT_NE(error.find(std::string("\"") + c.text + "\""), std::string::npos) << error;
    }
  }
}

// TOL: "default", or millimetres ("mm" or a bare number) and degrees ("deg"), either or both,
// each within its range and given once; a part left out keeps its default.
TEST(ReduceOption, ReadsTolerancesAndRefusesTheRest) {
  // The parts may come in either order, and a bare number is millimetres, so "2" means 2 mm with
  // the default 0.05 degrees. Refused rows expect both defaults, which also rules out a
  // half-applied value: "1mm,2mm" must leave 0.5, not the 1 it read first.
  const struct {
    const char* text;
    bool ok;
    double mm;
    double degrees;
  } cases[] = {
      {"default", true, 0.5, 0.05},
      {"0.5mm,0.05deg", true, 0.5, 0.05},
      {"1mm", true, 1.0, 0.05},
      {"2", true, 2.0, 0.05},
      {"0.01deg", true, 0.5, 0.01},
      {"0.1deg,3mm", true, 3.0, 0.1},
      {"0.001mm,0.0001deg", true, 0.001, 0.0001},
      {"1000,10deg", true, 1000.0, 10.0},
      {"", false, 0.5, 0.05},
      {"0", false, 0.5, 0.05},
      {"0.0005mm", false, 0.5, 0.05},
      {"1001mm", false, 0.5, 0.05},
      {"11deg", false, 0.5, 0.05},
      {"1mm,2mm", false, 0.5, 0.05},
      {"1mm,", false, 0.5, 0.05},
      {"1 mm", false, 0.5, 0.05},
      {"1cm", false, 0.5, 0.05},
      {"deg", false, 0.5, 0.05},
      {"nan", false, 0.5, 0.05},
      {"on", false, 0.5, 0.05},
      {"-1mm", false, 0.5, 0.05},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    EXPECT_EQ(parseReduceOption(c.text, &o, &error), c.ok ? 1 : 0) << c.text;
    EXPECT_EQ(o.reduce, c.ok) << c.text;
    EXPECT_EQ(o.reduceMillimetres, c.mm) << c.text;
    EXPECT_EQ(o.reduceDegrees, c.degrees) << c.text;
    EXPECT_EQ(conversionOptionsAreDefault(&o), !c.ok) << c.text;
    if (c.ok) {
      // What the host hands the module reads back the same.
      ConversionOptions again;
      // The comparisons that follow are exact, so reduceToleranceText must write enough digits for
      // each number to read back as the same double, down to 0.0001 degrees.
      EXPECT_EQ(parseReduceOption(reduceToleranceText(&o), &again, &error), 1) << error;
      EXPECT_EQ(again.reduceMillimetres, c.mm) << c.text;
      EXPECT_EQ(again.reduceDegrees, c.degrees) << c.text;
    } else {
      EXPECT_EQ(error.rfind(std::string("reduce \"") + c.text + "\"", 0), 0u) << error;
    }
  }
}

// A refusal names its option apart from why, and the sentence form joins the two: a caller
// that spells the option its own way never edits the sentence.
TEST(OptionRefusal, NamesTheOptionApartFromWhy) {
  using Refusing = int (*)(std::string_view, ConversionOptions*, OptionRefusal*);
  using Saying = int (*)(std::string_view, ConversionOptions*, std::string*);
  // Each parser is listed twice because it has two overloads; the pointer type of the member it
  // initialises picks the one meant.
  const struct {
    Refusing refusing;
    Saying saying;
    const char* option;
    const char* text;
  } cases[] = {
      {parseKeyRateOption, parseKeyRateOption, KEY_RATE_OPTION, "fast"},
      {parseResampleOption, parseResampleOption, RESAMPLE_OPTION, "0"},
      {parseUnitsOption, parseUnitsOption, UNITS_OPTION, "furlongs"},
      {parseReduceOption, parseReduceOption, REDUCE_OPTION, "loose"},
      {parseUpOption, parseUpOption, UP_OPTION, "z"},
      {parseRowsOption, parseRowsOption, ROWS_OPTION, "Whole"},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    OptionRefusal refusal;
    std::string error;
    ASSERT_EQ(c.refusing(c.text, &o, &refusal), 0) << c.option;
    ASSERT_EQ(c.saying(c.text, &o, &error), 0) << c.option;
    EXPECT_STREQ(refusal.option, c.option);
    // The reason starts with the quoted value and " is ", so it reads as a sentence after whatever
    // name a caller puts in front.
    EXPECT_EQ(refusal.reason.rfind(std::string("\"") + c.text + "\" is ", 0), 0u) << refusal.reason;
    EXPECT_EQ(error, std::string(c.option) + " " + refusal.reason);
  }
  // The checks above compare against the constants themselves, so this one pins the actual
  // spelling users see.
  EXPECT_STREQ(KEY_RATE_OPTION, "key-rate");
}

// The rows option: relative (the format's reading) or whole. Alone it changes no motion
// file, so the conversion stays the default one.
TEST(RowsOption, RelativeOrWhole) {
  const struct {
    const char* text;
    bool ok;
    int rows;
    const char* spelled;
  } cases[] = {{"relative", true, POSE_ROWS_RELATIVE, ""},
               {"whole", true, POSE_ROWS_WHOLE, "rows=whole"},
               {"Whole", false, POSE_ROWS_RELATIVE, ""},
               {"absolute", false, POSE_ROWS_RELATIVE, ""},
               {"", false, POSE_ROWS_RELATIVE, ""}};
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    EXPECT_EQ(parseRowsOption(c.text, &o, &error), c.ok ? 1 : 0) << c.text;
    EXPECT_EQ(o.rows, c.rows) << c.text;
    EXPECT_EQ(rowsOptionText(&o), c.spelled) << c.text;
    EXPECT_TRUE(conversionOptionsAreDefault(&o)) << c.text;
    if (!c.ok) {
      EXPECT_EQ(error.rfind("rows \"", 0), 0u) << error;
    }
  }
  // Settled with with-base, the rig reads the rows so.
  ConversionOptions o;
  // The rig is filled in only with with-base, a turn or a reduction, so with-base is set here to
  // have one to look at.
  o.withBase = true;
  o.rows = POSE_ROWS_WHOLE;
  SettledConversion s;
  std::string error;
  ASSERT_EQ(settle(captureWithHeader(""), o, &s, &error), 1) << error;
  EXPECT_EQ(s.rows, POSE_ROWS_WHOLE);
  EXPECT_EQ(s.rig.rows, POSE_ROWS_WHOLE);
  EXPECT_EQ(poseRowParts(&s.rig, 0), POSE_ROW_ALL);
}

// With resampling, keyRate holds the rate of the capture's own frames and resampleRate the rate of
// the keys written. At 120 frames per second, frame 60 stands for 0.5 seconds, which is key 15 at
// 30 keys per second. That is why key-rate "25" settles to 120 here, and why a missing rate is
// flagged as assumed even though "capture" was not asked for.
TEST(SettleConversion, ResampleFromTheCapturesRate) {
  const struct {
    const char* header;
    const char* keyRate;
    double frameRate;  // what the capture's frames stand for
    bool ok;
    bool assumed;
  } cases[] = {
      {"DataFrameRate 120\n", "25", 120.0, true, false},
      {"DataFrameRate 120\n", "capture", 120.0, true, false},
      {"", "25", 25.0, true, true},
      {"DataFrameRate fast\n", "capture", 25.0, true, true},
      // A key-rate number would re-time the frames the values are taken from.
      {"DataFrameRate 120\n", "60", 0.0, false, false},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    ASSERT_EQ(parseKeyRateOption(c.keyRate, &o, &error), 1);
    ASSERT_EQ(parseResampleOption("30", &o, &error), 1);
    SettledConversion s;
    ASSERT_EQ(settle(captureWithHeader(c.header), o, &s, &error), c.ok ? 1 : 0)
        << c.header << c.keyRate;
    if (!c.ok) {
      // The sentence must show the key rate that clashes, so the user can see which of the two
      // options to drop.
      EXPECT_NE(error.find("key-rate 60"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(s.keyRate, c.frameRate) << c.header << c.keyRate;
    EXPECT_EQ(s.keyRateAssumed, c.assumed) << c.header << c.keyRate;
    EXPECT_EQ(s.resampleRate, 30.0) << c.header;
    EXPECT_FALSE(s.isDefault);
  }
}

TEST(SettleConversion, UnitsFromTheHeader) {
  const struct {
    const char* header;
    const char* units;
    bool ok;
    double scale;
  } cases[] = {
      {"", "capture", true, 0.0001},
      {"", "metres", true, 0.001},  // no CalibrationUnits: mm
      {"CalibrationUnits mm\n", "metres", true, 0.001},
      {"CalibrationUnits cm\nScaleFactor 2\n", "metres", true, 0.02},
      {"CalibrationUnits m\nScaleFactor 0.5\n", "metres", true, 0.5},
      {"CalibrationUnits in\n", "metres", true, 0.0254},
      {"CalibrationUnits ft\n", "metres", true, 0.3048},
      {"CalibrationUnits 1/10.000 m\n", "metres", true, 0.1},
      {"CalibrationUnits 1/10.000 m # tenths\n", "metres", true, 0.1},
      {"CalibrationUnits cm # not inches\n", "metres", true, 0.01},
      {"CalibrationUnits mm\nScaleFactor -3\n", "metres", true, 0.001},  // unusable: 1
      {"CalibrationUnits parsec\n", "metres", false, 0},
      {"CalibrationUnits parsec\n", "0.25", true, 0.25},
      {"CalibrationUnits parsec\n", "capture", true, 0.0001},
  };
  for (const auto& c : cases) {
    ConversionOptions o;
    std::string error;
    ASSERT_EQ(parseUnitsOption(c.units, &o, &error), 1);
    SettledConversion s;
    EXPECT_EQ(settle(captureWithHeader(c.header), o, &s, &error), c.ok ? 1 : 0) << c.header;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(s.positionScale, c.scale) << c.header << c.units;
    } else {
      EXPECT_NE(error.find("\"parsec\""), std::string::npos) << error;
    }
  }
}

TEST(SettleConversion, WithBaseNeedsTheSkeleton) {
  ConversionOptions o;
  o.withBase = true;
  SettledConversion s;
  std::string error;
  ASSERT_EQ(settle(captureWithHeader(""), o, &s, &error), 1) << error;
  ASSERT_EQ(s.sectionSegment.size(), 1u);
  EXPECT_EQ(s.sectionSegment[0], 0);
  // The base position is kept in file units: this is the 2 from "Hips 1 2 3", without the position
  // scale applied.
  EXPECT_EQ(s.rig.base[0].t[1], 2.0);
  // A skeleton that cannot be read.
  const std::string cycle =
      "# c\n[Header]\nNumFrames 1\n[SegmentNames&Hierarchy]\nA B\nB A\n[BasePosition]\n"
      "A 0 0 0 0 0 0 1\nB 0 0 0 0 0 0 1\n[A]\n1 0 0 0 0 0 0 1\n";
  // A and B each name the other as parent, so the hierarchy has no root and no rig can be built
  // from it.
  EXPECT_EQ(settle(cycle, o, &s, &error), 0);
  EXPECT_EQ(error.rfind("with-base: the capture's skeleton cannot be read", 0), 0u) << error;
  const std::string shortRow =
      "# c\n[Header]\nNumFrames 1\n[BasePosition]\nHips 0 0 0\n[Hips]\n1 0 0 0 0 0 0 1\n";
  EXPECT_EQ(settle(shortRow, o, &s, &error), 0);
  // The base row here gives three numbers where the other captures give seven. The error has to
  // name the segment so that the bad row can be found.
  EXPECT_NE(error.find("Hips"), std::string::npos) << error;
}

}  // namespace
}  // namespace pellmora
