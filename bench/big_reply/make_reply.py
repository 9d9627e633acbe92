#!/usr/bin/env python3
"""Writes a list reply of about SIZE bytes of one kind's items: {"result": [item, ...]}.
Usage: make_reply.py KIND SIZE FILE   (KIND: projects, ingress-routes, db-rules)"""
import json
import sys

kind, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]


def project(i):
    return {"id": f"project-{i:07d}", "name": "a small project", "aesKey": "c2VjcmV0",
            "contextTimeGraphQL": 10, "secrets": [{"isPrimary": True, "secret": "s3cr3t"}]}


def route(i):
    return {"id": f"route-{i:07d}", "project": "bench",
            "source": {"hosts": ["example.com", "www.example.com"], "methods": ["GET", "POST"],
                       "url": f"/api/v1/items/{i}", "rewrite": "/items", "type": "prefix", "port": 0},
            "targets": [{"host": "backend.svc", "port": 8080, "scheme": "http", "weight": 100,
                         "type": "", "version": "v1"}],
            "rule": {"rule": "allow"},
            "modify": {"headers": [{"key": "X-Id", "value": str(i), "op": "set"}],
                       "outputFormat": "yaml", "requestTemplate": "", "responseTemplate": "",
                       "template": "go"}}


def db_rule(i):
    return {"dbAlias": "mydb", "col": f"col_{i:07d}", "isRealtimeEnabled": i % 2 == 0,
            "enableCacheInvalidation": False,
            "rules": {"create": {"rule": "allow"}, "read": {"rule": "authenticated"},
                      "update": {"rule": "match", "eval": "==", "f1": "args.auth.id",
                                 "f2": "args.find.owner", "type": "string"},
                      "delete": {"rule": "deny"}}}


make = {"projects": project, "ingress-routes": route, "db-rules": db_rule}[kind]
with open(path, "w") as out:
    out.write('{"result": [')
    written, i = 12, 0
    while written < size:
        text = ("," if i else "") + json.dumps(make(i), separators=(",", ":"))
        out.write(text)
        written += len(text)
        i += 1
    out.write("]}")
print(i)
