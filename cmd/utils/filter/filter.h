// The resource chooser of the delete commands, and the prefix choice it shares with the
// accounts commands.
#pragma once

#include <string>
#include <vector>

#include "lib/core/result.h"

namespace vorlane::filter {

// How one id is chosen from a list by a prefix (matched case-insensitively).
struct PrefixChoice {
  std::string question;  // the select question
  std::string noMatch;   // the warning when the prefix matches nothing
  bool askSingleMatch = true;
  // A prefix that matches nothing never picks an id by itself (a retried delete must not
  // remove another object): without a terminal that fails with noMatch as the error, on a
  // terminal every id is offered, also when there is only one.
  bool strictNoMatch = false;
};

// The only id without a question when the prefix is empty (or matches nothing, unless strict),
// else the matches of the prefix if any, else every id, asked with the first as the default.
Result<std::string> ChooseByPrefix(const PrefixChoice& how, const std::string& prefix,
                                   const std::vector<std::string>& ids);

// Picks the id to delete, asked as "Choose the resource ID: " even when one id matches.
Result<std::string> DeleteOptions(const std::string& prefix, const std::vector<std::string>& ids);

}  // namespace vorlane::filter
