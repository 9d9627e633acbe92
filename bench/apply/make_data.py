#!/usr/bin/env python3
"""state COUNT: a stand-in state holding COUNT projects (for PUT /__standin/state).
specs COUNT: a spec file of COUNT project objects.
curl COUNT URL TOKEN: a curl config sending the same COUNT POSTs as apply of that file."""
import json
import sys


def project(i):
    return {"id": f"project-{i}", "name": f"Project {i}", "aesKey": "bXlTZWNyZXRBRVNLZXkxMjM0NTY3ODkwYWJjZA==",
            "contextTimeGraphQL": 10,
            "secrets": [{"isPrimary": True, "secret": "2C3hsyKQ9TLMdyvIZn5bWqTqW8V"}]}


mode, count = sys.argv[1], int(sys.argv[2])
if mode == "state":
    items = {f"project-{i}": {"segments": {"project": f"project-{i}"}, "value": project(i)}
             for i in range(count)}
    json.dump({"resources": {"project": items}}, sys.stdout)
elif mode == "specs":
    for i in range(count):
        p = project(i)
        sys.stdout.write(
            "api: /v1/config/projects/{project}\nmeta:\n  project: %s\nspec:\n  aesKey: %s\n"
            "  contextTimeGraphQL: 10\n  id: %s\n  name: %s\n  secrets:\n  - isPrimary: true\n"
            "    secret: %s\ntype: project\n---\n"
            % (p["id"], p["aesKey"], p["id"], p["name"], p["secrets"][0]["secret"]))
else:
    url, token = sys.argv[3], sys.argv[4]
    for i in range(count):
        body = json.dumps(project(i), sort_keys=True, separators=(",", ":"))
        sys.stdout.write('url = "%s/v1/config/projects/project-%d"\n' % (url, i))
        sys.stdout.write('header = "Authorization: Bearer %s"\n' % token)
        sys.stdout.write('header = "Content-Type: application/json"\n')
        sys.stdout.write("data = %s\n" % json.dumps(body))
        sys.stdout.write('output = "/dev/null"\n')
        if i + 1 < count:
            sys.stdout.write("next\n")
