/*
 * Writes race statistics as comma-separated lines, each starting with the time since the log was
 * first opened. Lines recorded on the main thread go straight to the file; those of other threads
 * wait in a locked list until Flush or the next main-thread Record. The file is opened and closed
 * again for each line. Start calls remember their fields so that the matching end calls can repeat
 * them.
 */
#include <engine/session/vlogstats.h>

#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qtimer.h>

#include <cstdio>
#include <filesystem>

namespace {
time_t (*gCalendarClock)() = nullptr;

time_t CalendarNow() {
  return gCalendarClock ? gCalendarClock() : std::time(nullptr);
}
}  // namespace

void VLogStats::SetCalendarClock(time_t (*clock)()) {
  gCalendarClock = clock;
}

// The thread that creates the object counts as the main thread, so it must be the one that calls
// Flush.
VLogStats::VLogStats() : timer(new QTimer()), mainThread(std::this_thread::get_id()) {}

VLogStats::~VLogStats() {
  if (fp) std::fclose(fp);
  delete timer;
}

// Minutes are not wrapped into hours: 83456 gives "1:23:456" and 3600000 gives "60:00:000".
// Negative times become 0.
std::string VLogStats::FormatTime(int ms) {
  if (ms < 0) ms = 0;
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%d:%02d:%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
  return buf;
}

// A comma would split a field and a newline would split the line, so both become '_', as do other
// control characters. Null gives an empty field.
std::string VLogStats::Clean(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out)
    if (c == ',' || (unsigned char)c < 0x20 || c == 0x7F) c = '_';
  return out;
}

bool VLogStats::Open() {
  const char* mode = "ab";
  // An empty name marks the first opening, which starts the clock, creates the folder and empties
  // the file. The name is set before the file opens, so after a failure the next try appends.
  if (fileName.IsEmpty()) {
    fileName = FILE_NAME;
    timer->Reset();
    timer->Start();
    mode = "wb";
    // With an error code create_directories does not throw for a file system error; a missing
    // folder then shows up as a failed fopen.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(FILE_NAME).parent_path(), ec);
  }
  fp = std::fopen(fileName.cstr(), mode);
  if (!fp) {
    qwarn("VLogStats:Open(%s); can't open file", fileName.cstr());
    return false;
  }
  return true;
}

void VLogStats::WriteLine(const char* text) {
  // Must come before the time is read, since the first opening resets and starts the timer.
  const bool open = Open();
  // The time is taken even when the file could not be opened.
  const std::string t = FormatTime(timer->GetMilliSeconds());
  if (!open) return;
  std::fprintf(fp, "%s,%s\n", t.c_str(), text ? text : "");
  std::fclose(fp);
  fp = nullptr;
}

void VLogStats::Record(const std::string& text) {
  if (std::this_thread::get_id() != mainThread) {
    std::lock_guard<std::mutex> lock(pendingLock);
    pending.push_back(text);
    return;
  }
  // Waiting lines go first, to keep them ahead of this one. They carry the time of writing, not
  // the time they were recorded.
  Flush();
  WriteLine(text.c_str());
}

void VLogStats::Flush() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(pendingLock);
    // Only the swap is done under the lock, so other threads do not wait while the file is
    // written.
    lines.swap(pending);
  }
  for (const std::string& l : lines) WriteLine(l.c_str());
}

void VLogStats::EventStart(const char* server, const char* track, const char* type, int number) {
  eventServer = Clean(server).c_str();
  eventTrack = Clean(track).c_str();
  eventType = Clean(type).c_str();
  eventNumber = number;
  eventOpen = true;
  const time_t now = CalendarNow();
  struct tm lt;
  localtime_r(&now, &lt);
  char date[32], hm[32];
  std::strftime(date, sizeof(date), "%Y_%m_%d", &lt);
  std::strftime(hm, sizeof(hm), "%H_%M", &lt);
  char num[16];
  std::snprintf(num, sizeof(num), "%d", number);
  Record(std::string("EVENTSTART,") + eventServer.cstr() + "," + eventTrack.cstr() + "," + eventType.cstr() +
         "," + num + "," + date + "," + hm);
}

void VLogStats::SessionStart(const char* session, int n1, int n2) {
  sessionType = Clean(session).c_str();
  sessionN1 = n1;
  sessionN2 = n2;
  sessionOpen = true;
  Record(std::string("SESSIONSTART,") + sessionType.cstr() + "," + std::to_string(n1) + "," +
         std::to_string(n2));
}

void VLogStats::Join(const char* driver, const char* team, const char* car, const char* country) {
  Record("JOIN," + Clean(driver) + "," + Clean(team) + "," + Clean(car) + "," + Clean(country));
}

void VLogStats::Lap(const char* driver, int lapMs, int secondMs, int lapCount) {
  Record("LAP," + Clean(driver) + "," + FormatTime(lapMs) + "," + FormatTime(secondMs) + "," +
         std::to_string(lapCount));
}

void VLogStats::PitStop() {
  Record("PITSTOP");
}

void VLogStats::SessionEnd() {
  // Writes nothing unless a session is open, so a second call adds no second line.
  if (!sessionOpen) return;
  sessionOpen = false;
  Record(std::string("SESSIONEND,") + sessionType.cstr() + "," + std::to_string(sessionN1) + "," +
         std::to_string(sessionN2));
}

void VLogStats::EventEnd() {
  // An open session is not ended here; SessionEnd has to be called before this to keep the lines
  // nested.
  if (!eventOpen) return;
  eventOpen = false;
  Record(std::string("EVENTEND,") + eventServer.cstr() + "," + eventTrack.cstr() + "," + eventType.cstr() +
         "," + std::to_string(eventNumber));
}
