// VConsole: the engine's text console. Every engine part prints to it
// (Printf); printed text becomes up to 30 lines of at most 79 characters in
// a box painted over the 3-D view, goes to the console log under data/dump
// and to the console's network outputs. A one-line editor with a 20-entry
// history types console commands (or chat lines) when the host opens it.
//
// Network ports (only while enabled, opened by the constructor): the UDP
// command port, where every datagram is one command line and from where
// printed text is sent to the output host; the ping/info port, answered by a
// thread of its own (VConsolePing); and the optional ENet console server
// (AddNetworkServer). All three bind to one address, 127.0.0.1 unless the
// settings name another. Commands and queries are taken only from loopback
// senders and the allow-list; network lines run with the source
// VCMD_NETWORK, so ExecCommand decides which words they reach. Printed text
// goes only to the configured output host or to the first allowed sender.
//
// Main thread only, apart from the ping thread, which shares nothing but
// its own socket and a locked queue of debug lines (drained by Poll).
#pragma once

#include <tessel/qdebug.h>  // QDBG_PRINTF
#include <tessel/qstring.h>
#include <wirra/qnaddress.h>

#include <cstdint>
#include <cstdio>
#include <string>

class DTexFont;
class QComm;
struct QEvent;
class QNMessage;
class QNServer;
class QNSocket;
class QTimer;
class VConsolePing;

// Where the console's ports listen and who may use them.
struct VConsoleNetSettings {
  const char* bindAddress = "127.0.0.1";  // dotted address; "0.0.0.0" for every interface
  // Senders beyond loopback that may send commands and queries and receive
  // output: dotted addresses separated by blanks or commas.
  const char* allow = "";
  bool open = true;  // false: no network port at all (the track editor)
};

class VConsole {
 public:
  enum Flags : uint32_t {
    HIDDEN = 1u << 0,  // from the start of a slide-out on
    SLIDING_OUT = 1u << 1,
    SLIDING_IN = 1u << 2,
    AUTO_HIDE = 1u << 3,
    ENABLED = 1u << 4,  // output and network ports
    INPUT = 1u << 5,    // the one-line editor is open
    PAINT = 1u << 6,
  };
  static constexpr int MAX_LINES = 30;
  static constexpr int LINE_LEN = 79;  // characters of one line
  static constexpr int HISTORY = 20;
  static constexpr int INPUT_LIMIT = 78;  // characters of the input line, prompt included
  static constexpr int PRINTF_SIZE = 10240;
  static constexpr int PRINTF_ALWAYS_SIZE = 1024;
  static constexpr int MAX_COMMAND = 255;  // bytes of one command datagram
  // Text of one console-server message: the message's 2,000 bytes less the
  // time stamp, the string's length and QNMessage's own reserve.
  static constexpr int SERVER_CHUNK = 1990;
  static constexpr int SLIDE_LIMIT = 760;  // virtual units

  using NetSettings = VConsoleNetSettings;

  // Rectangle in virtual units (height is derived from the line count);
  // auto-hide in ms (0: off); host is the output host ("name" or
  // "name:port"; empty: the first allowed sender); logFile is a name under
  // data/dump (empty: no log); flags of the enum above.
  VConsole(int x, int y, int width, int height, int lineCount, int autoHideMs, const char* host, int port,
           int portMT, const char* logFile, uint32_t flags, const NetSettings& net = NetSettings());
  ~VConsole();
  VConsole(const VConsole&) = delete;
  VConsole& operator=(const VConsole&) = delete;

  void SetFont(DTexFont* font) { this->font = font; }
  DTexFont* GetFont() const { return font; }

  // printf into a 10,240-byte buffer (longer texts are cut); nothing while
  // the console is disabled.
  void Printf(const char* fmt, ...) QDBG_PRINTF(2, 3);
  // Switches output and painting on, then prints (1,024-byte buffer).
  void PrintfAlways(const char* fmt, ...) QDBG_PRINTF(2, 3);
  // The common output path: log, network outputs, lines, auto-hide.
  void Print(const char* text);

  const char* GetLastLine() const { return lines[lineCount - 1]; }
  void SetLastLine(const char* text);
  // Line i of the box, 0 the oldest.
  const char* GetLine(int i) const { return i >= 0 && i < lineCount ? lines[i] : ""; }
  int GetLineCount() const { return lineCount; }
  const char* GetHistory(int i) const { return i >= 0 && i < HISTORY ? history[i] : ""; }
  bool IsEnabled() const { return (flags & ENABLED) != 0; }
  // The output bit ("console enable" / "console disable"): while it is
  // clear, printed text is dropped.
  void SetEnabled(bool on) {
    if (on)
      flags |= ENABLED;
    else
      flags &= ~ENABLED;
  }
  bool IsInputActive() const { return (flags & INPUT) != 0; }
  uint32_t GetFlags() const { return flags; }
  int GetCursor() const { return cursor; }
  int GetTop() const { return top; }
  int GetX() const { return x; }
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  bool IsLogOpen() const { return log != nullptr; }
  const char* GetLogPath() const { return logName.cstr(); }

  // --- The one-line editor -------------------------------------------------
  // mode 0: command line ("> "), else chat line ("? ").
  void StartInput(int mode);
  // True when the key was consumed.
  bool HandleKey(const QEvent& event);
  void Execute();
  // Closes the input line without running it (a host's key to give up the
  // line); the typed text stays on screen and goes into no history.
  void CancelInput();
  // Where chat lines go (the multiplayer session); null: they are reported
  // as not sent.
  typedef void (*ChatSender)(const char* text);
  static void SetChatSender(ChatSender sender);

  // --- Slides and painting --------------------------------------------------
  void SlideIn();
  void SlideOut();
  // Hidden at once, without a slide (a host that shows the box only while
  // its line is typed); SlideIn brings it back.
  void Hide();
  void UpdateSlide();
  void Paint();

  // --- Network --------------------------------------------------------------
  void OutputNetwork(const char* text);
  // The UDP command first, only without one the console server; at most one
  // command a call. True when a command ran; cmd receives it.
  bool Poll(qstring* cmd = nullptr);
  bool ReceiveUDP(qstring* cmd = nullptr);
  bool ReceiveNetwork(qstring* cmd = nullptr);
  void AddNetworkServer(int port);
  // The readers behind ReceiveUDP and ReceiveNetwork: one command datagram
  // (n bytes, at most 255, from sender) and one console-server message.
  // True when a command ran.
  bool HandleDatagram(const char* bytes, int n, const QNAddress& sender, qstring* cmd = nullptr);
  bool HandleServerMessage(QNMessage* msg, const QNAddress& sender, qstring* cmd = nullptr);
  // The answer to a ping/info query (the whole datagram, case-sensitive);
  // false when the query gets none.
  static bool AnswerQuery(const char* text, qstring* reply);
  // Loopback, or a sender of the allow-list.
  bool IsAllowed(const QNAddress& sender) const;
  // The ports as opened (0: not open).
  int GetCommandPort() const;
  int GetPingPort() const;
  int GetServerPort() const;
  bool HasOutputHost() const { return hostSet; }
  const QNAddress& GetHostAddress() const { return hostAddress; }
  QNServer* GetServer() const { return server; }

  // The console the output channel and the engine's print hook reach (the
  // newest one alive).
  static VConsole* Current();

 private:
  void PushLine(const char* text, int len);
  void WriteLog(const char* text);
  void OpenPorts();
  void SetHost(const char* text);
  bool SetHostFrom(const QNAddress& sender);
  // Runs one network line.
  void RunNetworkLine(const char* text, qstring* cmd);
  void DrainPingReports();

  uint32_t flags = 0;
  int inputMode = 0;
  char lines[MAX_LINES][LINE_LEN + 1] = {};
  char history[HISTORY][LINE_LEN + 1] = {};
  int historyPos = -1;
  int cursor = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int top = 0;
  DTexFont* font = nullptr;
  int lineCount = 0;
  int autoHideMs = 0;
  QTimer* timer = nullptr;

  qstring host;
  int port = 0;
  int portMT = 0;
  qstring bindAddress;
  uint32_t allowList[16] = {};  // network order
  int allowCount = 0;
  QNSocket* socket = nullptr;
  QNAddress hostAddress;
  bool hostSet = false;
  QNServer* server = nullptr;
  int serverPort = 0;
  VConsolePing* ping = nullptr;

  FILE* log = nullptr;
  qstring logName;
  QComm* comm = nullptr;
  // Nesting depth of OutputNetwork: a report made while sending is shown
  // and logged but not sent again.
  int sending = 0;
};

// Fills the engine manager's console slot: VManager::Create builds the
// console from the main ini tree's console.* keys, the manager's prints
// reach it, and its tear-down deletes it. With networkPorts false (the
// track editor) the console is built without any network port.
void InstallEngineConsole(bool networkPorts = true);
// Connects the console's own words ("console enable", "console disable")
// to VConsole::Current, and "mp " to the multiplayer session
// (InstallEngineConsole calls it).
void InstallConsoleWords();
// Every word of the command table that a network peer may run (console
// ports, the console server, command messages), each once in table order,
// as README lists them: quoted, separated by ", ", in lines of at most 78
// columns, each line ended by a newline. tools/words/list_network_words
// prints it for a fresh table.
std::string NetworkWordsText();
