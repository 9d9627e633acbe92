#!/usr/bin/env python3
"""Prints a stand-in server state for project p1: COUNT resources spread evenly over
the kinds held many times per project (or all of them in the one KIND), plus the
project and its single configurations. For PUT /__standin/state."""
import json
import sys

# kind: (identifying segments besides project, value of resource i)
MANY = {
    "secret": (["id"], lambda i: {"type": "env", "data": {"KEY": f"value-{i}"}}),
    "db-config": (["dbAlias"], lambda i: {"type": "postgres", "conn": f"secrets.db{i}",
                                          "enabled": True, "name": f"db{i}"}),
    "db-rule": (["dbAlias", "col"], lambda i: {"isRealtimeEnabled": False,
                                               "rules": {"read": {"rule": "allow"},
                                                         "create": {"rule": "deny"}}}),
    "db-schema": (["dbAlias", "col"], lambda i: {"schema": f"type col{i} {{ id: ID! name: String }}"}),
    "db-prepared-query": (["dbAlias", "id"], lambda i: {"sql": f"select * from t{i}",
                                                        "args": ["args.a"],
                                                        "rule": {"rule": "allow"}}),
    "filestore-rule": (["id"], lambda i: {"prefix": f"/files/{i}",
                                          "rule": {"read": {"rule": "allow"}}}),
    "eventing-trigger": (["id"], lambda i: {"type": "DB_INSERT", "url": f"http://hook/{i}",
                                            "retries": 3}),
    "eventing-rule": (["id"], lambda i: {"rule": "allow", "eval": f"args.{i}"}),
    "eventing-schema": (["id"], lambda i: {"schema": f"type ev{i} {{ a: Integer b: String }}"}),
    "remote-service": (["id"], lambda i: {"url": f"http://remote{i}",
                                          "endpoints": {"e": {"method": "POST", "path": "/e"}}}),
    "service": (["serviceId", "version"], lambda i: {"labels": {"n": str(i)},
                                                     "tasks": [{"id": f"svc{i}", "runtime": "image"}]}),
    "service-route": (["id"], lambda i: {"routes": [{"source": {"port": 8080, "protocol": "http"},
                                                     "targets": [{"type": "version",
                                                                  "version": "v1",
                                                                  "weight": 100}]}]}),
    "ingress-route": (["id"], lambda i: {"source": {"hosts": [f"h{i}"], "url": f"/{i}",
                                                    "type": "prefix"},
                                         "targets": [{"host": f"t{i}", "port": 80, "weight": 100}]}),
    "auth-provider": (["id"], lambda i: {"enabled": True, "secret": f"s{i}"}),
}

SINGLE = {
    "project": ({}, {"id": "p1", "name": "Bench", "dockerRegistry": "reg"}),
    "eventing-config": ({"id": "eventing-config"}, {"enabled": True, "dbAlias": "db0"}),
    "filestore-config": ({"id": "filestore-config"}, {"enabled": True, "storeType": "local"}),
    "ingress-global": ({}, {"headers": [{"key": "x", "value": "1", "op": "set"}]}),
    "letsencrypt": ({"id": "letsencrypt"}, {"domains": ["a.example"]}),
}

# Collections are spread over a few databases, so the server's own collections,
# which every database reports and the client skips, stay few.
ALIASES = 8


def segment(name, i):
    if name == "dbAlias":
        return f"db{i % ALIASES}"
    if name == "col":
        return f"col{i}"
    if name == "serviceId":
        return f"svc{i}"
    if name == "version":
        return "v1"
    return f"id{i}"


def main():
    count = int(sys.argv[1])
    only = sys.argv[2] if len(sys.argv) > 2 else ""
    kinds = [only] if only else list(MANY)
    resources = {}
    for name, (extra, value) in SINGLE.items():
        resources[name] = {"p1": {"segments": {"project": "p1", **extra}, "value": value}}
    for k, kind in enumerate(kinds):
        keys, value = MANY[kind]
        n = count // len(kinds) + (1 if k < count % len(kinds) else 0)
        entries = resources.setdefault(kind, {})
        for i in range(n):
            # db configs are one per database; the aliases must not repeat.
            segs = {"project": "p1"}
            for key in keys:
                segs[key] = f"db{i}" if kind == "db-config" else segment(key, i)
            entries["/".join([segs["project"]] + [segs[key] for key in keys])] = {
                "segments": segs, "value": value(i)}
    json.dump({"resources": resources}, sys.stdout)


if __name__ == "__main__":
    main()
