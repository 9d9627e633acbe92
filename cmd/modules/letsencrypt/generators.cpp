/*
 * Asks for the domains, the e-mail address and the project, in that order, and builds a Let's
 * Encrypt object with the path and type of the kind's row. A failed prompt returns its error and
 * no object.
 */
#include "cmd/modules/letsencrypt/letsencrypt.h"
#include "cmd/utils/input/input.h"
#include "lib/core/strings.h"

namespace vorlane::modules::letsencrypt {

using input::AskString;
using input::Question;

namespace {

// One trailing comma is dropped ("a,b," is two domains); parts are kept as typed.
std::vector<std::string> splitDomains(std::string text) {
  // The empty test comes first because back() on an empty string is undefined. Just one comma
  // goes: "a,," becomes "a,".
  if (!text.empty() && text.back() == ',') text.pop_back();
  return SplitString(text, ',');
}

}  // namespace

Result<SpecObject> generateLetsEncryptDomain() {
  auto domains = AskString(Question::Input("Enter White Listed Domain by comma seperated value: "));
  if (!domains) return Fail(domains.error());
  auto email = AskString(Question::Input("Enter Email ID: "));
  if (!email) return Fail(email.error());
  auto project = AskString(Question::Input("Enter project: "));
  if (!project) return Fail(project.error());
  return MakeObject(DomainKind(), {{"id", "letsencrypt-config"}, {"project", *project}},
                    {{"domains", splitDomains(*domains)}, {"email", *email}});
}

}  // namespace vorlane::modules::letsencrypt
