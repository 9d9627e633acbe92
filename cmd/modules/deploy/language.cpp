/*
 * Guesses the project's language from file names in the working directory and holds a Dockerfile
 * text for each language it can name. The strings getLanguage returns are the ones
 * DockerfileTemplate compares against, so a language added to one must be added to the other.
 */
#include "cmd/modules/deploy/deploy.h"
#include "cmd/utils/paths.h"

namespace vorlane::modules::deploy {

namespace {

// Every template begins with an empty line; only golang's ends with a line end.
constexpr std::string_view kGolang = R"(
FROM golang:1.13.5-alpine3.10
WORKDIR /build
COPY . .
#RUN apk --no-cache add build-base
RUN GOOS=linux CGO_ENABLED=0 go build -a -ldflags '-s -w -extldflags "-static"' -o app .

FROM alpine:3.10
WORKDIR /app
COPY --from=0 /build/app .
CMD ["./app"]
)";

constexpr std::string_view kPython = R"(
FROM python:3.6

# Create app directory
WORKDIR /app

# Install app dependencies
COPY requirements.txt .
RUN pip install -r requirements.txt

# Bundle app source
COPY . .

CMD [ "python", "app.py" ])";

constexpr std::string_view kJavascript = R"(
FROM node:10-alpine

# Create app directory
WORKDIR /app

COPY package*.json ./

RUN npm install --only=prod

# Bundle app source
COPY . .

CMD [ "node", "index.js" ])";

}  // namespace

std::string_view DockerfileTemplate(std::string_view language) {
  if (language == "golang") return kGolang;
  if (language == "python") return kPython;
  if (language == "javascript") return kJavascript;
  return {};
}

Result<std::string> getLanguage() {
  auto names = utils::ListFileNames(".");
  if (!names) return Fail(names.error());
  // The first name to fit wins, not the first rule: main.go with package.json gives "golang", but
  // package.json with server.go gives "javascript".
  for (const auto& name : *names) {
    if (name == "requirements.txt") return std::string("python");
    if (name == "package.json") return std::string("javascript");
    if (name.ends_with(".go")) return std::string("golang");
  }
  return Fail("could not detect programing language");
}

}  // namespace vorlane::modules::deploy
