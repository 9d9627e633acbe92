// The Let's Encrypt rows of get, generate and delete.
#include "cmd/modules/letsencrypt/letsencrypt.h"

#include "cmd/modules/areas.h"

namespace vorlane::modules::letsencrypt {

Kinds GetKinds() {
  return {
      .get = {{
          .name = "letsencrypt",
          .type = "letsencrypt",
          .args = ArgRule::None,
          .fetcher = GetLetsEncryptDomain,
      }},
      .generate = {{
          .use = "letsencrypt [path to config file]",
          .aliases = {"letsencrypts"},
          .example = "vorlane-cli generate letsencrypt config.yaml --project myproject "
                     "--log-level info",
          .generator = generateLetsEncryptDomain,
      }},
      .del = {{
          .name = "letsencrypt",
          .example = "vorlane-cli delete letsencrypt --project myproject",
          .args = DeleteArgs::None,
          .deleter = [](const std::string& project, const std::string&, const std::string&) {
            return deleteLetsencryptDomains(project);
          },
      }},
  };
}

}  // namespace vorlane::modules::letsencrypt
