#!/usr/bin/env python3
# A .gltf with every buffer it names beside itself written into it as a data URI.
import base64, json, os, sys
src, out = sys.argv[1], sys.argv[2]
doc = json.load(open(src))
for b in doc.get("buffers", []):
    uri = b.get("uri", "")
    if uri and not uri.startswith("data:"):
        data = open(os.path.join(os.path.dirname(src), uri), "rb").read()
        b["uri"] = "data:application/octet-stream;base64," + base64.b64encode(data).decode()
json.dump(doc, open(out, "w"))
