// Project p1 with every resource kind, loaded through the server's own
// apply paths.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/standin.h"

namespace vorlane::testing {

// Configures project p1 through the server's own apply paths: several of every kind
// held many times per project, the single ones once, and a service role, which the
// export leaves out.
inline void loadProject(StandinServer& server, int n) {
  // Assertions here are fatal only for this function, which must return void for them to compile.
  // A caller carries on after a failure unless it checks for one itself.
  std::string token = server.login();
  ASSERT_FALSE(token.empty());
  using nlohmann::json;
  // Accepts 200 and 202, as some resources are only acknowledged at first. A failed assertion
  // leaves the lambda, not loadProject, so later posts still run and report their own errors.
  auto post = [&](const std::string& path, const json& body) {
    auto reply = server.request("POST", path, body.dump(), token);
    ASSERT_TRUE(reply.status == 200 || reply.status == 202) << path << ": " << reply.body;
  };
  const std::string p = "/v1/config/projects/p1";
  post(p, {{"id", "p1"}, {"name", "One"}, {"dockerRegistry", "reg"}, {"contextTimeGraphQL", 10}});
  // Refers to db0, the database that the first pass of the loop below creates, so n should be at
  // least 1.
  post(p + "/eventing/config/eventing-config", {{"enabled", true}, {"dbAlias", "db0"}});
  post(p + "/file-storage/config/filestore-config", {{"enabled", true}, {"storeType", "local"}});
  // The additional brace pair makes "headers" a list holding one object. With one pair fewer, the
  // JSON library would read the key and value pairs as a plain object.
  post(p + "/routing/ingress/global",
       {{"headers", {{{"key", "x"}, {"value", "1"}, {"op", "set"}}}}});
  post(p + "/letsencrypt/config/letsencrypt", {{"domains", {"a.example", "b.example"}}});
  // For i = 1 the names are db1, col1 and id1. Each database gets exactly one collection, so the
  // number of rules and of schemas equals n; tests count on that.
  for (int i = 0; i < n; ++i) {
    std::string s = std::to_string(i);
    std::string db = "db" + s, col = "col" + s, id = "id" + s;
    // The last path part is "db0-config" while the alias is "db0". Listings identify the
    // configuration by the alias, as the name output test expects.
    post(p + "/database/" + db + "/config/" + db + "-config",
         {{"type", "postgres"}, {"conn", "secrets.c" + s}, {"enabled", true}, {"dbAlias", db}});
    post(p + "/database/" + db + "/collections/" + col + "/rules",
         {{"isRealtimeEnabled", false}, {"rules", {{"read", {{"rule", "allow"}}}}}});
    post(p + "/database/" + db + "/collections/" + col + "/schema/mutate",
         {{"schema", "type " + col + " { id: ID! }"}});
    post(p + "/database/" + db + "/prepared-queries/" + id,
         {{"sql", "select " + s}, {"args", {"args.a"}}, {"rule", {{"rule", "allow"}}}});
    post(p + "/file-storage/rules/" + id, {{"prefix", "/f" + s}, {"rule", {{"read", "allow"}}}});
    post(p + "/eventing/triggers/" + id, {{"type", "DB_INSERT"}, {"url", "http://h/" + s}});
    post(p + "/eventing/rules/" + id, {{"rule", "allow"}});
    post(p + "/eventing/schema/" + id, {{"schema", "type e" + s + " { a: Integer }"}});
    post(p + "/remote-service/service/" + id,
         {{"url", "http://r" + s}, {"endpoints", {{"e", {{"method", "POST"}, {"path", "/e"}}}}}});
    post(p + "/routing/ingress/" + id,
         {{"source", {{"hosts", {"h" + s}}, {"url", "/" + s}, {"type", "prefix"}}},
          {"targets", {{{"host", "t" + s}, {"port", 80}, {"weight", 100}}}}});
    post(p + "/user-management/provider/" + id, {{"enabled", true}, {"secret", "s" + s}});
    post("/v1/runner/p1/secrets/" + id, {{"type", "env"}, {"data", {{"K", s}}}});
    // Two versions per service, so n = 3 gives six service objects in an export. Only v1 has
    // labels, which covers objects with and without that member.
    post("/v1/runner/p1/services/svc" + s + "/v1",
         {{"tasks", json::array()}, {"labels", {{"n", s}}}});
    post("/v1/runner/p1/services/svc" + s + "/v2", {{"tasks", json::array()}});
    // One id holds two routes, on ports 80 and 81, so a test can tell whether a set is kept whole.
    post("/v1/runner/p1/service-routes/" + id,
         {{"routes", {{{"source", {{"port", 80}}}}, {{"source", {{"port", 81}}}}}}});
    post("/v1/runner/p1/service-roles/svc" + s + "/" + id,
         {{"type", "Project"}, {"rules", json::array()}});
  }
}

}  // namespace vorlane::testing
