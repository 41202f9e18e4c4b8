// The drawing of mutants by rule (tools/mutate-draw, behind make mutate
// SAMPLE=N): which mutants a small source yields under each rule, what is
// passed over, how a drawn mutant is written for the worker that applies it,
// that one the kept lists mark equivalent is known, and that a seed draws the
// same sample again.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_capture.hpp"

namespace kelvaro::testing {
namespace {

const std::string kScript = KELVARO_SOURCE_DIR "/tools/mutate-draw";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder holding sources under the names given; the script runs in it.
class Sources {
 public:
  void add(const std::string& name, const std::string& text) {
    std::filesystem::create_directories((dir_.path() / name).parent_path());
    test::write_bytes(dir_.path() / name, text);
  }
  [[nodiscard]] std::vector<std::string> draw(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"perl", kScript};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions o;
    o.cwd = dir_.path();
    const Finished r = run_to_end(argv, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return lines_of(r.out);
  }

 private:
  TempDir dir_;
};

// Each rule on a source of its own: every mutant it yields, as the script
// writes it out (file:line: the change: the line as it becomes), in the order
// of their place in the source.
TEST(MutateDraw, EachRuleYieldsItsMutants) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::string> mutants;
  };
  const Case cases[] = {
      {"each relational operator to its boundary neighbour and to its opposite",
       "int f(int a, int b) {\n"
       "  int n = a < b;\n"
       "  n += a <= b;\n"
       "  n += a > b;\n"
       "  n += a >= b;\n"
       "  n += a == b;\n"
       "  return n + (a != b);\n"
       "}\n",
       {"f.cpp:2: '<' -> '<=': int n = a <= b;", "f.cpp:2: '<' -> '>=': int n = a >= b;",
        "f.cpp:3: '<=' -> '<': n += a < b;", "f.cpp:3: '<=' -> '>': n += a > b;",
        "f.cpp:4: '>' -> '<=': n += a <= b;", "f.cpp:4: '>' -> '>=': n += a >= b;",
        "f.cpp:5: '>=' -> '<': n += a < b;", "f.cpp:5: '>=' -> '>': n += a > b;",
        "f.cpp:6: '==' -> '!=': n += a != b;", "f.cpp:7: '!=' -> '==': return n + (a == b);"}},
      {"&& and || swapped and each of their operands dropped, && binding closer",
       "void f(bool a, bool b, bool c) {\n"
       "  if (a && b || c) g();\n"
       "}\n",
       {"f.cpp:2: 'a &&' removed: if (b || c) g();", "f.cpp:2: 'a && b ||' removed: if (c) g();",
        "f.cpp:2: '&& b' removed: if (a || c) g();", "f.cpp:2: '&&' -> '||': if (a || b || c) g();",
        "f.cpp:2: '|| c' removed: if (a && b) g();", "f.cpp:2: '||' -> '&&': if (a && b && c) g();",
        "f.cpp:2: 'g();' -> '{}': if (a && b || c) {}"}},
      {"an operand with calls, members and a cast in it dropped whole",
       "int f(const S& s, int n) {\n"
       "  return s.ok(n) && static_cast<int>(s.size()) + 1 > n ? 1 : 0;\n"
       "}\n",
       {"f.cpp:2: 's.ok(n) &&' removed: return static_cast<int>(s.size()) + 1 > n ? 1 : 0;",
        "f.cpp:2: '&& static_cast<int>(s.size()) + 1 > n' removed: return s.ok(n) ? 1 : 0;",
        "f.cpp:2: '&&' -> '||': return s.ok(n) || static_cast<int>(s.size()) + 1 > n ? 1 : 0;",
        "f.cpp:2: '1' -> '0': return s.ok(n) && static_cast<int>(s.size()) + 0 > n ? 1 : 0;",
        "f.cpp:2: '1' -> '2': return s.ok(n) && static_cast<int>(s.size()) + 2 > n ? 1 : 0;",
        "f.cpp:2: '>' -> '<=': return s.ok(n) && static_cast<int>(s.size()) + 1 <= n ? 1 : 0;",
        "f.cpp:2: '>' -> '>=': return s.ok(n) && static_cast<int>(s.size()) + 1 >= n ? 1 : 0;",
        "f.cpp:2: '1' -> '0': return s.ok(n) && static_cast<int>(s.size()) + 1 > n ? 0 : 0;",
        "f.cpp:2: '1' -> '2': return s.ok(n) && static_cast<int>(s.size()) + 1 > n ? 2 : 0;",
        "f.cpp:2: '0' -> '-1': return s.ok(n) && static_cast<int>(s.size()) + 1 > n ? 1 : -1;",
        "f.cpp:2: '0' -> '1': return s.ok(n) && static_cast<int>(s.size()) + 1 > n ? 1 : 1;"}},
      {"a ! removed",
       "void f(bool a) {\n"
       "  g(!a);\n"
       "}\n",
       {"f.cpp:2: 'g(!a);' removed", "f.cpp:2: '!' removed: g(a);"}},
      {"an integer constant plus and minus one, in its base and with its suffix",
       "long f() {\n"
       "  return 0 + 9 + 0x0F + 10u + 1'000 - -1 + 2.5 + 1e3;\n"
       "}\n",
       {"f.cpp:2: '0' -> '-1': return -1 + 9 + 0x0F + 10u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '0' -> '1': return 1 + 9 + 0x0F + 10u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '9' -> '10': return 0 + 10 + 0x0F + 10u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '9' -> '8': return 0 + 8 + 0x0F + 10u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '0x0F' -> '0x0E': return 0 + 9 + 0x0E + 10u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '0x0F' -> '0x10': return 0 + 9 + 0x10 + 10u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '10u' -> '11u': return 0 + 9 + 0x0F + 11u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '10u' -> '9u': return 0 + 9 + 0x0F + 9u + 1'000 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '1'000' -> '1001': return 0 + 9 + 0x0F + 10u + 1001 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '1'000' -> '999': return 0 + 9 + 0x0F + 10u + 999 - -1 + 2.5 + 1e3;",
        "f.cpp:2: '1' -> '0': return 0 + 9 + 0x0F + 10u + 1'000 - -0 + 2.5 + 1e3;",
        "f.cpp:2: '1' -> '2': return 0 + 9 + 0x0F + 10u + 1'000 - -2 + 2.5 + 1e3;"}},
      {"a statement that is only a call removed, the body of an if or an else made empty",
       "void f(S& s, S* p) {\n"
       "  g();\n"
       "  s.h(p);\n"
       "  p->k()[s].m();\n"
       "  ns::n<S>(s);\n"
       "  if (s.ok()) g();\n"
       "  else p->k();\n"
       "  int x = g();\n"
       "  (void)g();\n"
       "  for (s.a(); s.b(); s.c()) {\n"
       "  }\n"
       "}\n",
       {"f.cpp:2: 'g();' removed", "f.cpp:3: 's.h(p);' removed",
        "f.cpp:4: 'p->k()[s].m();' removed", "f.cpp:5: 'ns::n<S>(s);' removed",
        "f.cpp:6: 'g();' -> '{}': if (s.ok()) {}", "f.cpp:7: 'p->k();' -> '{}': else {}"}},
      {"the value a function that returns a bool returns negated, and a lambda's that says so",
       "bool f(int a) {\n"
       "  if (a) return true;\n"
       "  return g(a);\n"
       "}\n"
       "int h(int a) { return a; }\n"
       "bool S::ok() const { return false; }\n"
       "auto k = [](int a) { return a; };\n"
       "auto m = [](int a) -> bool { return a; };\n"
       "auto n = [](bool a) { return !a; };\n",
       {"f.cpp:2: 'true' -> 'false': if (a) return false;",
        "f.cpp:3: 'g(a)' -> '!(g(a))': return !(g(a));",
        "f.cpp:6: 'false' -> 'true': bool S::ok() const { return true; }",
        "f.cpp:8: 'a' -> '!(a)': auto m = [](int a) -> bool { return !(a); };",
        "f.cpp:9: '!' removed: auto n = [](bool a) { return a; };",
        "f.cpp:9: '!a' -> '!(!a)': auto n = [](bool a) { return !(!a); };"}},
      {"nothing in comments, literals, preprocessor lines, template brackets, references, "
       "declarations and operator names; the lines still counted",
       "// a < b && !c 1\n"
       "/* a > b || 2\n"
       "   && 3 */\n"
       "#include <vector>\n"
       "#define LIMIT(a) ((a) < 3 && \\\n"
       "                  !(a))\n"
       "template <typename T>\n"
       "std::vector<std::pair<int, T>> f(T&& t, const char* s = \"a < b && 1\", char c = '!');\n"
       "struct S {\n"
       "  S(int x);\n"
       "  bool operator<(const S& o) const;\n"
       "  bool operator!() const;\n"
       "};\n"
       "auto r = R\"x(a < b; 1)x\";\n"
       "int g() { return 4; }\n",
       {"f.cpp:15: '4' -> '3': int g() { return 3; }",
        "f.cpp:15: '4' -> '5': int g() { return 5; }"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sources s;
    s.add("f.cpp", c.source);
    EXPECT_EQ(s.draw({"--text", "f.cpp"}), c.mutants);
  }
}

// Fields of a drawn mutant's record, as the worker reads them.
std::vector<std::string> fields_of(const std::string& record) {
  std::vector<std::string> fields;
  std::istringstream in(record);
  for (std::string f; std::getline(in, f, '\x1f');) fields.push_back(f);
  return fields;
}

// A record names the mutant, its layer and file, and the change as text to
// find (whole lines, with lines before them until it stands once in the file;
// a backslash, a line end and a tab written \\, \n, \t) and what it becomes.
TEST(MutateDraw, ARecordFindsItsLinesOnceInTheFile) {
  Sources s;
  s.add("app/f.cpp",
        "void f() {\n"
        "  g();\n"
        "}\n"
        "void h() {\n"
        "  g();\n"
        "  put(\"\\n\");\n"
        "}\n");
  const std::vector<std::string> records = s.draw({"app/f.cpp"});
  ASSERT_EQ(records.size(), 3U);
  EXPECT_EQ(fields_of(records[0]),
            (std::vector<std::string>{"drawn-001", "app", "app/f.cpp", "void f() {\\n  g();",
                                      "void f() {\\n  ", "", "app/f.cpp:2: 'g();' removed"}));
  EXPECT_EQ(fields_of(records[1]),
            (std::vector<std::string>{"drawn-002", "app", "app/f.cpp", "void h() {\\n  g();",
                                      "void h() {\\n  ", "", "app/f.cpp:5: 'g();' removed"}));
  EXPECT_EQ(fields_of(records[2]),
            (std::vector<std::string>{"drawn-003", "app", "app/f.cpp", "put(\"\\\\n\");", "", "",
                                      "app/f.cpp:6: 'put(\"\\n\");' removed"}));
}

// A drawn mutant that makes the same file as one in a kept list is known by
// that one's name: as equivalent, with the list's reason, when the list marks
// it so.
TEST(MutateDraw, AMutantOfTheKeptListsIsKnownByItsName) {
  Sources s;
  s.add("f.cpp",
        "void f(int a, int b) {\n"
        "  if (a < b) g();\n"
        "}\n");
  s.add("kept.mutants",
        "# a kept list\n"
        "[f-01] one more\n"
        "file: f.cpp\n"
        "find: if (a < b)\n"
        "replace: if (a <= b)\n"
        "equivalent: b is never\n"
        "a's equal\n"
        "\n"
        "[f-02] the other way\n"
        "file: f.cpp\n"
        "find: a < b) g();\n"
        "replace: a >= b) g();\n");
  EXPECT_EQ(s.draw({"--kept", "kept.mutants", "--text", "f.cpp"}),
            (std::vector<std::string>{
                "f.cpp:2: '<' -> '<=': if (a <= b) g();  [equivalent: f-01: b is never a's equal]",
                "f.cpp:2: '<' -> '>=' (kept as f-02): if (a >= b) g();",
                "f.cpp:2: 'g();' -> '{}': if (a < b) {}"}));
}

// A sample is N of the mutants, in their order, chosen by the seed alone: the
// same seed draws the same ones again, on any seed.
TEST(MutateDraw, ASeedDrawsTheSameSampleAgain) {
  Sources s;
  std::string source = "int f(int a) {\n  int n = 0;\n";
  for (int i = 1; i <= 20; ++i) source += "  n += a < " + std::to_string(10 * i) + ";\n";
  source += "  return n;\n}\n";
  s.add("f.cpp", source);
  const std::vector<std::string> all = s.draw({"--text", "f.cpp"});
  // The 0 plus and minus one; each line's < twice and its constant twice.
  ASSERT_EQ(all.size(), 2 + 20 * 4U);

  const unsigned seed = std::random_device{}() % 1000000;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::string seed_text = std::to_string(seed);
  const std::vector<std::string> args{"--sample", "10", "--seed", seed_text, "--text", "f.cpp"};
  const std::vector<std::string> sample = s.draw(args);
  EXPECT_EQ(s.draw(args), sample);
  ASSERT_EQ(sample.size(), 10U);
  // In the order of the whole list, without one twice.
  auto at = all.begin();
  for (const std::string& m : sample) {
    at = std::find(at, all.end(), m);
    ASSERT_NE(at, all.end()) << m;
    ++at;
  }
  // Other seeds draw other samples; a sample as large as the list is all of it.
  std::set<std::vector<std::string>> samples;
  for (unsigned other = seed + 1; other <= seed + 5; ++other)
    samples.insert(s.draw({"--sample", "10", "--seed", std::to_string(other), "--text", "f.cpp"}));
  EXPECT_GT(samples.size(), 1U);
  EXPECT_EQ(s.draw({"--sample", "500", "--seed", std::to_string(seed), "--text", "f.cpp"}), all);
}

}  // namespace
}  // namespace kelvaro::testing
