// The sample installation's locale holds every text the engine asks for:
// the keys are read from the engine's and the race host's sources (the
// calls that take a locale key, and the key families only the locale
// uses), and each is looked up in data/locale/vorta_english.txt. A key
// that is missing shows on screen as "?key?".
#include <tessel/qlanguage.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::set<std::string> AskedKeys() {
  const std::filesystem::path root(VT_SOURCE_DIR);
  const std::regex patterns[] = {
      // The calls that take a locale key.
      std::regex(R"((?:PrintLocale|InfoMessage2?|Locale|GetLanguageText|(?:lang|locale|l)->GetString)\(\s*)"
                 R"("([a-z_]+\.[a-z_0-9]+)\")"),
      std::regex(R"re(ServerText\([^,]+,\s*"([a-z_]+\.[a-z_0-9]+)")re"),
      // The key families no setting uses.
      std::regex(R"re("((?:racing|drive_aids|results|errors)\.[a-z_0-9]+)")re"),
  };
  // A file's name ("results.txt") is no key.
  const std::regex fileName(R"(\.(txt|ini|tga|rpl|ghost)$)");
  std::set<std::string> keys;
  // The session's, the vehicle's and the input's areas, then the other
  // engine parts that show texts.
  std::vector<std::filesystem::path> folders;
  for (const char* library : {"engine/session", "engine/vehicle", "engine/input"})
    for (const auto& area : std::filesystem::directory_iterator(root / library))
      if (std::filesystem::is_directory(area.path() / "src")) folders.push_back(area.path() / "src");
  for (const char* folder : {"engine/net/src", "tools/racehost/src"}) folders.push_back(root / folder);
  EXPECT_GE(folders.size(), 21u);
  for (const std::filesystem::path& folder : folders) {
    EXPECT_TRUE(std::filesystem::exists(folder)) << folder;
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().extension() != ".cpp") continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      for (const std::regex& r : patterns)
        for (std::sregex_iterator m(s.begin(), s.end(), r), end; m != end; ++m)
          if (!std::regex_search((*m)[1].str(), fileName)) keys.insert((*m)[1]);
    }
  }
  return keys;
}

}  // namespace

TEST(VManager_Locale, TheSampleLocaleHoldsEveryTextTheEngineAsksFor) {
  const std::set<std::string> asked = AskedKeys();
  // The scan finds the race's own texts (a sign it still reads the sources).
  for (const char* k :
       {"race.cars_loaded", "racing.race_ends", "racing.wheel_warn", "ai.disable", "errors.no_car"})
    EXPECT_EQ(asked.count(k), 1u) << k;
  QLanguage locale((std::string(VT_SOURCE_DIR) + "/data/locale/vorta_english.txt").c_str(),
                   QLanguage::FORM_INI);
  ASSERT_TRUE(locale.Open());
  static const char kMissing[] = "";
  std::string missing;
  for (const std::string& k : asked)
    if (locale.GetString(k.c_str(), kMissing) == kMissing) missing += " " + k;
  EXPECT_EQ(missing, "") << "asked and not found";
}
