/*
 * Checks how library names are mapped to files on disk, and how libraries are opened, searched for
 * symbols and closed. Failures must give null, and where the tests look at the reason it must be
 * filled in.
 */
#include <platform/os_library.h>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <filesystem>

TEST(OsLibrary, WindowsNamesMapToSharedObjects) {
  // The .dll ending is replaced in either letter case while the stem keeps its own: CBW32.DLL
  // gives CBW32.so. A bare .dll has no stem and stays as it is.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"libm.so.6", "libm.so.6"}, {"cbw32.dll", "cbw32.so"}, {"CBW32.DLL", "CBW32.so"},
      {"plugin", "plugin"},       {".dll", ".dll"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LibraryFileName(c.in), c.out);
}

TEST(OsLibrary, PathsAreResolvedIgnoringCase) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("Data/Plugins");
  EXPECT_EQ(platform::LibraryFileName("data\\plugins\\Motion.dll"), "Data/Plugins/Motion.so");
}

TEST(OsLibrary, LoadsASystemLibraryAndFindsItsSymbols) {
  std::string why;
  void* lib = platform::OpenLibrary("libm.so.6", &why);
  ASSERT_NE(lib, nullptr) << why;
  auto cosine = reinterpret_cast<double (*)(double)>(platform::LibrarySymbol(lib, "cos", &why));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(platform::LibrarySymbol(lib, "vt_no_such_symbol", &why), nullptr);
  EXPECT_FALSE(why.empty());
  platform::CloseLibrary(lib);
}

TEST(OsLibrary, MissingLibraryFailsWithAReason) {
  std::string why;
  EXPECT_EQ(platform::OpenLibrary("vt-no-such-library.dll", &why), nullptr);
  // The reason names the mapped .so file, not the .dll that was asked for.
  EXPECT_NE(why.find("vt-no-such-library.so"), std::string::npos) << why;
  EXPECT_EQ(platform::OpenLibrary("", &why), nullptr);
  EXPECT_EQ(platform::LibrarySymbol(nullptr, "cos", &why), nullptr);
}
