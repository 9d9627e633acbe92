/*
 * Answers a set of helm commands from a JSON state instead of a cluster. RunCommand picks a
 * handler by the leading words of the call; the handlers look releases up through the call's
 * Store, print text or JSON to standard output and return the exit status, while errors go through
 * fail to standard error. Install and upgrade share one path: check the name, load the chart,
 * merge the values, build a release object, append it, save, then print. Changes stay in memory
 * until Save succeeds, so a handler that alters the state saves before it reports success.
 */
#include "tools/helm-standin/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "lib/yaml/yaml.h"
#include "tools/helm-standin/chart.h"
#include "tools/helm-standin/json_out.h"

namespace helmstandin {

namespace {

using json = nlohmann::json;

// Dot-separated labels of lower-case letters, digits and inner hyphens: "web-1.a" matches, while
// "-web", "Web" and "web." do not. The length limit is checked separately in install.
constexpr const char* kNameRegex =
    "^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$";

// Returns the exit status 1 so that a handler can print and leave in one statement, "return
// fail(...)".
int fail(const std::string& message) {
  std::cerr << "Error: " << message << "\n";
  return 1;
}

// Goes to standard error, so --debug never mixes its lines into JSON that a caller parses from
// standard output.
void debugLine(const Call& call, const std::string& where, const std::string& text) {
  if (call.debug) std::cerr << where << ": [debug] " << text << "\n";
}

// Any --output other than "json" gets the text form, the same as no flag at all.
bool wantsJson(const Call& call) { return call.args.Value("output").value_or("table") == "json"; }

// Recurses only where both sides hold an object; otherwise the value from over replaces the one in
// base whole, lists and nulls included. Base {a: {x: 1, y: 2}} with over {a: {y: 3}} gives {a: {x:
// 1, y: 3}}.
void mergeInto(json& base, const json& over) {
  for (auto it = over.begin(); it != over.end(); ++it) {
    if (it->is_object() && base.contains(it.key()) && base[it.key()].is_object())
      mergeInto(base[it.key()], *it);
    else
      base[it.key()] = *it;
  }
}

// The user-supplied values: every -f file in order, later ones winning;
// "-" is standard input.
bool readValues(const Call& call, json* values, std::string* error) {
  *values = json::object();
  for (const auto& path : ValuesPaths(call.args)) {
    // Starts from the captured standard input, which stays in use only for "-"; for a real path
    // the file's text replaces it below.
    std::string text = call.stdinText;
    if (path != "-") {
      std::ifstream in(path);
      if (!in) {
        *error = "open " + path + ": no such file or directory";
        return false;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
    auto doc = vorlane::yaml::Parse(text);
    if (!doc) {
      *error = "failed to parse " + path + ": " + doc.error().message;
      return false;
    }
    // A document that parses but is not a mapping, such as a bare scalar or a list, adds nothing
    // and is no error.
    if (doc->is_object()) mergeInto(*values, *doc);
  }
  return true;
}

// File contents are base64-encoded because they are raw bytes, which a JSON string could not carry
// faithfully if they were not UTF-8.
json chartJson(const Chart& chart) {
  json templates = json::array(), files = json::array();
  for (const auto& [name, data] : chart.templates)
    templates.push_back({{"name", name}, {"data", Base64(data)}});
  for (const auto& [name, data] : chart.files)
    files.push_back({{"name", name}, {"data", Base64(data)}});
  return {{"metadata", chart.metadata}, {"lock", nullptr},   {"templates", templates},
          {"values", chart.values},     {"schema", nullptr}, {"files", files}};
}

// Joins the templates as written, without rendering them. For chart "web" a template
// "templates/a.yaml" is headed "# Source: web/templates/a.yaml"; a newline is added where the data
// lacks one, so the next "---" starts its own line.
std::string manifestOf(const Chart& chart) {
  std::string out;
  std::string name = chart.metadata.value("name", "");
  for (const auto& [file, data] : chart.templates)
    out += "---\n# Source: " + name + "/" + file + "\n" + data + (data.ends_with("\n") ? "" : "\n");
  return out;
}

// The release as helm prints it: the stand-in's own field dropped, empty
// config left out.
json printable(json release, bool withChart = true) {
  // The release was taken by value, so these erasures touch a copy and the stored state keeps
  // deployedNanos, which the text outputs need.
  release.erase("deployedNanos");
  if (!withChart) release.erase("chart");
  if (release.contains("config") && (release["config"].is_null() || release["config"].empty()))
    release.erase("config");
  return release;
}

void printRelease(const Call& call, const json& release) {
  if (wantsJson(call)) {
    std::cout << JsonLine(printable(release));
    return;
  }
  // The text form needs deployedNanos for its date, so callers pass the stored release here and
  // not the result of printable.
  std::cout << "NAME: " << release["name"].get<std::string>() << "\n"
            << "LAST DEPLOYED: " << GoTimeText(release.value("deployedNanos", int64_t{0})) << "\n"
            << "NAMESPACE: " << release["namespace"].get<std::string>() << "\n"
            << "STATUS: " << release["info"]["status"].get<std::string>() << "\n"
            << "REVISION: " << release["version"].get<int>() << "\n"
            << "TEST SUITE: None\n";
}

// Only "uninstalled" counts as gone: a release whose latest revision failed can still be upgraded,
// queried or removed, and its name stays taken.
bool liveStatus(const std::string& status) { return status != "uninstalled"; }

int install(Call& call, bool upgrade) {
  const char* failed = upgrade ? "UPGRADE FAILED: " : "INSTALLATION FAILED: ";
  auto& words = call.args.words;
  // The command itself is words[0], so two arguments make three words.
  if (words.size() != 3) return fail(std::string("\"helm ") + words[0] + "\" requires 2 arguments");
  const std::string& name = words[1];
  const std::string& chartPath = words[2];
  Store& store = *call.store;
  json* latest = store.Latest(name, call.ns);
  if (upgrade) {
    // An upgrade skips the name pattern below, since the release must already exist under that
    // name. The null test has to come first because the status is read through the pointer.
    if (!latest || !liveStatus((*latest)["info"]["status"]))
      return fail(std::string(failed) + "\"" + name + "\" has no deployed releases");
  } else {
    if (name.size() > 53 || !std::regex_match(name, std::regex(kNameRegex)))
      return fail(std::string(failed) + "release name \"" + name +
                  "\": invalid release name, must match regex " + kNameRegex +
                  " and the length must not be longer than 53");
    if (latest && liveStatus((*latest)["info"]["status"]))
      return fail(std::string(failed) + "cannot re-use a name that is still in use");
  }
  Chart chart;
  std::string error;
  if (!LoadChart(chartPath, &chart, &error)) return fail(std::string(failed) + error);
  json values;
  if (!readValues(call, &values, &error)) return fail(error);
  debugLine(call, upgrade ? "upgrade.go:150" : "install.go:214", "Original chart version: \"\"");
  // Reached only after the chart and the values have loaded, so a bad path or bad YAML leaves the
  // state untouched. An upgrade needs no such check, as its release was already found in this
  // namespace.
  if (!upgrade && !store.HasNamespace(call.ns)) {
    if (!call.args.Has("create-namespace"))
      return fail(std::string(failed) + "create: failed to create: namespaces \"" + call.ns +
                  "\" not found");
    store.AddNamespace(call.ns);
  }
  debugLine(call, "client.go:142",
            "creating " + std::to_string(chart.templates.size()) + " resource(s)");
  // One clock reading feeds both last_deployed and deployedNanos, so the JSON and text outputs
  // agree on the time.
  int64_t now = NowNanos();
  int version = 1;
  std::string first = RFC3339Nano(now);
  if (upgrade) {
    // An upgrade of revision 3 becomes revision 4, keeps the first_deployed of revision 3 and
    // marks that one superseded. A first install stays at revision 1 with both times equal.
    version = (*latest)["version"].get<int>() + 1;
    first = (*latest)["info"].value("first_deployed", first);
    (*latest)["info"]["status"] = "superseded";
  }
  json release = {
      {"name", name},
      {"namespace", call.ns},
      {"version", version},
      {"info",
       {{"first_deployed", first},
        {"last_deployed", RFC3339Nano(now)},
        {"deleted", ""},
        {"description", upgrade ? "Upgrade complete" : "Install complete"},
        {"status", "deployed"}}},
      {"chart", chartJson(chart)},
      {"config", values},
      {"manifest", manifestOf(chart)},
      {"deployedNanos", now},
  };
  // Appending may move the array's elements, so latest must not be used after this line. The
  // superseded mark and the new revision reach the disk together in the one Save.
  store.State()["releases"].push_back(release);
  if (!store.Save()) return fail("unable to save the stand-in state");
  if (upgrade && !wantsJson(call))
    std::cout << "Release \"" << name << "\" has been upgraded. Happy Helming!\n";
  // The "Happy Helming" line is held back for JSON output, which must stay a single JSON document.
  printRelease(call, release);
  return 0;
}

int uninstall(Call& call) {
  if (call.args.words.size() < 2) return fail("\"helm uninstall\" requires at least 1 argument");
  Store& store = *call.store;
  // Names are handled one at a time with a save after each, so when the second of three is not
  // found, the first stays uninstalled and the third is not tried.
  for (size_t i = 1; i < call.args.words.size(); ++i) {
    const std::string& name = call.args.words[i];
    json* latest = store.Latest(name, call.ns);
    if (!latest || !liveStatus((*latest)["info"]["status"]))
      return fail("uninstall: Release not loaded: " + name + ": release: not found");
    auto& all = store.State()["releases"];
    // Drops every revision of the release, not just the latest; the same name in another namespace
    // is kept. Replacing the array leaves latest dangling, so nothing below reads it.
    json kept = json::array();
    for (auto& r : all)
      if (r.value("name", "") != name || r.value("namespace", "") != call.ns) kept.push_back(r);
    all = kept;
    debugLine(call, "uninstall.go:95", "uninstall: Deleting " + name);
    if (!store.Save()) return fail("unable to save the stand-in state");
    std::cout << "release \"" << name << "\" uninstalled\n";
  }
  return 0;
}

// The pointer leads into the store's own state: it stays valid only while the releases array is
// unchanged, and the caller does not own it.
json* findLive(Call& call, const std::string& name) {
  json* latest = call.store->Latest(name, call.ns);
  return latest && liveStatus((*latest)["info"]["status"]) ? latest : nullptr;
}

int status(Call& call) {
  if (call.args.words.size() != 2) return fail("\"helm status\" requires 1 argument");
  json* r = findLive(call, call.args.words[1]);
  if (!r) return fail("release: not found");
  // JSON leaves the chart out here, unlike the output of install and upgrade, which goes through
  // printRelease with the chart included.
  if (wantsJson(call))
    std::cout << JsonLine(printable(*r, false));
  else
    printRelease(call, *r);
  return 0;
}

int getValues(Call& call) {
  if (call.args.words.size() != 3) return fail("\"helm get values\" requires 1 argument");
  json* r = findLive(call, call.args.words[2]);
  if (!r) return fail("release: not found");
  json config = r->value("config", json());
  // No user values are reported as null, not as an empty object.
  if (config.is_object() && config.empty()) config = nullptr;
  if (call.args.Has("all")) {
    json merged = (*r)["chart"].value("values", json::object());
    if (!merged.is_object()) merged = json::object();
    // The chart's defaults form the base and the user's values go on top, so a default {replicas:
    // 1} with a user's {replicas: 3} yields 3. With --all the result is an object even when both
    // sides are empty.
    if (config.is_object()) mergeInto(merged, config);
    config = merged;
  }
  if (wantsJson(call))
    std::cout << JsonLine(config);
  else
    std::cout << (call.args.Has("all") ? "COMPUTED VALUES:\n" : "USER-SUPPLIED VALUES:\n")
              << (config.is_null() ? "null\n" : vorlane::yaml::Emit(config));
  return 0;
}

bool atLeast(const std::string& version, int major, int minor) {
  // Compares numbers, not text: "3.9.0" gives 9, which is below 13, though "9" sorts after "1" as
  // a string. Parts that do not parse stay 0 and so count as an old version.
  int a = 0, b = 0;
  std::sscanf(version.c_str(), "%d.%d", &a, &b);
  return a > major || (a == major && b >= minor);
}

int getMetadata(Call& call) {
  // The version gate comes before the argument count, so an older version reports an unknown
  // command however it is called.
  if (!atLeast(call.version, 3, 13)) return fail("unknown command \"metadata\" for \"helm get\"");
  if (call.args.words.size() != 3) return fail("\"helm get metadata\" requires 1 argument");
  json* r = findLive(call, call.args.words[2]);
  if (!r) return fail("release: not found");
  const json& meta = (*r)["chart"]["metadata"];
  json out = {{"name", (*r)["name"]},
              {"chart", meta.value("name", "")},
              {"version", meta.value("version", "")},
              {"appVersion", meta.value("appVersion", "")},
              {"namespace", (*r)["namespace"]},
              {"revision", (*r)["version"]},
              {"status", (*r)["info"]["status"]},
              {"deployedAt", (*r)["info"]["last_deployed"]}};
  if (wantsJson(call))
    std::cout << JsonLine(out);
  else
    std::cout << "NAME: " << out["name"].get<std::string>()
              << "\nCHART: " << out["chart"].get<std::string>() << "\n";
  return 0;
}

int list(Call& call) {
  bool all = call.args.Has("all-namespaces");
  bool deployed = call.args.Has("deployed"), failedOnly = call.args.Has("failed");
  std::vector<const json*> picked;
  for (const auto& r : call.store->State()["releases"]) {
    if (!all && r.value("namespace", "") != call.ns) continue;
    const json* latest = call.store->Latest(r["name"], r["namespace"]);
    // Compares addresses: Latest returns a pointer into this same array, so only the newest
    // revision of each release passes. Iterating over a copy would make every entry fail this
    // test.
    if (latest != &r) continue;
    std::string st = r["info"]["status"];
    // Without a filter both deployed and failed releases are listed; with both flags the result is
    // their union. Since older revisions were dropped above, a release is judged by its newest
    // status alone.
    bool want = (!deployed && !failedOnly)
                    ? (st == "deployed" || st == "failed")
                    : ((deployed && st == "deployed") || (failedOnly && st == "failed"));
    if (want) picked.push_back(&r);
  }
  // The stable sort keeps releases of the same name in different namespaces in their stored order.
  std::stable_sort(picked.begin(), picked.end(), [](const json* a, const json* b) {
    return (*a)["name"].get<std::string>() < (*b)["name"].get<std::string>();
  });
  json out = json::array();
  for (const json* r : picked) {
    const json& meta = (*r)["chart"]["metadata"];
    // The revision is text here ("3"), whereas get metadata gives it as a number. The rows also
    // feed the table below, so both formats show the same fields.
    out.push_back({{"name", (*r)["name"]},
                   {"namespace", (*r)["namespace"]},
                   {"revision", std::to_string((*r)["version"].get<int>())},
                   {"updated", GoTimeText(r->value("deployedNanos", int64_t{0}))},
                   {"status", (*r)["info"]["status"]},
                   {"chart", meta.value("name", "") + "-" + meta.value("version", "")},
                   {"app_version", meta.value("appVersion", "")}});
  }
  if (wantsJson(call)) {
    std::cout << JsonLine(out);
    return 0;
  }
  std::cout << "NAME\tNAMESPACE\tREVISION\tUPDATED\tSTATUS\tCHART\tAPP VERSION\n";
  for (const auto& r : out)
    std::cout << r["name"].get<std::string>() << "\t" << r["namespace"].get<std::string>() << "\t"
              << r["revision"].get<std::string>() << "\t" << r["updated"].get<std::string>() << "\t"
              << r["status"].get<std::string>() << "\t" << r["chart"].get<std::string>() << "\t"
              << r["app_version"].get<std::string>() << "\n";
  return 0;
}

int showValues(Call& call) {
  if (call.args.words.size() != 3) return fail("\"helm show values\" requires 1 argument");
  Chart chart;
  std::string error;
  if (!LoadChart(call.args.words[2], &chart, &error)) return fail(error);
  // Prints the text as read, not the parsed values, so comments and key order survive.
  std::cout << chart.valuesRaw << "\n";
  return 0;
}

}  // namespace

std::vector<std::string> ValuesPaths(const Args& args) {
  std::vector<std::string> out;
  for (const auto& list : args.All("values")) {
    // "-f a.yaml,b.yaml -f c.yaml" gives a.yaml, b.yaml, c.yaml. A doubled comma yields an empty
    // path, which then fails to open; a trailing comma yields nothing.
    std::stringstream items(list);
    for (std::string path; std::getline(items, path, ',');) out.push_back(path);
  }
  return out;
}

int RunCommand(Call& call) {
  const auto& w = call.args.words;
  if (w.empty()) return fail("the stand-in needs a command");
  const std::string& cmd = w[0];
  if (cmd == "version") {
    // For version 3.16.0, --short prints "v3.16.0+standin".
    std::cout << (call.args.Has("short") ? "v" + call.version + "+standin"
                                         : "version.BuildInfo{Version:\"v" + call.version + "\"}")
              << "\n";
    return 0;
  }
  if (cmd == "install") return install(call, false);
  if (cmd == "upgrade") return install(call, true);
  if (cmd == "uninstall" || cmd == "delete") return uninstall(call);
  if (cmd == "status") return status(call);
  if (cmd == "list" || cmd == "ls") return list(call);
  if (cmd == "get" && w.size() >= 2 && w[1] == "values") return getValues(call);
  if (cmd == "get" && w.size() >= 2 && w[1] == "metadata") return getMetadata(call);
  if (cmd == "show" && w.size() >= 2 && w[1] == "values") return showValues(call);
  // Must follow the supported get and show forms, since it takes whatever is left of both,
  // including a bare "get" with no second word.
  if (cmd == "get" || cmd == "show")
    return fail("unknown command \"" + (w.size() >= 2 ? w[1] : "") + "\" for \"helm " + cmd + "\"");
  return fail("unknown command \"" + cmd + "\" for \"helm\"");
}

}  // namespace helmstandin
