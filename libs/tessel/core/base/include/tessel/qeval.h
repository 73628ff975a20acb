// Eval: the integer expression reader behind every integer ini value.
// Decimal, hexadecimal (0x.. or $..), octal (0..) and binary (#..) numbers;
// operators | & ^ + - * x / % and parentheses; unary - ~ +.
// Never fails: text it cannot read gives 0 or the value of the part before it.
#pragma once

#include <cstdint>

int32_t Eval(const char* text);
