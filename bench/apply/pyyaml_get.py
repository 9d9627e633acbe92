#!/usr/bin/env python3
"""What `get projects` does, in Python: sign in, GET the project list, build the
spec objects and write them with PyYAML's C dumper."""
import json
import sys
import urllib.request
import yaml

url, user, key = sys.argv[1:4]
req = urllib.request.Request(url + "/v1/config/login?cli=true",
                             data=json.dumps({"key": key, "user": user}).encode(),
                             headers={"Content-Type": "application/json"})
token = json.load(urllib.request.urlopen(req))["token"]
req = urllib.request.Request(url + "/v1/config/projects/*", headers={"Authorization": "Bearer " + token})
items = json.load(urllib.request.urlopen(req)).get("result") or []
objects = [{"api": "/v1/config/projects/{project}", "meta": {"project": item["id"]}, "spec": item,
            "type": "project"} for item in items]
out = sys.stdout
for o in objects:
    out.write(yaml.dump(o, Dumper=yaml.CSafeDumper, default_flow_style=False, sort_keys=True))
    out.write("---\n")
