// Eval: the integer expression reader behind every integer ini value.
// Decimal, hexadecimal (0x.. or $..), octal (0..) and binary (#..) numbers;
// operators | & ^ + - * x / % and parentheses; unary - ~ +.
// Never fails: text it cannot read gives 0 or the value of the part before it.
#pragma once

#include <cstdint>

int32_t Eval(const char* text);
// The same, and whether any digit of the text was read: "lots" and "" read
// none (their 0 is no number of the text), "$4", "2*2" and "4 ; note" do.
int32_t Eval(const char* text, bool* readNumber);
