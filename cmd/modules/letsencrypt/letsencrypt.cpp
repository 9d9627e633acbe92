// The Let's Encrypt kind's row.
#include "cmd/modules/letsencrypt/letsencrypt.h"

namespace vorlane::modules::letsencrypt {

// The server's own id is not the one apply posts to. The configuration
// cannot be deleted, only overwritten: the transport's empty body empties it.
const Kind& DomainKind() {
  // The reply's own id is removed, and finish puts the fixed one into the meta, so it fills {id}
  // of the api path. The resetId is the same word, so that delete posts to the path a fetched
  // object names; for project "shop" that ends in "/shop/letsencrypt/config/letsencrypt". Change
  // both together.
  static const Kind kind{
      .fetch = {.kind = "Let's Encrypt configurations",
                .listPath = "/v1/config/projects/{project}/letsencrypt/config",
                .api = "/v1/config/projects/{project}/letsencrypt/config/{id}",
                .removeKeys = {"id"},
                .finish = [](SpecObject& o) { o.Meta["id"] = "letsencrypt"; }},
      .get = {.name = "letsencrypt", .type = "letsencrypt", .args = ArgRule::None},
      .generate = {.use = "letsencrypt [path to config file]",
                   .aliases = {"letsencrypts"},
                   .example = "vorlane-cli generate letsencrypt config.yaml --project myproject "
                              "--log-level info",
                   .type = "letsencrypt",
                   .generator = generateLetsEncryptDomain},
      .del = {.name = "letsencrypt",
              .example = "vorlane-cli delete letsencrypt --project myproject",
              .args = DeleteArgs::None},
      .deleteBy = {.mode = Kind::DeleteMode::Reset, .resetId = "letsencrypt"},
      .exportAs = {"letsencrypt", "letsencrypt"},
  };
  return kind;
}

// The row is a static, so the pointer stays valid after the list is gone.
KindList Kinds() { return {&DomainKind()}; }

Result<Objects> GetLetsEncryptDomain(const std::string& project, const std::string& type,
                                     const Filter& params) {
  // No step is needed here for the fixed id, as the row's finish hook sets it.
  return FetchKind(DomainKind(), project, type, params);
}

Status deleteLetsencryptDomains(const std::string& project) {
  // The row has no deleter of its own, so this takes the Reset branch, which ignores the two empty
  // strings.
  return DeleteKind(DomainKind(), project, "", "");
}

}  // namespace vorlane::modules::letsencrypt
