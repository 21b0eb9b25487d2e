"""Checks the ports the post-fit tap binding makes: each is named
"VELTRIM_CREATED_PORT_FOR_POSTFIT_TAP~" + the MD5 of its target's path +
"_bp" (digest computed here), one per partition boundary on the way (one for
a target one partition down, two for one two partitions down), and each
partition it leads out of declares it in its interface description."""
import hashlib
import json
import subprocess
import sys

TYPE = "bronek:instrumentation:endpoint_monitor_post_fit:1.0"


def port_name(target):
    return "VELTRIM_CREATED_PORT_FOR_POSTFIT_TAP~" + hashlib.md5(target.encode()).hexdigest() + "_bp"


def main():
    out = json.loads(subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout)
    shallow, deep = (port_name(t) for t in out["targets"])
    assert sorted(out["ports"]) == sorted(["u_a|" + shallow, "u_a|u_b|" + deep, "u_a|" + deep]), out["ports"]
    interfaces = out["interfaces"]
    assert sorted(interfaces) == ["u_a", "u_a|u_b"], interfaces
    # The inner partition declares one port, the outer one both.
    for partition, names in (("u_a|u_b", [deep]), ("u_a", [shallow, deep])):
        described = interfaces[partition]["interfaces"]
        assert len(described) == 1 and described[0]["type"] == TYPE, described
        ports = described[0]["ports"]
        assert [p["name"] for p in ports] == names, ports
        assert all(p["role"] == "endpoint_monitor_post_fit" and p["signal"] == p["name"] for p in ports), ports
        assert described[0]["parameters"] == [], described
    print("ok")


if __name__ == "__main__":
    main()
