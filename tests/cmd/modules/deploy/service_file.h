// A service file as `deploy --prepare` writes it, cut down to what `deploy` reads.
#pragma once

#include <string>

namespace vorlane::testing {

inline std::string serviceObject(const std::string& id, const std::string& taskID,
                                 const std::string& image) {
  return "api: /v1/runner/{project}/services/{id}/{version}\n"
         "meta:\n  id: " +
         id +
         "\n  project: myproject\n  version: v1\n"
         "spec:\n  tasks:\n  - id: " +
         taskID + "\n    docker:\n      image: " + image +
         "\n      imagePullPolicy: pull-if-not-exists\ntype: service\n";
}

}  // namespace vorlane::testing
