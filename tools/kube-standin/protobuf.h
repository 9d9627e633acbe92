// The Kubernetes protobuf request bodies that helm sends (Secret, ConfigMap,
// Namespace metadata, DeleteOptions), decoded into their JSON form. Nothing
// else is read: the stand-in answers in JSON, which every client accepts.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorlane::kubestandin {

inline constexpr const char* kProtobufType = "application/vnd.kubernetes.protobuf";

// The object of a `k8s\0`-framed body, with apiVersion and kind; nullopt
// when the frame is malformed or holds a kind not decoded here.
std::optional<nlohmann::json> DecodeProtobuf(const std::string& body);

}  // namespace vorlane::kubestandin
