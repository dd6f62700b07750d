#!/usr/bin/env python3
"""Writes the shipped field scene: "Campo de Girasoles.vyoscene" and its ".field" folder (the
layout file and one binary instance file per layer) under Content/NonAssets/SeedScenes.

The plants are placed with a fixed seed, so running this again gives the same bytes.
Instance file: "VYOS", 4 unused bytes, int32 count, int32 floats per record (9), then per plant
x, y, z (cm), pitch, yaw, roll (deg), scale, variant index, thinning weight (all float32, LE).
"""
import json
import math
import os
import random
import struct
import sys

NAME = "Campo de Girasoles"
HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "..", "NonAssets", "SeedScenes")


def disc(rng, inner_m, outer_m):
    """A point (cm) uniformly spread over the ring between two radii in metres."""
    r = math.sqrt(rng.uniform(inner_m ** 2, outer_m ** 2)) * 100.0
    a = rng.uniform(0.0, 2.0 * math.pi)
    return r * math.cos(a), r * math.sin(a)


def layer_records(rng, count, inner_m, outer_m, variants, scale=(0.85, 1.15), tilt=0.0):
    records = []
    for _ in range(count):
        x, y = disc(rng, inner_m, outer_m)
        records.append((x, y, 0.0, rng.uniform(-tilt, tilt), rng.uniform(0.0, 360.0), 0.0,
                        rng.uniform(*scale), float(rng.randrange(variants)), rng.random()))
    return records


def write_instances(path, records):
    with open(path, "wb") as out:
        out.write(b"VYOS" + b"\0\0\0\0" + struct.pack("<ii", len(records), 9))
        for record in records:
            out.write(struct.pack("<9f", *record))


def control(cid, ctype, default, **extra):
    entry = {"id": cid, "type": ctype, "default": default}
    entry.update(extra)
    return entry


def main():
    rng = random.Random(20240611)
    field_dir = os.path.join(SEEDS, NAME + ".field")
    os.makedirs(field_dir, exist_ok=True)

    layers = [
        # name, file, count, inner m, outer m, variants, extra keys
        ("Sunflowers", "sunflowers.bin", 3000, 4, 160, ["Sunflower_A", "Sunflower_B"], {}),
        ("SunflowersFar", "sunflowers_far.bin", 1500, 160, 450, ["Sunflower_Far"], {}),
        ("Grass", "grass.bin", 4000, 2, 150, ["Grass_A", "Grass_B"], {"cull_distance_cm": 9000}),
        ("Weeds", "weeds.bin", 600, 2, 80, ["Weeds_A"], {"cull_distance_cm": 6000}),
        ("Wildflowers", "wildflowers.bin", 800, 3, 120, ["Wildflower_A"], {"cull_distance_cm": 7000}),
        ("Leaves", "leaves.bin", 300, 1.5, 9, ["Leaves_A"], {}),
    ]
    layout_layers = []
    for name, file_name, count, inner, outer, variants, extra in layers:
        tilt = 6.0 if name.startswith("Sunflowers") else 0.0
        write_instances(os.path.join(field_dir, file_name),
                        layer_records(rng, count, inner, outer, len(variants), tilt=tilt))
        entry = {"name": name, "file": file_name, "variants": variants}
        entry.update(extra)
        layout_layers.append(entry)

    layout = {
        "layers": layout_layers,
        "objects": [
            {"name": "Tree_Oak", "location_cm": [0, 0, 0], "rotation_deg_pyr": [0, 35, 0], "scale": [1, 1, 1]},
            {"name": "Mountains_Ring", "location_cm": [0, 0, -200]},
        ],
        "env": {"tree_base_cm": [0, 0, 0]},
    }
    with open(os.path.join(field_dir, "sunflower_field_layout.json"), "w", encoding="utf-8") as out:
        json.dump(layout, out, indent="\t")
        out.write("\n")

    scene = {
        "format": "vyoscene",
        "version": 1,
        "name": NAME,
        "author": "Orvane Pack",
        "createdWith": "V-YÖ Rudodidu",
        "camera": {"distance": 0.6, "pitch": -8, "fov": 60, "target": [0, 0, 250]},
        "params": {"RotSpeed": 0, "SmokeAmount": 0},
        "controls": [
            control("Field Detail", "choice", "Medium", options=["Low", "Medium", "High"]),
            control("Camera-P", "range", 0, min=0, max=2),
            control("TimeOfDay", "range", 0.7417, min=0, max=1),
            control("Day Cycle", "range", 0, min=0, max=1),
            control("SkyActive", "bool", True),
            control("Tree", "bool", True),
            control("MoonRise", "bool", False),
            control("MoonSize", "range", 0.5, min=0, max=1),
            control("Fog", "range", 0.3, min=0, max=1),
            control("Clouds", "range", 0.5, min=0, max=1),
            control("Wind", "range", 0.35, min=0, max=1),
            control("Speed", "range", 0.35, min=0, max=1),
            control("Flower Mode", "choice", "Off",
                    options=["Off", "All On", "Chase", "Inward", "Spiral", "Side", "Sine Wave", "Random", "Single"]),
            control("Flower FX", "choice", "Glow", options=["Glow", "Bloom", "Nod", "Color"]),
            control("Color B", "color", "#ff1a66"),
            control("Follow Sun", "bool", False),
            control("Wireframe", "range", 0, min=0, max=1),
            control("Wire Auto", "bool", False),
            control("Wire Mode", "choice", "Sweep", options=["Sweep", "Rise", "Random"]),
            control("Wire Color", "color", "#00e5ff"),
        ],
        "elements": [],
        "field": {"dir": NAME + ".field"},
        "env": {
            "sunAz": -48,
            "sunLux": 6,
            "skyLight": 1,
            "exposure": 0,
            "treeCenter": [0, 0, 0],
            "cameras": [
                {"yaw": 20, "pitch": -8, "dist": 1800, "fov": 60, "target": [0, 0, 250]},
                {"yaw": 140, "pitch": -22, "dist": 3200, "fov": 70, "target": [0, 0, 150]},
                {"yaw": -60, "pitch": -3, "dist": 900, "fov": 50, "target": [900, -300, 160]},
            ],
        },
    }
    with open(os.path.join(SEEDS, NAME + ".vyoscene"), "w", encoding="utf-8") as out:
        json.dump(scene, out, indent="\t", ensure_ascii=False)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
