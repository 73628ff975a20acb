// Small programs in the test assembler's syntax, written as the compiler
// lays them out (a while loop is a jump back over a conditional jump out; a
// call pushes its return address and arguments, the function locks the
// caller's locals away). The benchmarks run them side by side with Lua; the
// tests run them small. Each leaves its result on the operand stack.
#pragma once

#include <string>

namespace scriptprograms {

// init, then while $counter < n do $counter++ { body }, then done.
inline std::string CountingLoop(const std::string& init, int counter, int n, const std::string& body,
                                const std::string& done) {
  const std::string c = std::to_string(counter);
  return init + "loop:\npushconst int @done\npushconst int " + std::to_string(n) + "\npushvar int " + c +
         "\n<\ngoto\n" + body + "pushconst int 1\npushvar int " + c + "\n+\n= int " + c +
         "\npop\njump @loop\ndone:\n" + done;
}

// int $i = 0; int $s = 0
// while $i < n do $i++ { $s = $s + $i }
inline std::string IntLoop(int n) {
  return CountingLoop(
      "addvar int 0 global\npushconst int 0\n= int 0\npop\n"
      "addvar int 1 global\npushconst int 0\n= int 1\npop\n",
      0, n, "pushvar int 0\npushvar int 1\n+\n= int 1\npop\n",
      "pushvar int 1\nkillvar int 1\nkillvar int 0\nend\n");
}

// float $sum = 0.0; float $sign = 1.0; int $k = 0
// while $k < n do $k++ { $sum = $sum + $sign / (2 * $k + 1); $sign = 0.0 - $sign }
inline std::string FloatSeries(int n) {
  return CountingLoop(
      "addvar float 0 global\npushconst float 0.0\n= float 0\npop\n"
      "addvar float 1 global\npushconst float 1.0\n= float 1\npop\n"
      "addvar int 2 global\npushconst int 0\n= int 2\npop\n",
      2, n,
      "pushconst int 1\npushvar int 2\npushconst int 2\n*\n+\n"
      "pushvar float 1\n/\npushvar float 0\n+\n= float 0\npop\n"
      "pushvar float 1\npushconst float 0.0\n-\n= float 1\npop\n",
      "pushvar float 0\nkillvar int 2\nkillvar float 1\nkillvar float 0\nend\n");
}

// string $s = ''; int $i = 0
// while $i < n do $i++ { $s = $s + ('ab' + $i) }
inline std::string StringBuild(int n) {
  return CountingLoop(
      "addvar string 0 global\npushconst string ''\n= string 0\npop\n"
      "addvar int 1 global\npushconst int 0\n= int 1\npop\n",
      1, n, "pushvar int 1\npushconst string 'ab'\n+\npushvar string 0\n+\n= string 0\npop\n",
      "pushvar string 0\nkillvar int 1\nkillvar string 0\nend\n");
}

// float $x = 0.0; int $i = 0
// while $i < n do $i++ { $x = $x + sqrt $i }
inline std::string SqrtSum(int n) {
  return CountingLoop(
      "addvar float 0 global\npushconst float 0.0\n= float 0\npop\n"
      "addvar int 1 global\npushconst int 0\n= int 1\npop\n",
      1, n, "pushvar int 1\nconvert float\nextfunc sqrt\npushvar float 0\n+\n= float 0\npop\n",
      "pushvar float 0\nkillvar int 1\nkillvar float 0\nend\n");
}

// func int fib(int $n) { if $n < 2 { return $n } return fib($n - 1) + fib($n - 2) }
// fib(n)
inline std::string Fibonacci(int n) {
  return "  jump @main\n"
         "fib:\n"
         "  lock\n  addvar int 0 local\n  = int 0\n  pop\n"
         "  pushconst int @endif\n  pushconst int 2\n  pushvar int 0\n  <\n  goto\n"
         "  pushvar int 0\n  killvar int 0\n  jump @fib_end\n"
         "endif:\n"
         "  pushconst int @r2\n  pushconst int 2\n  pushvar int 0\n  -\n  jump @fib\n"
         "r2:\n"
         "  pushconst int @r1\n  pushconst int 1\n  pushvar int 0\n  -\n  jump @fib\n"
         "r1:\n"
         "  +\n  killvar int 0\n  jump @fib_end\n"
         "  pushconst int 0\n  killvar int 0\n"
         "fib_end:\n"
         "  unlock\n  pushconst int 1\n  copyat\n  pushconst int 2\n  popat\n  pushconst int 0\n  goto\n"
         "main:\n"
         "  pushconst int @done\n  pushconst int " +
         std::to_string(n) +
         "\n  jump @fib\n"
         "done:\n"
         "  end\n";
}

}  // namespace scriptprograms
