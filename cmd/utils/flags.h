// A command's flags as rows: each row declares a flag, binds it to its
// registry key and environment variable, and names the options field the
// resolved value fills, so a flag is spelled once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/cli/command.h"
#include "lib/cli/registry.h"

namespace vorlane::utils {

// What a flag is called and says, and where its value is kept.
struct FlagSpec {
  std::string_view name;
  char shorthand = 0;
  std::string_view def;  // text form, as the help shows it
  std::string_view help;
  std::string_view key;  // registry key ("" = the flag's name)
  std::string_view env;  // environment variable ("" = none)
};

// The options field a flag fills: the flag's type follows from the field's,
// and the run's options are filled through it. Made by Bind<&Options::field>.
template <class Options>
struct Field {
  cli::FlagType type;
  void (*fill)(Options& options, const std::string& key);
};

namespace detail {

template <class Member>
struct MemberOf;
template <class Options, class T>
struct MemberOf<T Options::*> {
  using Owner = Options;
  using Type = T;
};

template <class T>
constexpr cli::FlagType flagTypeOf() {
  if constexpr (std::is_same_v<T, bool>)
    return cli::FlagType::Bool;
  else if constexpr (std::is_same_v<T, long long>)
    return cli::FlagType::Int;
  else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>)
    return cli::FlagType::Duration;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>)
    return cli::FlagType::StringList;
  else
    return cli::FlagType::String;
}

template <class T>
T resolved(const std::string& key) {
  const auto& reg = cli::Registry::Get();
  if constexpr (std::is_same_v<T, bool>)
    return reg.GetBool(key);
  else if constexpr (std::is_same_v<T, long long>)
    return reg.GetInt(key);
  else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>)
    return reg.GetDuration(key);
  else if constexpr (std::is_same_v<T, std::vector<std::string>>)
    return reg.GetStringList(key);
  else
    return reg.GetString(key);
}

}  // namespace detail

// The field `member` of an options struct (std::string, bool, long long,
// std::chrono::nanoseconds or std::vector<std::string>).
template <auto member>
constexpr Field<typename detail::MemberOf<decltype(member)>::Owner> Bind = {
    detail::flagTypeOf<typename detail::MemberOf<decltype(member)>::Type>(),
    [](typename detail::MemberOf<decltype(member)>::Owner& options, const std::string& key) {
      options.*member = detail::resolved<typename detail::MemberOf<decltype(member)>::Type>(key);
    }};

// One flag of a command whose run takes `Options`.
template <class Options>
struct FlagRow {
  Field<Options> field;
  FlagSpec flag;
};

// Declares one flag. Local flags are bound to their key, with their
// environment variable, when their command runs (several commands share a
// key, so the one that runs binds it).
void DeclareFlag(cli::Command& cmd, const FlagSpec& spec, cli::FlagType type);
// Persistent flags, bound now: a sub-command's own hooks must not decide
// whether an ancestor's flags resolve.
void DeclarePersistentFlag(cli::Command& cmd, const FlagSpec& spec, cli::FlagType type);

// Rows: any range of FlagRow, usually a constant array.
template <class Rows>
void DeclareFlags(cli::Command& cmd, const Rows& rows) {
  for (const auto& row : rows) DeclareFlag(cmd, row.flag, row.field.type);
}

template <class Rows>
void DeclarePersistentFlags(cli::Command& cmd, const Rows& rows) {
  for (const auto& row : rows) DeclarePersistentFlag(cmd, row.flag, row.field.type);
}

// The registry key a row's flag is bound to.
std::string KeyOf(const FlagSpec& spec);

// Fills each row's field with what its key resolves to (flag, else
// environment variable, else default).
template <class Options, class Rows>
void FillOptions(Options& options, const Rows& rows) {
  for (const auto& row : rows) row.field.fill(options, KeyOf(row.flag));
}

}  // namespace vorlane::utils
