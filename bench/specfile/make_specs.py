#!/usr/bin/env python3
"""Writes a spec file of about MB megabytes (default 50): database-rule-like and
project-like objects in the stream writer's form (keys sorted, "---" after each)."""
import sys

mb = float(sys.argv[1]) if len(sys.argv) > 1 else 50
limit = int(mb * 1024 * 1024)
out = sys.stdout
size = 0
i = 0
while size < limit:
    if i % 2:
        doc = (
            "api: /v1/config/projects/{project}/database/{dbAlias}/collections/{col}/rules\n"
            "meta:\n"
            f"  col: col{i}\n"
            "  dbAlias: db\n"
            "  project: p1\n"
            "spec:\n"
            "  isRealtimeEnabled: false\n"
            "  rules:\n"
            "    create:\n"
            "      rule: allow\n"
            "    read:\n"
            "      clause:\n"
            f"      - {{f1: args.auth.id, f2: 'args.find.owner{i}', type: string}}\n"
            "      rule: and\n"
            "type: db-rule\n"
        )
    else:
        doc = (
            "api: /v1/config/projects/{project}\n"
            "meta:\n"
            f"  project: project-{i}\n"
            "spec:\n"
            "  aesKey: mySecretAESKey1234567890abcdefgh\n"
            "  contextTimeGraphQL: 10\n"
            f"  id: project-{i}\n"
            f"  name: \"Project number {i}\"\n"
            "  secrets:\n"
            "  - isPrimary: true\n"
            "    secret: 2C3hsyKQ9TLMdyvIZn5bWqTqW8V\n"
            f"  ratio: {i / 7:.6f}\n"
            "type: project\n"
        )
    doc += "---\n"
    out.write(doc)
    size += len(doc)
    i += 1
