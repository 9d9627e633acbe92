/*
 * Gives a command an output format flag and prints its result in the form asked for. A command
 * declares the flag with the values it accepts, later reads the choice back, and passes a JSON
 * value to one of the two writers. Both writers end in one helper, so a failed write is reported
 * the same way for either format.
 */
#include "cmd/utils/output.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cmd/utils/flags.h"
#include "cmd/utils/log.h"
#include "lib/yaml/yaml.h"

namespace vorlane::utils {

namespace {

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) out.append(i ? ", " : "").append(values[i]);
  return out;
}

struct OutputOptions {
  std::string output;
};

// The help names the accepted values, which differ by command.
constexpr FlagRow<OutputOptions> kFlags[] = {
    {Bind<&OutputOptions::output>, {.name = "output", .shorthand = 'o'}},
};

// The flush is part of the check: stdio may hold the text in its buffer, and a full disk then
// shows up only when it is flushed.
Status writeStdout(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Fail("unable to write to standard output");
  return Ok();
}

}  // namespace

void DeclareOutputFlag(cli::Command& cmd, const std::vector<std::string>& accepted) {
  const std::string help = "Output format: " + joined(accepted);
  FlagSpec spec = kFlags[0].flag;
  spec.help = help;
  DeclareFlag(cmd, spec, kFlags[0].field.type);
  (void)cmd.RegisterFlagCompletion(
      "output",
      [list = &accepted](cli::Command&, const std::vector<std::string>&, const std::string&) {
        return cli::Completions{*list, cli::Directive::NoFileComp};
      });
}

Result<Output> OutputFromRegistry(const std::vector<std::string>& accepted) {
  OutputOptions o;
  FillOptions(o, kFlags);
  const std::string& value = o.output;
  if (value.empty()) return Output::Default;
  for (const auto& a : accepted) {
    if (a != value) continue;
    // An accepted word needs a case here too; without one it drops out of the loop and is refused
    // below.
    if (a == "yaml") return Output::Yaml;
    if (a == "json") return Output::Json;
    if (a == "name") return Output::Name;
  }
  return Fail(LogError("invalid output format \"" + value + "\": use " + joined(accepted)));
}

Status WriteJson(const nlohmann::json& value) {
  std::string text;
  try {
    text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  } catch (const std::exception& e) {
    return Fail(std::string("unable to write JSON: ") + e.what());
  }
  return writeStdout(text);
}

Status WriteYaml(const nlohmann::json& value) { return writeStdout(yaml::Emit(value)); }

}  // namespace vorlane::utils
