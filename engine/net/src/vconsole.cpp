// The console's printing, log, one-line editor, slides and painting. The
// network ports are in vconsolenet.cpp.
#include <engine/net/vconsole.h>
#include <engine/net/vnetstats.h>

#include "vconsoleping.h"

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <marl/dgl.h>
#include <marl/dpipe.h>
#include <marl/dtexfont.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qcomm.h>
#include <tessel/qdate.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <tessel/qwndproc.h>
#include <wirra/qnserver.h>
#include <wirra/qnsocket.h>
#include <world/worldscene.h>

#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The console built last. Text from QComm and from the command language goes to it, and is dropped
// while there is none.
VConsole* g_current = nullptr;
VConsole::ChatSender g_chatSender = nullptr;

constexpr int kKeyBackspace = 8, kKeyEnter = 13, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40,
              kKeyDelete = 46;

int PrintToCurrent(const char* text) {
  if (g_current) g_current->Print(text);
  return 1;
}

void OutputToCurrent(const char* text) {
  if (g_current) g_current->OutputNetwork(text);
}

// Needs room for LINE_LEN + 1 characters at the target. The source need not end at len, so Print
// can pass a piece out of a longer text; len must not be negative.
void CopyLine(char* to, const char* from, int len) {
  if (len > VConsole::LINE_LEN) len = VConsole::LINE_LEN;
  std::memcpy(to, from, size_t(len));
  to[len] = 0;
}

}  // namespace

VConsole* VConsole::Current() {
  return g_current;
}

void VConsole::SetChatSender(ChatSender sender) {
  g_chatSender = sender;
}

VConsole::VConsole(int x_, int y_, int width_, int /*height: from the line count*/, int lineCount_,
                   int autoHideMs_, const char* host_, int port_, int portMT_, const char* logFile,
                   uint32_t flags_, const NetSettings& net)
    : flags(flags_) {
  x = int(ScaleToScreenX(float(x_)));
  width = int(ScaleToScreenWidth(float(width_)));
  // Unlike x and width, y stays unscaled: the slides reckon top in unscaled units and Paint scales
  // the result.
  y = y_;
  top = y;
  // At least one line must remain because the editor and SetLastLine index lines[lineCount - 1].
  // Ten lines give a height of 12 * 10 + 8 = 128 units before scaling.
  lineCount = lineCount_ > MAX_LINES ? MAX_LINES : (lineCount_ < 1 ? 1 : lineCount_);
  height = int(ScaleToScreenY(float(12 * lineCount + 8)));
  autoHideMs = autoHideMs_;
  if (autoHideMs) flags |= AUTO_HIDE;
  host = host_ ? host_ : "";
  port = port_;
  portMT = portMT_;
  bindAddress = net.bindAddress && net.bindAddress[0] ? net.bindAddress : "127.0.0.1";
  // The allow-list: dotted addresses; a name that is no address is
  // reported and left out.
  if (net.allow) {
    // A copy, because strtok_r writes terminators into the text it splits.
    std::string list = net.allow;
    char* save = nullptr;
    for (char* tok = strtok_r(list.data(), " ,;\t", &save); tok; tok = strtok_r(nullptr, " ,;\t", &save)) {
      QNAddress a;
      unsigned b[4];
      char tail;
      if (std::sscanf(tok, "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &tail) != 4 || b[0] > 255 ||
          b[1] > 255 || b[2] > 255 || b[3] > 255) {
        qwarn("VConsole: console.allow entry '%s' is no dotted address; ignored", tok);
        continue;
      }
      if (allowCount >= int(sizeof(allowList) / sizeof(allowList[0]))) {
        qwarn("VConsole: console.allow holds more than %d addresses; '%s' ignored", allowCount, tok);
        continue;
      }
      a.Set(QNAddress::FAMILY_INET, (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], 0);
      allowList[allowCount++] = a.GetIP();
    }
  }
  hostAddress.Set(QNAddress::FAMILY_INET, 0, port);
  // Must follow the allow-list, because OpenPorts hands the list and its count to the ping
  // thread's object.
  if ((flags & ENABLED) && net.open) OpenPorts();

  if (logFile && logFile[0]) {
    logName = "data/dump/";
    logName += logFile;
    const bool append = vmgr && vmgr->GetInfo() && vmgr->GetInfo()->GetInt("console.log_append", 0) != 0;
    qinfo("VConsole: opening log file (%s)%s", logName.cstr(), append ? " (appending)" : "");
    log = std::fopen(logName.cstr(), append ? "ab" : "wb");
    if (log) {
      qstring date = QGetDateString("%d-%m-%Y");
      std::fprintf(log, "-- Console log started at %s (%s) --\n", date.cstr(), QGetTimeString("%H:%M:%S"));
      std::fflush(log);
    } else {
      qwarn("VConsole: failed to open log file");
    }
  }
  timer = new QTimer();
  for (int i = 0; i < lineCount; i++) lines[i][0] = 0;
  comm = new QComm(PrintToCurrent);
  // Set once the lines and the timer exist, since Print uses both; text sent to the current
  // console before this does not reach the new one.
  g_current = this;
  // The command language answers network requests ("ping") through it.
  SetCommandNetworkOutput(OutputToCurrent);
}

VConsole::~VConsole() {
  if (log) {
    qstring date = QGetDateString("%d-%m-%Y");
    std::fprintf(log, "-- Closing log normally at %s (%s) --\n", date.cstr(), QGetTimeString("%H:%M:%S"));
    std::fclose(log);
    log = nullptr;
  }
  delete ping;  // stops and joins the ping thread first
  ping = nullptr;
  delete server;
  server = nullptr;
  delete timer;
  delete socket;
  socket = nullptr;
  delete comm;
  // If a newer console has taken over, its registration and the network output hook stay in place.
  if (g_current == this) {
    g_current = nullptr;
    SetCommandNetworkOutput(nullptr);
  }
}

// --- Printing ------------------------------------------------------------------

void VConsole::Printf(const char* fmt, ...) {
  // The ENABLED test sits here and not in Print, so a direct Print on a disabled console is still
  // logged and sent.
  if (!(flags & ENABLED)) return;
  char buf[PRINTF_SIZE];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, args);  // cut, never overrun
  va_end(args);
  Print(buf);
}

// The flags stay set afterwards, so one call also makes later Printf text visible.
void VConsole::PrintfAlways(const char* fmt, ...) {
  flags |= ENABLED | PAINT;
  char buf[PRINTF_ALWAYS_SIZE];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  Print(buf);
}

// One stamp per call, even for a text of several lines, and no newline is added. The flush gets
// each entry out of the stream's buffer at once.
void VConsole::WriteLog(const char* text) {
  if (!log) return;
  std::fprintf(log, "[%s] %s", QGetTimeString("%H:%M:%S"), text);
  std::fflush(log);
}

// While the input line is open it stays the newest line: new lines go in
// above it.
void VConsole::PushLine(const char* text, int len) {
  // With 10 lines the newest row is 9, or 8 while input is open, which leaves the typed line in
  // row 9 untouched. A one-line console with input open gives -1 and shows nothing.
  const int newest = (flags & INPUT) ? lineCount - 2 : lineCount - 1;
  if (newest < 0) return;
  for (int i = 0; i < newest; i++) std::memcpy(lines[i], lines[i + 1], sizeof(lines[i]));
  CopyLine(lines[newest], text, len);
}

// Logging and sending come before the PAINT test, so a console that is not painted still does
// both.
void VConsole::Print(const char* text) {
  if (!text) return;
  // A text printed while the input line is open is kept: logged, sent and
  // shown above the line being typed.
  WriteLog(text);
  // A report made while sending (a socket error) is not sent again.
  if (!sending) OutputNetwork(text);
  if (!(flags & PAINT)) return;
  const char* p = text;
  for (;;) {
    // Only a newline with at least two characters behind it ends a line.
    const char* nl = std::strchr(p, '\n');
    // "ab\ncd" is split into "ab" and "cd", while "ab\nc" and "ab\n" stay whole, newline included.
    // Testing nl[1] first keeps nl[2] inside the string.
    if (!nl || !nl[1] || !nl[2]) break;
    PushLine(p, int(nl - p));
    p = nl + 1;
  }
  PushLine(p, int(std::strlen(p)));
  if (flags & AUTO_HIDE) {
    // A hidden or leaving console is called back; a visible one has its idle time started anew.
    // During a slide-in the timer is left alone, as a restart would throw the slide back to its
    // beginning.
    if ((flags & (HIDDEN | SLIDING_OUT)) && !(flags & SLIDING_IN)) {
      SlideIn();
    } else if (!(flags & HIDDEN) && !(flags & SLIDING_IN)) {
      timer->Restart();
    }
  }
}

void VConsole::SetLastLine(const char* text) {
  CopyLine(lines[lineCount - 1], text ? text : "", int(std::strlen(text ? text : "")));
}

// --- The one-line editor -------------------------------------------------------

void VConsole::StartInput(int mode) {
  flags |= ENABLED | PAINT;
  inputMode = mode;
  if (flags & (HIDDEN | SLIDING_OUT)) SlideIn();
  // Printed before INPUT is set, so that PushLine puts the prompt in the last row, the one the
  // editor works on. With INPUT already on it would land one row higher.
  Printf("%s", mode == 0 ? "> " : "? ");
  flags |= INPUT;
  historyPos = -1;
  cursor = 2;
}

bool VConsole::HandleKey(const QEvent& event) {
  if (!(flags & INPUT) || event.type != QEvent::KEYPRESS) return false;
  char* line = lines[lineCount - 1];
  const int len = int(std::strlen(line));
  bool consumed = false;
  // Shows history entry `pos` behind the prompt; false for an empty one.
  auto showHistory = [&](int pos) {
    // An empty entry leaves both the line and historyPos alone, so Up stops at the oldest command.
    if (!history[pos][0]) return false;
    historyPos = pos;
    line[2] = 0;
    std::strncat(line, history[pos], size_t(INPUT_LIMIT - 2));
    cursor = int(std::strlen(line));
    return true;
  };
  switch (event.n) {
    case kKeyBackspace:
      if (cursor > 2 && cursor <= len) {
        // The count includes the terminator. In "> abc" with the cursor at 4, two bytes move from
        // 4 to 3, giving "> ac" with the cursor at 3.
        std::memmove(line + cursor - 1, line + cursor, size_t(len - cursor + 1));
        cursor--;
      }
      consumed = true;
      break;
    case kKeyLeft:
      if (cursor > 2) {
        cursor--;
        consumed = true;
      }
      break;
    case kKeyRight:
      if (cursor < len) {
        cursor++;
        consumed = true;
      }
      break;
    case kKeyDelete:
      if (cursor < len) std::memmove(line + cursor, line + cursor + 1, size_t(len - cursor));
      break;
    case kKeyUp:
      if (historyPos + 1 < HISTORY) showHistory(historyPos + 1);
      break;
    case kKeyDown:
      // Position 0 is the newest command and -1 means none is shown, so Down from either one
      // returns to the bare prompt.
      if (historyPos <= 0) {
        line[2] = 0;
        cursor = 2;
        historyPos = -1;
      } else {
        showHistory(historyPos - 1);
      }
      break;
    case kKeyEnter:
      Execute();
      consumed = true;
      break;
    default: {
      const int c = QKeyToChar(event.n);
      if (c < 32 || c > 126) break;
      // INPUT_LIMIT counts the two prompt characters as well. At the limit the key is still
      // consumed but changes nothing.
      if (len < INPUT_LIMIT && cursor <= len) {
        std::memmove(line + cursor + 1, line + cursor, size_t(len - cursor + 1));
        line[cursor++] = char(c);
      }
      consumed = true;
      break;
    }
  }
  if (consumed && hostSet && socket) OutputNetwork(lines[lineCount - 1]);
  return consumed;
}

void VConsole::Execute() {
  // Cleared first, so whatever the command prints scrolls the typed line up like any other.
  flags &= ~INPUT;
  cursor = 0;
  const char* line = lines[lineCount - 1];
  if (std::strlen(line) < 2) return;
  const char* text = line + 2;
  if (!text[0]) return;
  if (inputMode == 0) {
    // The command runs from a copy because its output may shift the rows that text points into.
    // The history entry is taken from the same copy afterwards.
    char buf[256];
    std::strncpy(buf, text, sizeof(buf) - 1);
    buf[sizeof(buf) - 1] = 0;
    ExecCommand(buf, VCMD_CONSOLE);
    for (int i = HISTORY - 1; i > 0; i--) std::memcpy(history[i], history[i - 1], sizeof(history[i]));
    CopyLine(history[0], buf, int(std::strlen(buf)));
  } else if (g_chatSender) {
    g_chatSender(text);
  } else {
    Printf("VConsole: no multiplayer session; chat line not sent\n");
  }
}

void VConsole::CancelInput() {
  flags &= ~INPUT;
  cursor = 0;
}

// --- Slides and painting -------------------------------------------------------

void VConsole::SlideOut() {
  // HIDDEN is set from the start; SLIDING_OUT is what keeps Paint drawing until the box has passed
  // SLIDE_LIMIT.
  flags |= HIDDEN | SLIDING_OUT;
  flags &= ~SLIDING_IN;
  timer->Restart();
  top = y;
}

void VConsole::Hide() {
  flags |= HIDDEN;
  flags &= ~(SLIDING_OUT | SLIDING_IN);
  top = SLIDE_LIMIT;
}

void VConsole::SlideIn() {
  // Does nothing for a console already shown or coming in, so repeated calls don't restart the
  // slide.
  if (!(flags & (HIDDEN | SLIDING_OUT))) return;
  flags &= ~(HIDDEN | SLIDING_OUT);
  flags |= SLIDING_IN;
  timer->Restart();
}

// One timer measures slides and idle time. Sliding out moves half a unit per millisecond, so 200
// ms gives y + 100; sliding in moves 5 per millisecond. The timer runs on after a slide-in, so the
// auto-hide time counts from its start. Open input holds off hiding. Paint is the caller, so
// nothing moves while the console isn't painted.
void VConsole::UpdateSlide() {
  const int t = timer->GetMilliSeconds();
  if (flags & SLIDING_OUT) {
    top = y + t / 2;
    if (top > SLIDE_LIMIT) flags &= ~SLIDING_OUT;
  } else if (flags & SLIDING_IN) {
    top = SLIDE_LIMIT - 5 * t;
    if (top <= y) {
      flags &= ~(HIDDEN | SLIDING_IN);
      top = y;
    }
  } else if ((flags & AUTO_HIDE) && !(flags & HIDDEN) && t > autoHideMs && !(flags & INPUT)) {
    SlideOut();
  }
}

void VConsole::Paint() {
  if (!(flags & ENABLED) || !(flags & PAINT)) return;
  if ((flags & HIDDEN) && !(flags & SLIDING_OUT)) return;
  if (!font) {
    qwarn("VConsole:Paint(); no font defined");
    return;
  }
  UpdateSlide();
  QCanvas* cv = nullptr;
  if (app)
    cv =
        app->GetBC() ? app->GetBC()->GetCanvas() : (app->GetShell() ? app->GetShell()->GetCanvas() : nullptr);
  if (!cv) return;
  const int screenH = vmgr ? vmgr->GetResHeight() : cv->GetHeight();
  const DGL& gl = DGL::Get();
  auto* graph = vmgr ? static_cast<WorldScene*>(vmgr->GetSlot(VManager::SLOT_SCENE_GRAPH).object) : nullptr;
  DPipe* pipe = graph ? graph->GetPipe() : nullptr;
  if (pipe) {
    pipe->SetTexEnvMode(GL_MODULATE);
    pipe->GetCurrentTexUnit().Disable2D();
    pipe->Disable(DPipe::LIGHTING);
    pipe->Enable(DPipe::BLEND);
  } else {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_LIGHTING);
    gl.Enable(GL_BLEND);
  }
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int topPx = int(ScaleToScreenY(float(top)));
  cv->SetBlending(true);
  cv->SetColor(50, 50, 50, 180);
  // Canvas calls take screenH minus the height that font->Paint takes directly. The cursor below
  // is converted the same way, so change them together.
  cv->Rectfill(x, screenH - topPx, width, height);
  cv->SetColor(255, 255, 255, 100);
  cv->Rectangle(x, screenH - topPx, width, height);
  gl.Color4f(1, 1, 1, 1);
  const float textX = float(x) + ScaleToScreenWidth(4);
  const float step = ScaleToScreenY(12);
  const float firstY = float(topPx) - ScaleToScreenY(2) - font->GetHeight();
  for (int i = 0; i < lineCount; i++) {
    if (lines[i][0]) font->Paint(lines[i], textX, firstY - float(i) * step);
  }
  if (flags & INPUT) {
    const char* line = lines[lineCount - 1];
    const int len = int(std::strlen(line));
    // SetLastLine may have shortened the row under an open editor, so the cursor is held to the
    // text's end.
    const int c = cursor < len ? cursor : len;
    float w = cursor < len ? font->GetCharWidth((unsigned char)line[cursor]) : 0;
    if (w < 10) w = 10;
    const float cx = textX + font->GetWidth(line, c);
    const float glY = firstY - float(lineCount - 1) * step - ScaleToScreenY(2);
    cv->SetColor(255, 255, 255, 255);
    cv->Rectangle(int(cx), screenH - int(glY), int(w), int(ScaleToScreenY(2)));
  }
}

// --- The manager's console ------------------------------------------------------

namespace {

// Read when the manager makes its console, so InstallEngineConsole has to run before that. False
// keeps the constructor's ports and the console server closed.
bool g_networkPorts = true;

void* CreateManagerConsole(VManager* manager) {
  QInfo* info = manager->GetInfo();
  if (!info) return nullptr;
  uint32_t f = 0;
  if (info->GetInt("console.paint", 1)) f |= VConsole::PAINT;
  if (info->GetInt("console.enable", 1)) f |= VConsole::ENABLED;
  qstring host = info->GetStringDirect("console.host", "");
  qstring logFile = info->GetStringDirect("console.logfile", "");
  qstring bind = info->GetStringDirect("console.bind", "127.0.0.1");
  qstring allow = info->GetStringDirect("console.allow", "");
  VConsole::NetSettings net;
  // net and the constructor arguments carry bare pointers, so the strings above must live until
  // the constructor returns.
  net.bindAddress = bind.cstr();
  net.allow = allow.cstr();
  net.open = g_networkPorts;
  auto* c = new VConsole(info->GetInt("console.x", 0), info->GetInt("console.y", 0),
                         info->GetInt("console.wid", 480), info->GetInt("console.hgt", 200),
                         info->GetInt("console.maxline", 10), info->GetInt("console.autohide", 0),
                         host.cstr(), info->GetInt("console.port", 26000),
                         info->GetInt("console.port_mt", 26002), logFile.cstr(), f, net);
  c->SetFont(static_cast<DTexFont*>(manager->GetSlot(VManager::SLOT_TEXFONT).object));
  const int serverPort = info->GetInt("console.port_server", 0);
  // Port 0, the default, means no console server.
  if (serverPort && g_networkPorts) c->AddNetworkServer(serverPort);
  if (QLanguage* lang = manager->GetLocale()) {
    if (const char* t = lang->GetString("console.activated", nullptr)) c->Printf("%s\n", t);
  }
  return c;
}

void DestroyManagerConsole(void* object) {
  delete static_cast<VConsole*>(object);
}

void PrintManagerConsole(void* object, const char* text) {
  // The text goes through "%s", so a percent sign in it is not read as a format, and a disabled
  // console drops it.
  static_cast<VConsole*>(object)->Printf("%s", text);
}

bool PollManagerConsole(void* object) {
  return static_cast<VConsole*>(object)->Poll();
}

void PaintManagerConsole(void* object) {
  static_cast<VConsole*>(object)->Paint();
}

// Filled by position: the order must match the fields of ConsoleMaker.
const VManager::ConsoleMaker kMaker = {CreateManagerConsole, DestroyManagerConsole, PrintManagerConsole,
                                       PollManagerConsole, PaintManagerConsole};

}  // namespace

void InstallEngineConsole(bool networkPorts) {
  g_networkPorts = networkPorts;
  VManager::SetConsoleMaker(&kMaker);
  InstallConsoleWords();
  VNetStats::Install();
}
