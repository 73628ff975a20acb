/*
 * Holds the table of console words and decides which handler each word runs and which sources may
 * use it. The table's texts, passes and kinds are fixed, while handlers and source masks are
 * filled in by ResetDefaults, which runs on first use or when called directly. It builds the index
 * by pass and letter, clears every row to the defaults, sets the built-in handlers and then lets
 * the command families add theirs. Lookups go either through Find, by exact word, or through Range
 * and Matches, which narrow a typed line down to candidate rows. All of them work on the same
 * rows, so a change made through one is seen by the others.
 */
#include <engine/session/vcommandfile.h>
#include <engine/session/vcommandwords.h>
#include <engine/track/vtriggerline.h>

#include <cstring>

#include <engine/session/vcommandbuiltins.h>

namespace {

// Pass, word, kind, continues; the handler and the mask are set by
// ResetDefaults.
VCommandWord g_words[] = {
    {1, "doc scriptfuncs", VCommandWord::WHOLE, false, nullptr, 0},
    {1, "doc scripttypes", VCommandWord::WHOLE, false, nullptr, 0},
    {1, "exit", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "echo ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "game_state", VCommandWord::WHOLE, false, nullptr, 0},
    {1, "hide carpoints", VCommandWord::SUB, false, nullptr, 0},
    {1, "hide carbbox", VCommandWord::SUB, false, nullptr, 0},
    {1, "hide aero", VCommandWord::SUB, false, nullptr, 0},
    {1, "hide splines", VCommandWord::SUB, false, nullptr, 0},
    {1, "hide names", VCommandWord::SUB, false, nullptr, 0},
    {1, "hide motion", VCommandWord::SUB, false, nullptr, 0},
    {1, "ini ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "image ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "motion heave ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "motion seatingmode ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "motion doorsopen ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "motion park", VCommandWord::WHOLE, false, nullptr, 0},
    {1, "optimize_dof ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "ping", VCommandWord::WHOLE, false, nullptr, 0},
    {1, "penalty ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "recover motion", VCommandWord::WHOLE, false, nullptr, 0},
    {1, "show car", VCommandWord::SUB, false, nullptr, 0},
    {1, "show track", VCommandWord::SUB, false, nullptr, 0},
    {1, "show motion_state", VCommandWord::SUB, false, nullptr, 0},
    {1, "show motion", VCommandWord::SUB, false, nullptr, 0},
    {1, "show carpoints", VCommandWord::SUB, false, nullptr, 0},
    {1, "show carbbox", VCommandWord::SUB, false, nullptr, 0},
    {1, "show aero", VCommandWord::SUB, false, nullptr, 0},
    {1, "show splines", VCommandWord::SUB, false, nullptr, 0},
    {1, "show names", VCommandWord::SUB, false, nullptr, 0},
    {1, "scene ", VCommandWord::PREFIX, false, nullptr, 0},
    {1, "sunny ", VCommandWord::PREFIX, false, nullptr, 0},
    {2, "control race", VCommandWord::WHOLE, false, nullptr, 0},
    {2, "start slaves", VCommandWord::WHOLE, false, nullptr, 0},
    {2, "stop slaves", VCommandWord::WHOLE, false, nullptr, 0},
    {2, "svmaster ", VCommandWord::PREFIX, false, nullptr, 0},
    {2, "safety ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "arbrate ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "anicmd", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "automatic", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "abs on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "abs off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "asl on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "asl off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ai on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ai off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ai learn on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ai learn off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ai learn save", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ai smooth ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ai save", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "analyse ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ai performance ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ai uoffset ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "brakebalance ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "camber ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "calibrate ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "car hide", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "car show", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "console enable", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "console disable", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "compile", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "cg x ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "cg y ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "cg z ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "clouds ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "cloudheight ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "cloudspeed x ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "cloudspeed y ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "controls ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "clear", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "difflockcoeff ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "diffpowerratio ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "diffpreloadtorque ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "diffcoastratio ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "debug ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "distort edit", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "distort save", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "etorvix aux0 ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "etorvix motionnoisegain ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "etorvix spare ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "edgetest on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "edgetest off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "exposure ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "exposurefactor ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "extinctionfactor ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "edit script track ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "edit script ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "edit tod", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "envmap render", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "flare ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "fast_time ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "fullscreen", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "fcswheel on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "fcswheel off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "flag ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "fog density ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "fog rayleigh ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "fog mie ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ff friction ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ff stickfriction ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ff damping ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ff inertia ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "gearratio ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "graph ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "grip ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ghost hide", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ghost show", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "ghost save", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "ghost load", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "hover on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "hover off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "info ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "lights on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "lights off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "log export darab ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "manual", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "motion on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "motion off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "movieplay ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "motionblur method ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "motionblur blur_alpha ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "mv ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "mp ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "mask edit", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pmd on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pmd off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pause on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pause off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pause", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pacenotes edit", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pacenotes save", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "pacenotes exit", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "playwav ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "particles spawn ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "reset", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload shaders", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload gpushaders", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload scripts", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload particles", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "remove scripts", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload track", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "run ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "racestats ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "reset car", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "rain ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "race end", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "realtime ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "render off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "render on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload car", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "reload car ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "rewind", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "rewind time ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "rewind distance ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "rewind absolute ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "suspstifffactor ", VCommandWord::PREFIX, true, nullptr, 0},
    {3, "suspdampfactor ", VCommandWord::PREFIX, true, nullptr, 0},
    {3, "suspheight ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "scale car ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "start engine", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "stop engine", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "spline move", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "spline save", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "spline squeeze ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "spline space ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sampleplay ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "snow ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sundirx ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sun azimuth ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sun intensity ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sun ambient ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sun diffuse ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "sun specular ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "safety bad", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "sound reverb ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "toe ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "time ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "tc on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "tc off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "triangles on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "triangles off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "trackmap save", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "test audio", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "trigger lights", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "thunder ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "track load ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "visibility ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "volume ", VCommandWord::PREFIX, false, nullptr, 0},
    {3, "wingangle ", VCommandWord::PREFIX, true, nullptr, 0},
    {3, "wireframe on", VCommandWord::WHOLE, true, nullptr, 0},
    {3, "wireframe off", VCommandWord::WHOLE, true, nullptr, 0},
    {3, "wireframephys on", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "wireframephys off", VCommandWord::WHOLE, false, nullptr, 0},
    {3, "wait ", VCommandWord::PREFIX, false, nullptr, 0},
};
// Taken from the array itself, so a new row needs no count changed. It does shift the index of the
// rows behind it, so do not store indexes as constants.
constexpr int kWordCount = int(sizeof(g_words) / sizeof(g_words[0]));

// Handlers that belong to no command family. Text and pass must both match a table row: "safety
// bad" is a row of pass 3, while "safety " with an argument is a different row in pass 2. Only the
// handler is given here; the source mask stays at its default.
const struct {
  const char* text;
  int pass;
  VCommandHandler handler;
} kBuiltins[] = {
    {"ping", 1, CommandPing},
    {"pause", 3, CommandPause},
    {"safety bad", 3, CommandSafetyBad},
    {"reset", 3, CommandReset},
    {"reload scripts", 3, CommandReloadScripts},
    {"run ", 3, VCommandFile::CommandRun},
    {"start slaves", 2, CommandStartSlaves},
    {"stop slaves", 2, CommandStopSlaves},
};

// Tells whether ResetDefaults has been entered, not whether it has finished; see the order there.
bool g_initialised = false;
// Words of a pass and letter: indexes [g_begin, g_end) of the table, which
// is ordered by pass and letter.
int g_begin[4][256], g_end[4][256];

// Walks the table backwards, so the first hit for a pass and letter is its last row and fixes the
// end, while every later hit moves the beginning down. For pass 1 and 'e', row 3 ("echo ") sets
// the range to [3, 4) and row 2 ("exit") widens it to [2, 4). Rows that share a pass and letter
// must stand together in the table, or the range would also take in the rows between them.
void BuildIndex() {
  // The zeros do two jobs. An end of 0 marks a letter not met yet, which is unambiguous because a
  // real end is at least 1, and a letter with no words keeps the empty range [0, 0). Clearing also
  // lets the index be built again. Row 0 of the passes stays empty, as the table uses passes 1 to
  // 3.
  for (int p = 0; p < 4; p++)
    for (int c = 0; c < 256; c++) g_begin[p][c] = g_end[p][c] = 0;
  for (int i = kWordCount - 1; i >= 0; i--) {
    const VCommandWord& w = g_words[i];
    // The cast keeps a character above 127 from becoming a negative index where char is signed.
    const int c = static_cast<unsigned char>(w.Letter());
    if (g_end[w.pass][c] == 0) g_end[w.pass][c] = i + 1;
    g_begin[w.pass][c] = i;
  }
}

// Fills the table on first use, so callers need no separate start-up step. Get, Find and Range
// call it directly, and SetHandler and SetSources get it through Find.
void EnsureDefaults() {
  if (!g_initialised) VCommandWords::ResetDefaults();
}

}  // namespace

// Compares a typed line with this word, respecting case. The line must not be null, as it goes
// straight to the string functions.
bool VCommandWord::Matches(const char* line) const {
  // A prefix compares only its own length, trailing space included: "rain 0.5" matches "rain ",
  // but "rain" alone does not. A prefix without a space, such as "exit", also accepts any longer
  // line that begins with it. Every other kind must be equal to the whole line, which keeps "show
  // car" from catching "show carpoints" and "pause" from catching "pause on".
  if (kind == PREFIX) return std::strncmp(line, text, std::strlen(text)) == 0;
  return std::strcmp(line, text) == 0;
}

// The number of rows is fixed at compile time, so this needs no defaults set up first.
int VCommandWords::Count() {
  return kWordCount;
}

// The index is not checked and must lie between 0 and Count() - 1. The reference is to the live
// row, so changing it changes the command for everyone, and it stays valid because the table never
// moves.
VCommandWord& VCommandWords::Get(int index) {
  EnsureDefaults();
  return g_words[index];
}

// Looks up a table entry by its own text, not by a typed command line: "rain " finds the word,
// while "rain" and "rain 0.5" find nothing. A pass of 0 searches all passes and returns the first
// match in table order. A null text or an unknown word gives null.
VCommandWord* VCommandWords::Find(const char* text, int pass) {
  EnsureDefaults();
  if (!text) return nullptr;
  for (VCommandWord& w : g_words)
    if ((pass == 0 || w.pass == pass) && std::strcmp(w.text, text) == 0) return &w;
  return nullptr;
}

// Replaces the handler of an existing word and returns false when there is none, since words
// cannot be added at run time. A null handler is stored as well and leaves the word without one.
// The next ResetDefaults discards the change.
bool VCommandWords::SetHandler(const char* text, VCommandHandler handler, int pass) {
  VCommandWord* w = Find(text, pass);
  if (!w) return false;
  w->handler = handler;
  return true;
}

// Replaces the whole mask, so this is the way to take a source away from a word;
// InstallFamilyWords can only add sources.
bool VCommandWords::SetSources(const char* text, uint32_t sources, int pass) {
  VCommandWord* w = Find(text, pass);
  if (!w) return false;
  // Bits that stand for no known source are dropped here, so they never reach the table.
  w->sources = sources & VCMD_FROM_ALL;
  return true;
}

// Gives the half-open index range of the words with this pass and first letter, for use with Get.
// A pass outside 1 to 3 gives the empty range [0, 0) instead of reading beyond the index. Both
// output pointers must be valid. The letter is taken as it is, so a capital finds nothing among
// these lower-case words.
void VCommandWords::Range(int pass, char letter, int* begin, int* end) {
  EnsureDefaults();
  const int c = static_cast<unsigned char>(letter);
  *begin = pass >= 1 && pass <= 3 ? g_begin[pass][c] : 0;
  *end = pass >= 1 && pass <= 3 ? g_end[pass][c] : 0;
}

// Puts every row back to its default state and drops whatever SetHandler or SetSources changed
// before. The steps build on each other: clear, built-ins, then families.
void VCommandWords::ResetDefaults() {
  // Set before any work because Find, used below and by the families, calls EnsureDefaults. If the
  // flag were still false then, each Find would start ResetDefaults again without end.
  g_initialised = true;
  BuildIndex();
  // The sources every word starts with. Trigger lines, scripts and the network are left out and
  // must be granted word by word.
  const uint32_t everywhere =
      VCommandSourceBit(VCMD_CONSOLE) | VCommandSourceBit(VCMD_FILE) | VCommandSourceBit(VCMD_ENGINE);
  // Must run before anything is installed: it assigns the mask and the handler outright, so it
  // would wipe out what the built-ins and families add.
  for (VCommandWord& w : g_words) {
    w.handler = nullptr;
    w.sources = everywhere;
    // A track's trigger line reaches the words its allow-list names.
    if (VTriggerLine::IsCommandAllowed(w.text)) w.sources |= VCommandSourceBit(VCMD_TRIGGER);
  }
  // Words with no built-in or family handler keep the null set above. A built-in whose text and
  // pass are not in the table is passed over.
  for (const auto& b : kBuiltins) {
    VCommandWord* w = Find(b.text, b.pass);
    if (w) w->handler = b.handler;
  }
  // "ping" is the one built-in opened to scripts and the network here; other words gain those
  // sources from their families' rows.
  if (VCommandWord* ping = Find("ping", 1))
    ping->sources |= VCommandSourceBit(VCMD_SCRIPT) | VCommandSourceBit(VCMD_NETWORK);
  // The command families set their handlers and masks over these defaults.
  InstallCarDriverWords();
  // The families run one after another on the same rows. If two name the same word, the later
  // handler wins and the source bits of both add up.
  InstallViewWords();
  InstallSessionWords();
  InstallDeviceWords();
}

// Merges a family's rows into the main table. It needs the defaults in place, and when called on
// its own, the first Find sees to that.
void InstallFamilyWords(const VCommandFamilyWord* words, int count) {
  for (int i = 0; i < count; i++) {
    VCommandWord* word = VCommandWords::Find(words[i].word, words[i].pass);
    // A word or pass that the table does not know is skipped silently, so a misspelt row shows up
    // only as a command that does not get its handler.
    if (!word) continue;
    // A null handler leaves the present one alone, which lets a row add sources without touching
    // what the word does.
    if (words[i].handler) word->handler = words[i].handler;
    // Added and not assigned, so the default sources survive. "clouds " starts with console,
    // command file and engine, gains script and network from its row and ends with five sources,
    // or six if the trigger allow-list names it.
    word->sources |= words[i].sources;
  }
}

// The array is indexed by the enum value, so its texts must stay in the order of VCommandSource,
// with a new text for each new source. The strings are static and need no freeing.
const char* VCommandWords::SourceName(VCommandSource s) {
  static const char* const names[VCMD_SOURCES] = {"console", "command file", "trigger line",
                                                  "script",  "network",      "engine"};
  // A value outside the enum gives "?" instead of reading past the array, so the result can go
  // straight into a message.
  return s >= 0 && s < VCMD_SOURCES ? names[s] : "?";
}
