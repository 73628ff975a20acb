// VStatsPages: the engine's developer overlay. Columns of "label: value"
// lines in the top-left corner of the window show the inner state of the
// focused car and of the engine, one page at a time:
//
//   page  name           sub-pages
//   1     "Tires"        2
//   2     "Timing/aero"  1
//   3     "Surface"      1
//   4     "Controls"     1
//   5     "Network"      1
//   6     "Profile"      2   (sub-page 1: GPU counters)
//   7     "Suspension"   1
//   8     "Driveline"    2   (sub-page 1: computer driver)
//   9     "Telemetry"    1
//
// A host paints them in its HUD pass (Paint) and forwards key presses
// (HandleKey): Ctrl+0..9 pick a page (the same digit again toggles the
// sub-page), Ctrl+I steps to the next page, Ctrl+F and Ctrl+G switch the
// frames-per-second and gear lines. The console word "debug " selects a
// page (Select).
//
// The pages of the car model (1, 2, 3, 4, 7, 8, 9) are written by the
// vehicle library, which sits above this one: it hands its writer down with
// SetCarWriter. Pages 5 and 6 are written here.
//
// The lines are gathered while the physics worker is held outside its step
// (the cars are not read mid-step), then painted.
//
// Main thread only (process-wide state).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DVector3;
class VSceneCar;

// The lines of one paint: each a text and how far the pen moves down after
// it (virtual-screen units, times the text scale).
class VStatsLines {
 public:
  struct Entry {
    std::string text;
    int step;
  };
  static constexpr int STEP = 15;

  void Line(const char* text, int step = STEP);
  // "%s: %s", "%s: %d", "%s: %.3f", "%s: (%.3f, %.3f, %.3f)", "%s: %.3f %.3f".
  void Text(const char* label, const char* value);
  void Int(const char* label, int value);
  void Float(const char* label, float value);
  void Vector(const char* label, const DVector3& v);
  void Vector(const char* label, float x, float y, float z);
  void Pair(const char* label, float a, float b);
  // "label: " and the formatted value.
  void Printf(const char* label, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  // A formatted plain line.
  void PlainPrintf(const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  const std::vector<Entry>& Entries() const {
    return entries;
  }
  int Count() const {
    return int(entries.size());
  }
  // The text of the first line that starts with "label:", or null.
  const char* Find(const char* label) const;
  void Clear() {
    entries.clear();
  }

 private:
  std::vector<Entry> entries;
};

// What the vehicle library hands down: the lines of a car page and the car
// values a graph can follow.
struct VStatsCarWriter {
  // Appends the lines of page (1..9) and sub-page for the car; false when
  // the writer has no such page.
  bool (*page)(const VSceneCar* car, int page, int sub, VStatsLines* out) = nullptr;
  // The car value of a graph variable's name ("wheel0.load", ...): its
  // reader, the code to pass it and the unit; false for a name it does not
  // know.
  bool (*graphVar)(const char* name, float (**reader)(const VSceneCar* car, int code), int* code,
                   const char** unit) = nullptr;
};

class VStatsPages {
 public:
  static constexpr int PAGES = 9;
  // Flag bits.
  enum { SHOW_FPS = 1, SHOW_GEAR = 2 };
  // Key codes (QEvent): Ctrl adds this bit.
  static constexpr int KEY_CTRL = 0x40000;

  // Once until Release: the font ("data/fonts/din14", needs the window's
  // GL context), stats.scale, stats.fps and stats.show_gear. Without a
  // window the settings are read and no font is made.
  static void Init();
  static void Release();
  // Gathers the lines (header and page) and paints them.
  static void Paint();
  // True when the key was one of the pages' keys.
  static bool HandleKey(int key);
  // Page clamped to 0..9; sub-page bounded by the page's count.
  static void Select(int page, int sub);
  // The digit keys' rule as a call.
  static void Toggle(int page);

  static int GetPage();
  static int GetSubPage();
  static int GetFlags();
  static float GetScale();
  static bool IsInitialised();
  // "Tires", ...; "" for page 0 or out of range.
  static const char* PageName(int page);
  static int SubPageCount(int page);
  // The page's title as painted: the name, and for pages with two
  // sub-pages " 1/2" or " 2/2".
  static std::string Title(int page, int sub);

  // The lines of the current page (header included) for the focused car;
  // nothing without a focused car.
  static void Gather(VStatsLines* out);
  // The lines of one page for a car (no header).
  static void GatherPage(const VSceneCar* car, int page, int sub, VStatsLines* out);

  // The vehicle library's writer (copied; null: car pages stay empty).
  static void SetCarWriter(const VStatsCarWriter* writer);
  static const VStatsCarWriter& GetCarWriter();

  // Parts of pages written by libraries above this one: the controller
  // engine's lines of page 4 (after "Car name": safety, controllers and
  // controls) and the network session's page 5 (without a writer page 5
  // shows what the scene knows of its cars), the script engine's lines of
  // page 6 (after the processor shares: the time its scripts take).
  enum Section { SECTION_CONTROLLERS = 0, SECTION_NETWORK = 1, SECTION_SCRIPTS = 2, SECTIONS = 3 };
  typedef void (*SectionWriter)(const VSceneCar* car, VStatsLines* out);
  // null removes the writer; out-of-range sections are ignored.
  static void SetSectionWriter(int section, SectionWriter writer);
  // Writes the section; false when no writer is set.
  static bool WriteSection(int section, const VSceneCar* car, VStatsLines* out);
  // Back to page 0, sub-page 0, flags 0, not initialised (tests).
  static void ResetState();

  // A rectangle of the screen in pixels from its top-left corner.
  struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool IsEmpty() const { return w <= 0 || h <= 0; }
    bool Overlaps(const Area& o) const {
      return !IsEmpty() && !o.IsEmpty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    bool Contains(const Area& o) const {
      return o.x >= x && o.y >= y && o.x + o.w <= x + w && o.y + o.h <= y + h;
    }
  };
  // What the host shows beside the pages (the race view's boxes, a graph's
  // box): the pages start below those of them that start in the screen's
  // left half and end in its upper half. Kept until set again.
  static void SetTaken(const std::vector<Area>& taken);

  // Where the lines go: each line's cell (its text and the shadow one pixel
  // right and down) and the boxes painted behind them, one per column.
  struct Layout {
    struct Line {
      size_t entry;  // index in the lines' entries
      Area cell;
    };
    std::vector<Line> lines;
    std::vector<Area> boxes;
  };
  struct LayoutSettings {
    int screenW = 800, screenH = 600;
    int left = 8, top = 4;  // the first line's cell
    int lineHeight = 15;    // a cell's height
    float stepScale = 1;    // screen pixels per unit of an entry's step
    int headerGap = 10;     // screen pixels of the gap after the header
    int pad = 3;            // between a box and its text
    std::vector<Area> taken;
  };
  // The lines from the settings' top left downwards; a line that would end
  // past the screen's bottom starts a column right of the widest line so
  // far. Below the taken areas that start in the screen's left half and end
  // in its upper half. width: a text's width in pixels.
  static Layout LayOut(const VStatsLines& lines, const LayoutSettings& settings,
                       const std::function<int(const std::string&)>& width);
  // The lines and the layout of the last Paint (empty before one): what a
  // picture of the pages is checked against.
  static const VStatsLines& LastLines();
  static const Layout& LastLayout();
};
