// The compiled wildcard pattern gives QMatchWildcard's answers: a table of
// cases, then every pattern and name over a small alphabet.
#include <kerbwright_modes/wildcardpattern.h>

#include <tessel/qos.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WildcardPattern, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"road_*", "road_01.dof", true},
      {"road_*", "ROAD_01.DOF", true},
      {"road_*", "kerb_road_1", false},
      {"*road*", "kerb_road_1", true},
      {"t?ee*.dof", "tree1.dof", true},
      {"t?ee*.dof", "tee1.dof", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a**", "a", false},
      {"a**", "ab", true},
      {"a*", "a", true},
      {"*.dof", "x.dof.bak", false},
      {"!road*", "tree.dof", true},
      {"!road*", "road.dof", false},
      {"(road)*", "road1", true},
      {"*a*b", "xaxb", true},
      {"?", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardPattern(c.pattern).Match(c.name), c.match) << c.pattern << " / " << c.name;
    EXPECT_EQ(QMatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
  }
  EXPECT_FALSE(WildcardPattern("*").Match(nullptr));
  EXPECT_FALSE(WildcardPattern(nullptr).Match("a"));
}

// Every pattern of up to five characters over {a, B, *, ?} against every
// name of up to four characters over {a, b, A}.
TEST(WildcardPattern, AgreesWithTheGeneralMatcher) {
  auto all = [](const std::string& alphabet, int maxLen) {
    std::vector<std::string> out{""};
    for (size_t start = 0, len = 1; len <= size_t(maxLen); len++) {
      size_t end = out.size();
      for (size_t i = start; i < end; i++)
        for (char c : alphabet) out.push_back(out[i] + c);
      start = end;
    }
    return out;
  };
  const std::vector<std::string> patterns = all("aB*?", 5), names = all("abA", 4);
  int checked = 0;
  for (const std::string& p : patterns) {
    WildcardPattern w(p.c_str());
    for (const std::string& n : names) {
      ASSERT_EQ(w.Match(n.c_str()), QMatchWildcard(p.c_str(), n.c_str())) << "'" << p << "' / '" << n << "'";
      checked++;
    }
  }
  EXPECT_GT(checked, 100000);
}
