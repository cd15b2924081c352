// The player's window tests: `test_player_ui CLASS [QtTest options]` runs one test class (each
// is a ctest test of its own).
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <vector>

namespace qv::player::ui::test {
// One runner per test class, each defined in that class's file.
int RunBrowsingTest(int argc, char** argv);
int RunExportTest(int argc, char** argv);
int RunPlayTest(int argc, char** argv);
int RunPrintTest(int argc, char** argv);
int RunSearchTest(int argc, char** argv);
int RunServerTreeTest(int argc, char** argv);
}  // namespace qv::player::ui::test

int main(int argc, char** argv) {
  using namespace qv::player::ui::test;
  // Maps the class name given on the command line to its runner.
  struct Entry {
    const char* name;
    int (*run)(int, char**);
  } const classes[] = {{"BrowsingTest", RunBrowsingTest}, {"ExportTest", RunExportTest},
                       {"PlayTest", RunPlayTest},         {"PrintTest", RunPrintTest},
                       {"SearchTest", RunSearchTest},     {"ServerTreeTest", RunServerTreeTest}};
  // Created once, before any class runs, since the widgets under test need an application object.
  QApplication app(argc, argv);
  // Only argv[1] selects a class; everything after it is passed on with the program name kept as
  // argv[0].
  for (const Entry& e : classes)
    if (argc > 1 && std::strcmp(argv[1], e.name) == 0) {
      std::vector<char*> rest{argv[0]};
      for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
      return e.run(static_cast<int>(rest.size()), rest.data());
    }
  // No class or an unknown one: the usage lists the class names and the exit code is 2.
  std::fprintf(stderr, "usage: test_player_ui CLASS [QtTest options]; classes:");
  for (const Entry& e : classes) std::fprintf(stderr, " %s", e.name);
  std::fprintf(stderr, "\n");
  return 2;
}
