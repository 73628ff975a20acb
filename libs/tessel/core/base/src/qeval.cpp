// Eval: integer expressions of ini values. See qeval.h.
//
// Two passes: the text is read into a postfix list (numbers, operators,
// negation, complement) by a recursive-descent reader, then the list is
// evaluated on a value stack. The state lives on the caller's stack, so Eval
// may be called from any thread.
//
// Quirks kept from the file format's history, which files rely on:
// - a binary operator with a single value on the stack uses it for both
//   sides ('1+' is 2);
// - a missing ')' ends reading with the value so far ('(1+2' is 3);
// - reading stops at the first character it cannot use ('5a' is 5).
// Unary '-', '~' and '+' bind to the operand right after them, as in C:
// '-2+3' is 1 and '2*-3+1' is -5.
#include <tessel/qeval.h>

#include <tessel/qdebug.h>
#include <cstdint>
#include <vector>

namespace {

enum Kind : uint8_t { NUM, BINOP, NEG, NOT };

struct Item {
  Kind kind;
  char op;
  int32_t value;
};

// Deepest nesting of parentheses and unary operators that is read; deeper
// text is treated like a character the reader cannot use.
constexpr int kMaxDepth = 256;

class Reader {
 public:
  explicit Reader(const char* t) : p(t) {}

  void Run() { OrExpr(0); }
  const std::vector<Item>& List() const { return list; }
  // Digits read (a '0' before octal or hex digits counts).
  int Digits() const { return digits; }

 private:
  // Current token, after blanks (' ' only).
  char Peek() {
    while (*p == ' ') p++;
    return *p;
  }
  void Emit(Kind k, char op = 0, int32_t v = 0) { list.push_back(Item{k, op, v}); }

  void OrExpr(int depth) {
    AndExpr(depth);
    while (Peek() == '|') {
      p++;
      AndExpr(depth);
      Emit(BINOP, '|');
    }
  }
  void AndExpr(int depth) {
    SumExpr(depth);
    for (char c; (c = Peek()) == '&' || c == '^';) {
      p++;
      SumExpr(depth);
      Emit(BINOP, c);
    }
  }
  void SumExpr(int depth) {
    Product(depth);
    for (char c; (c = Peek()) == '+' || c == '-';) {
      p++;
      Product(depth);
      Emit(BINOP, c);
    }
  }
  void Product(int depth) {
    Primary(depth);
    for (char c; (c = Peek()) == '*' || c == 'x' || c == '/' || c == '%';) {
      p++;
      Primary(depth);
      Emit(BINOP, c == 'x' ? '*' : c);
    }
  }
  static int Digit(char c, int base) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return -1;
    return d < base ? d : -1;
  }
  void Number(int base) {
    uint32_t v = 0;  // wraps on overflow
    for (int d; (d = Digit(*p, base)) >= 0; p++, digits++) v = v * uint32_t(base) + uint32_t(d);
    Emit(NUM, 0, int32_t(v));
  }
  void Primary(int depth) {
    char c = Peek();
    if (depth >= kMaxDepth) return;
    if (c == '(') {
      p++;
      OrExpr(depth + 1);
      if (Peek() == ')') p++;
      // A missing ')' leaves the current character, which no level accepts,
      // so reading ends there.
      return;
    }
    if (c == '-' || c == '~' || c == '+') {
      p++;
      Primary(depth + 1);
      if (c == '-') Emit(NEG);
      if (c == '~') Emit(NOT);
      return;
    }
    if (c == '#') {
      p++;
      Number(2);
    } else if (c == '$') {
      p++;
      Number(16);
    } else if (c == '0') {
      p++;
      digits++;
      if (*p == 'x' || *p == 'X') {
        p++;
        Number(16);
      } else {
        Number(8);
      }
    } else if (c >= '1' && c <= '9') {
      Number(10);
    }
    // Any other character adds nothing; no level accepts it, so reading ends.
  }

  const char* p;
  std::vector<Item> list;
  int digits = 0;
};

int32_t Apply(char op, int32_t a, int32_t b) {
  uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (op) {
    case '|':
      return int32_t(ua | ub);
    case '&':
      return int32_t(ua & ub);
    case '^':
      return int32_t(ua ^ ub);
    case '+':
      return int32_t(ua + ub);
    case '-':
      return int32_t(ua - ub);
    case '*':
      return int32_t(ua * ub);
    case '/':
      if (b == 0) return 0;
      if (a == INT32_MIN && b == -1) return a;  // wraps
      return a / b;
    case '%':
      if (b == 0) return 0;
      if (b == -1) return 0;
      return a % b;
  }
  return 0;
}

// Most values are a plain decimal number, perhaps negative, perhaps with
// blanks around it: read at once, with the full reader's result (the value
// wraps the same way). False for any other text.
bool PlainNumber(const char* p, int32_t* out) {
  while (*p == ' ') p++;
  const bool negative = *p == '-';
  if (negative) p++;
  if (*p < '0' || *p > '9') return false;
  uint32_t v = 0;
  if (*p == '0') {
    p++;  // a lone 0 (more digits would be octal)
  } else {
    for (; *p >= '0' && *p <= '9'; p++) v = v * 10u + uint32_t(*p - '0');
  }
  while (*p == ' ') p++;
  if (*p) return false;
  *out = int32_t(negative ? 0u - v : v);
  return true;
}

}  // namespace

int32_t Eval(const char* text) {
  return Eval(text, nullptr);
}

int32_t Eval(const char* text, bool* readNumber) {
  if (readNumber) *readNumber = false;
  if (!text) {
    qwarn("Eval() is passed 0-pointer");
    return 0;
  }
  int32_t plain;
  if (PlainNumber(text, &plain)) {
    if (readNumber) *readNumber = true;
    return plain;
  }
  Reader r(text);
  r.Run();
  if (readNumber) *readNumber = r.Digits() > 0;
  std::vector<int32_t> st;
  st.reserve(16);
  for (const Item& it : r.List()) {
    switch (it.kind) {
      case NUM:
        st.push_back(it.value);
        break;
      case NEG:
        if (!st.empty()) st.back() = int32_t(0u - uint32_t(st.back()));
        break;
      case NOT:
        if (!st.empty()) st.back() = ~st.back();
        break;
      case BINOP: {
        if (st.empty()) {
          st.push_back(0);
          break;
        }
        int32_t b = st.back();
        st.pop_back();
        // With a single value on the stack it serves as both operands.
        int32_t a = b;
        if (!st.empty()) {
          a = st.back();
          st.pop_back();
        }
        st.push_back(Apply(it.op, a, b));
        break;
      }
    }
  }
  return st.empty() ? 0 : st.back();
}
