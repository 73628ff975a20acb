#include <tessel/qinfocheck.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdio>
#include <string>
#include <utility>

size_t QInfoTextLength(const char* text, size_t len) {
  if (!text) return 0;
  while (len > 0 && text[len - 1] == '\x1A') len--;
  return len;
}

bool QInfoCheckText(const char* text, size_t len, std::string* problem) {
  std::string dummy;
  if (!problem) problem = &dummy;
  len = QInfoTextLength(text, len);
  size_t i = 0;
  // A UTF-8 byte-order mark before the first key is no part of it.
  if (len >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF') i = 3;
  int line = 1, depth = 0, openedAt = 0;
  char buf[160];
  const auto restOfLine = [&] {
    while (i < len && text[i] != '\n' && text[i] != '\r') i++;
  };
  for (; i < len; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') line++;
    // Control bytes mean the file is not text (random bytes, a binary
    // file under the ini's name); Windows-1252 uses every byte from 0x20.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
      std::snprintf(buf, sizeof buf, "not a text file (byte 0x%02X in line %d)", c, line);
      *problem = buf;
      return false;
    }
  }
  // The tokens as the tree's reader meets them: comments, values and
  // references run to the line's end; words end at blanks, '=' and '~' or
  // at the longest text kept. A '{' opens the last key as a tree.
  line = 1;
  i = len >= 3 && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF' ? 3 : 0;
  bool hasKey = false, hasNode = false, nodeIsComment = false, refused = false;
  const auto stopsWord = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '=' || c == '~'; };
  while (i < len) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (c == '\n') line++;
      i++;
      continue;
    }
    const bool afterRefused = refused;
    refused = false;
    if (c == ';') {
      restOfLine();
      hasNode = nodeIsComment = true;
    } else if (c == '=') {
      // A value with no key before it is dropped, and what follows is read
      // as tokens again.
      if (afterRefused || hasNode)
        restOfLine();
      else
        i++;
    } else if (c == '~') {
      if (hasNode && !nodeIsComment)
        while (i < len && text[i] != '\n' && text[i] != '\r' && text[i] != '=') i++;
      else
        i++;
    } else if (c == '{') {
      if (!hasKey) {
        std::snprintf(buf, sizeof buf, "'{' without a name in line %d", line);
        *problem = buf;
        return false;
      }
      if (depth + 1 >= QINFO_MAX_LEVEL) {
        std::snprintf(buf, sizeof buf, "trees nest deeper than %d levels in line %d", QINFO_MAX_LEVEL - 1,
                      line);
        *problem = buf;
        return false;
      }
      if (depth++ == 0) openedAt = line;
      hasKey = hasNode = false;
      i++;
    } else if (c == '}') {
      if (depth == 0) {
        std::snprintf(buf, sizeof buf, "brackets don't match: a '}' without its '{' in line %d", line);
        *problem = buf;
        return false;
      }
      depth--;
      hasKey = hasNode = false;
      i++;
    } else {
      const size_t limit = len - i > size_t(QINFO_MAX_TEXT) ? i + size_t(QINFO_MAX_TEXT) : len;
      bool dot = false;
      for (; i < limit && !stopsWord(text[i]); i++) dot |= text[i] == '.';
      // A dotted key is refused, and its value with it.
      hasKey = hasNode = !dot;
      nodeIsComment = false;
      refused = dot;
    }
  }
  if (depth > 0) {
    std::snprintf(buf, sizeof buf,
                  "brackets don't match: %d closing bracket(s) missing at the end (the file cut short?); the "
                  "outermost open '{' is in line %d",
                  depth, openedAt);
    *problem = buf;
    return false;
  }
  return true;
}

bool QInfoCheckFile(const char* fileName, std::string* problem) {
  std::string dummy;
  if (!problem) problem = &dummy;
  char path[1024];
  qResolvePathHook(fileName ? fileName : "", path, sizeof(path));
  std::FILE* f = fileName && *fileName ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    *problem = "can't be opened";
    return false;
  }
  std::string text;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) text.append(chunk, n);
  const bool readOk = !std::ferror(f);
  std::fclose(f);
  if (!readOk) {
    *problem = "can't be read";
    return false;
  }
  return QInfoCheckText(text.data(), text.size(), problem);
}

namespace {
thread_local QInfoReadCheck* g_readCheck = nullptr;
}  // namespace

QInfoReadCheck::QInfoReadCheck(std::vector<const QInfo*> w) : watched(std::move(w)), outer(g_readCheck) {
  g_readCheck = this;
}

QInfoReadCheck::~QInfoReadCheck() {
  g_readCheck = outer;
}

void QInfoReadCheck::Note(const QInfo* tree, const char* path, const char* value) {
  QInfoReadCheck* c = g_readCheck;
  if (!c || c->failed || !tree || !path || !value) return;
  // The tree of the chain that holds the value, as the lookup found it.
  const QInfo* holder = nullptr;
  for (const QInfo* t = tree; t && !holder; t = t->GetFallback()) {
    const QInfoNode* n = t->FindNode(path);
    if (n && !n->IsDeleted()) holder = t;
  }
  if (!holder) holder = tree;
  bool watchedTree = false;
  for (const QInfo* w : c->watched) watchedTree = watchedTree || w == holder;
  if (!watchedTree) return;
  c->failed = true;
  c->file = holder->GetFileName() ? holder->GetFileName() : "";
  c->problem = std::string("'") + path + "' is not a number ('" + value + "')";
}
