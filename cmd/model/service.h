// The runner's records: a service with its tasks, and a service role.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vorlane::model {

// Plain strings on the wire; only the values the generators write are named.
using Protocol = std::string;         // "http"
using Runtime = std::string;          // "image"
using ImagePullPolicy = std::string;  // "pull-if-not-exists"
using AffinityOperator = std::string;

struct ScaleConfig {
  int32_t Replicas = 0;
  int32_t MinReplicas = 0;
  int32_t MaxReplicas = 0;
  int32_t Concurrency = 0;
  std::string Mode;
};

struct AutoScaleAuthRefMapping {
  std::string Parameter;
  std::string Key;
};

struct AutoScaleAuthRef {
  std::vector<AutoScaleAuthRefMapping> SecretMapping;
};

struct AutoScaleTrigger {
  std::string Name;
  std::string Type;
  std::map<std::string, std::string> MetaData;
  std::optional<AutoScaleAuthRef> AuthenticatedRef;  // written as null when absent
};

struct AutoScaleConfig {
  int32_t PollingInterval = 0;
  int32_t CoolDownInterval = 0;
  int32_t MinReplicas = 0;
  int32_t MaxReplicas = 0;
  std::vector<AutoScaleTrigger> Triggers;
};

struct Port {
  std::string Name;
  model::Protocol Protocol;
  int32_t PortNumber = 0;  // wire key "port"; a member may not share its class's name
};

struct GPUResource {
  std::string Type;
  int64_t Value = 0;
};

struct Resources {
  int64_t CPU = 0;
  int64_t Memory = 0;
  std::optional<GPUResource> GPU;
};

struct Docker {
  std::string Image;
  std::vector<std::string> Cmd;
  std::string Secret;  // name of the registry secret
  model::ImagePullPolicy ImagePullPolicy;
};

// One container of a service.
struct Task {
  std::string ID;
  std::string Name;
  std::vector<Port> Ports;
  model::Resources Resources;
  model::Docker Docker;
  std::map<std::string, std::string> Env;
  std::vector<std::string> Secrets;
  model::Runtime Runtime;
};

struct Affinity {
  std::string Attribute;
  std::string Value;
  float Weight = 0;
  AffinityOperator Operator;
};

struct Whitelist {
  std::string ProjectID;
  std::string Service;
};

struct Upstream {
  std::string ProjectID;
  std::string Service;
};

struct Service {
  std::string ID;
  std::string Name;
  std::string ProjectID;
  std::string Version;
  std::optional<ScaleConfig> Scale;
  std::optional<AutoScaleConfig> AutoScale;
  std::map<std::string, std::string> Labels;
  std::vector<Task> Tasks;
  std::vector<model::Affinity> Affinity;
  std::vector<model::Whitelist> Whitelist;
  std::vector<Upstream> Upstreams;
  std::string StatsInclusionPrefixes;  // comma-separated
};

struct Rule {
  std::vector<std::string> APIGroups;
  std::vector<std::string> Verbs;
  std::vector<std::string> Resources;
};

struct Role {
  std::string ID;
  std::string Project;
  std::string Service;
  std::string Type;
  std::vector<Rule> Rules;
};

// The records under their wire keys; empty values of the keys marked so are left out.
nlohmann::json ToJson(const Service& service);
nlohmann::json ToJson(const Role& role);

}  // namespace vorlane::model
