#!/usr/bin/env python3
"""Reads every document of a spec file with PyYAML's C loader and prints the count."""
import sys
import yaml

with open(sys.argv[1], "rb") as f:
    docs = [d for d in yaml.load_all(f, Loader=yaml.CSafeLoader) if d is not None]
print(len(docs))
