// An independent judge: PyYAML (a YAML 1.1 reader) must read the writer's output as the
// original values, which checks the quoting rules against a reader that is not ours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/yaml/yaml.h"
#include "tests/lib/yaml/cases.h"

namespace vorlane::yaml {
namespace {

using nlohmann::json;

// Floats travel as their repr and non-string keys are marked, so no difference is masked by
// the JSON hand-over.
constexpr const char* kJudge = R"PY(
import json, sys, yaml
def conv(v):
    if isinstance(v, bool) or v is None or isinstance(v, str): return v
    if isinstance(v, float): return {"__float__": repr(v)}
    if isinstance(v, int): return v
    if isinstance(v, list): return [conv(x) for x in v]
    if isinstance(v, dict):
        return {(k if isinstance(k, str) else "__key__" + repr(k)): conv(x) for k, x in v.items()}
    return {"__other__": repr(v)}
loader = yaml.CSafeLoader if sys.argv[1] == "c" else yaml.SafeLoader
text = open(sys.argv[2], "rb").read().decode("utf-8")
json.dump([conv(d) for d in yaml.load_all(text, Loader=loader)], open(sys.argv[3], "w"))
)PY";

// Undoes the float marking of the script throughout the value: {"__float__": "0.1"} becomes 0.1.
// strtod also reads Python's "inf" and "nan", for which JSON has no number, and keeps the sign of
// "-0.0".
json restoreFloats(const json& v) {
  if (v.is_object() && v.size() == 1 && v.contains("__float__")) {
    return std::strtod(v["__float__"].get<std::string>().c_str(), nullptr);
  }
  // Starting from a copy lets strings, integers, bools and null pass through unchanged.
  json out = v;
  if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) out[i] = restoreFloats(v[i]);
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = restoreFloats(it.value());
  }
  return out;
}

// Gives each test a scratch directory for the script, its input and its output. The process id in
// the name keeps test processes running at the same time apart.
class YamlPyYaml : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::path(::testing::TempDir()) / ("yaml_pyyaml_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  json judge(const std::string& stream, const char* loader) {
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before the interpreter starts.
    std::ofstream(dir_ / "judge.py") << kJudge;
    std::ofstream(dir_ / "in.yaml", std::ios::binary) << stream;
    // The install script provides PyYAML for the system's interpreter.
    const std::string python =
        std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The time limit turns a hanging reader into a failed test. The arguments are the loader, the
    // input and the output, in the order the script expects.
    std::string cmd = "timeout 60 " + python + " " + (dir_ / "judge.py").string() + " " + loader +
                      " " + (dir_ / "in.yaml").string() + " " + (dir_ / "out.json").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::stringstream out;
    out << std::ifstream(dir_ / "out.json").rdbuf();
    // With exceptions off, missing or broken output gives a discarded value, which then fails the
    // is_array check of the caller.
    return restoreFloats(json::parse(out.str(), nullptr, false));
  }

  std::filesystem::path dir_;
};

TEST_F(YamlPyYaml, ReadsEveryTrickyValueBackUnchanged) {
  std::vector<json> docs;
  for (const json& v : testing::TrickyValues()) {
    docs.push_back(v);
    // Each value is tried alone, inside a map and a sequence, and, if it is a string, as a key.
    docs.push_back(json{{"k", v}, {"list", json::array({v})}});
    if (v.is_string()) docs.push_back(json{{v.get<std::string>(), 1}});
  }
  std::string stream;
  for (const json& d : docs) {
    stream += "---\n";
    EmitTo(stream, d);
  }
  // "py" selects PyYAML's own reader and "c" the one built on libyaml; the two are separate
  // parsers and may differ on odd input.
  for (const char* loader : {"py", "c"}) {
    json got = judge(stream, loader);
    ASSERT_TRUE(got.is_array()) << loader;
    // The count must match before the loop below indexes both lists by the same position.
    ASSERT_EQ(got.size(), docs.size()) << loader;
    for (size_t i = 0; i < docs.size(); ++i) {
      EXPECT_TRUE(testing::SameValue(got[i], docs[i]))
          << loader << " read " << got[i].dump() << " from\n"
          << Emit(docs[i]);
    }
  }
}

}  // namespace
}  // namespace vorlane::yaml
