#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets other than OSC (see make_osc_seeds.py) into
corpus/<target>/: real inputs of each format, small, some from the shipped content (the seed
scenes condensed, the field's instance files cut to a few records). JPEG seeds need ImageMagick's
convert; without it the JPEG files already there are kept."""
import json
import os
import random
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SEED_SCENES = os.path.join(ROOT, "Content", "NonAssets", "SeedScenes")
FIELD = os.path.join(SEED_SCENES, "Campo de Girasoles.field")
RNG = random.Random(16)


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


def clear(target, keep_suffix=None):
    folder = os.path.join(HERE, target)
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            if keep_suffix is None or not name.endswith(keep_suffix):
                os.remove(os.path.join(folder, name))


def condensed_json(path):
    with open(path, encoding="utf-8") as f:
        return json.dumps(json.load(f), ensure_ascii=False, separators=(",", ":"))


def shipped_scenes():
    for name in sorted(os.listdir(SEED_SCENES)):
        if name.endswith(".vyoscene"):
            yield name, condensed_json(os.path.join(SEED_SCENES, name))


# --- PNG: every colour type and bit depth, palettes with transparency, Adam7, ancillary chunks.

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def scanlines(width, height, bits):
    row = (width * bits + 7) // 8
    return b"".join(bytes([RNG.randrange(5)]) + bytes(RNG.randrange(256) for _ in range(row)) for _ in range(height))


def png(width, height, colour, depth, interlace=False, extra=()):
    bits = CHANNELS[colour] * depth
    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            w, h = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
            if w > 0 and h > 0:
                raw += scanlines(w, h, bits)
    else:
        raw = scanlines(width, height, bits)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, int(interlace)))
    for kind, body in extra:
        out += chunk(kind, body)
    if colour == 3:
        out += chunk(b"PLTE", bytes(RNG.randrange(256) for _ in range(3 * (1 << depth))))
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def image_seeds():
    clear("image", keep_suffix=".jpg")
    for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            write("image", "png_c%d_d%d.png" % (colour, depth), png(7, 5, colour, depth))
    write("image", "png_adam7_rgba.png", png(11, 9, 6, 8, interlace=True))
    write("image", "png_adam7_grey2.png", png(9, 3, 0, 2, interlace=True))
    write("image", "png_palette_trns.png", png(4, 4, 3, 8, extra=[(b"tRNS", bytes(range(0, 256, 16)))]))
    write("image", "png_rgb_trns16.png", png(3, 3, 2, 16, extra=[(b"tRNS", struct.pack(">HHH", 1, 2, 3))]))
    write("image", "png_grey_gamma_srgb.png", png(5, 2, 0, 8, extra=[(b"gAMA", struct.pack(">I", 45455)), (b"sRGB", b"\0")]))
    write("image", "png_one_pixel.png", png(1, 1, 6, 8))
    write("image", "png_wide_header.png", png(4096, 1, 0, 1))   # past the decoder's limits
    convert = shutil.which("convert")
    if not convert:
        print("convert not found: JPEG seeds kept as they are")
        return
    variants = {
        "jpeg_baseline_420.jpg": ["-sampling-factor", "2x2"],
        "jpeg_baseline_444.jpg": ["-sampling-factor", "1x1"],
        "jpeg_progressive.jpg": ["-interlace", "JPEG"],
        "jpeg_grey.jpg": ["-colorspace", "Gray"],
        "jpeg_cmyk.jpg": ["-colorspace", "CMYK"],
        "jpeg_odd_size_422.jpg": ["-resize", "13x7!", "-sampling-factor", "2x1"],
    }
    for name, options in variants.items():
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, name)
            subprocess.run([convert, "-size", "16x16", "gradient:red-blue", *options, "-quality", "70", "-strip", out],
                           check=True)
            with open(out, "rb") as f:
                write("image", name, f.read())


# --- Converted-object meshes: "QIVM", version, part count; per part material, vertex and index
# counts, then positions, normals, tangents (xyzw), UVs and indices.

def mesh_part(material, positions, indices):
    v = len(positions)
    body = struct.pack("<iII", material, v, len(indices))
    body += b"".join(struct.pack("<3f", *p) for p in positions)
    body += b"".join(struct.pack("<3f", 0, 0, 1) for _ in positions)
    body += b"".join(struct.pack("<4f", 1, 0, 0, -1 if k % 2 else 1) for k in range(v))
    body += b"".join(struct.pack("<2f", p[0], p[1]) for p in positions)
    return body + b"".join(struct.pack("<I", i) for i in indices)


def mesh(version, parts):
    return b"QIVM" + struct.pack("<II", version, len(parts)) + b"".join(parts)


def propmesh_seeds():
    clear("propmesh")
    quad = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    cube = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
    cube_faces = [0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3]
    write("propmesh", "quad_v2.bin", mesh(2, [mesh_part(0, quad, [0, 1, 2, 0, 2, 3])]))
    write("propmesh", "quad_v1.bin", mesh(1, [mesh_part(0, quad, [0, 1, 2, 0, 2, 3])]))
    write("propmesh", "cube_two_parts.bin",
          mesh(2, [mesh_part(0, cube, cube_faces[:18]), mesh_part(1, cube, cube_faces[18:])]))
    write("propmesh", "empty_part_then_quad.bin", mesh(2, [mesh_part(-1, [], []), mesh_part(3, quad, [0, 1, 2])]))
    write("propmesh", "bad_and_leftover_indices.bin", mesh(2, [mesh_part(0, quad, [0, 1, 9, 0, 2, 3, 1, 2])]))
    write("propmesh", "no_parts.bin", mesh(2, []))


# --- Field instance files: "VYOS" or "QIVS", four bytes, count, floats per record, records.

def field_seeds():
    clear("fieldinstances")
    for name in sorted(os.listdir(FIELD)):
        if name.endswith(".bin"):
            with open(os.path.join(FIELD, name), "rb") as f:
                header = f.read(16)
                count, stride = struct.unpack("<ii", header[8:16])
                records = min(count, 4)
                body = f.read(records * stride * 4)
            write("fieldinstances", name, header[:8] + struct.pack("<ii", records, stride) + body)
    record = struct.pack("<10f", 120.5, -40.25, 3.0, 0.0, 0.0, 90.0, 1.2, 0.66, 0.4, 7.0)
    write("fieldinstances", "qivs_stride10.bin", b"QIVS\0\0\0\0" + struct.pack("<ii", 2, 10) + record * 2)
    write("fieldinstances", "stride8_skipped.bin", b"VYOS\0\0\0\0" + struct.pack("<ii", 1, 8) + record[:32])
    write("fieldinstances", "count_zero.bin", b"VYOS\0\0\0\0" + struct.pack("<ii", 0, 9))


# --- Scene files, the Wire patch text, and Json documents.

def scene_seeds():
    clear("scenefile")
    for name, text in shipped_scenes():
        write("scenefile", name.replace(" ", "_"), text)
    write("scenefile", "minimal.vyoscene", '{"format":"vyoscene","elements":[{}]}')
    write("scenefile", "wire_patch.json", '{"patch":{"meta":{"displayName":"VYO a\\"b","x":[1,{"displayName":"q"}]}}}')
    write("scenefile", "field_layout.json", condensed_json(os.path.join(FIELD, "sunflower_field_layout.json")))


def json_seeds():
    clear("json")
    docs = {
        "scalars.json": '[null,true,false,0,-0,1.5e300,-2.25E-7,123456789012345678901234567890]',
        "strings.json": '["","a\\"b\\\\c\\/\\b\\f\\n\\r\\t","\\u00e9\\u20ac\\ud83d\\ude00","ñandú 🎛"]',
        "object_case.json": '{"Name":1,"name":2,"NAME":{"a":[],"b":{}}}',
        "nested.json": "[" * 60 + "{}" + "]" * 60,
        "pretty.json": '{\r\n\t"a": [\r\n\t\t1,\r\n\t\t2\r\n\t],\r\n\t"b":\r\n\t{\r\n\t\t"c": "d"\r\n\t}\r\n}',
        "settings.json": '{"SpoutIn":"LiveCamera","QivOscPort":7001,"MaxFps":60,"Bindings":[{"Key":"SpaceBar","Action":"next"}]}',
    }
    for name, text in docs.items():
        write("json", name, text)
    for name, text in shipped_scenes():
        if len(text) < 8000:
            write("json", name.replace(" ", "_"), text)


# --- Formulas, MIDI messages and port names, text for the core conversions.

def expression_seeds():
    clear("expression")
    formulas = [
        "math.sin(absTime.seconds * 0.5) * bass",
        "0.5 + 0.5 * cos(t * tau) if beat > 0.5 else mid ** 2",
        "clamp(lerp(low, highs, smoothstep(0, 1, fract(seconds))), 0, 1)",
        "max(bass, mid, high, 0.1) // 0.25 % 3 - -frame",
        "not (kick and graves) or 1 < medios <= 2 != agudos",
        "np.remap(noise(t, 2, 3), -1, 1, 0, 100) + rand(frame) + hypot(3, 4) + copysign(1, -0.0)",
        "atan2(sin(t), cos(t)) + log(e, 10) + log10(100) + log2(8) + sqrt(abs(-4)) + exp(1)",
        "floor(1.5) + ceil(1.5) + trunc(-1.5) + int(2.9) + round(2.5) + fmod(7, 3) + sign(-2) + pow(2, 10)",
        "degrees(radians(180)) + step(0.5, mid) + tanh(sinh(cosh(asin(acos(atan(tan(0.1))))))) + float(true)",
        "me.time.seconds + me.time.frame + time.seconds + abstime.time + abstime.frame + time + pi + false",
        "tdu.min(numpy.max(1, 2), math.pi) + mix(0, 1, 0.5) + frac(-0.25) + fabs(-1)",
        "1e308 * 10 - 1e308 * 10 + 0x10 + 1_000 + .5 + 5.",
        "(((bass)))",
        "sin(",
        "1 +* 2",
        "bass ? 1 : 0",
        "    ",
        "x = 1",
    ]
    for index, text in enumerate(formulas):
        write("expression", "formula_%02d.txt" % index, text)


def midi_seeds():
    clear("midi")
    messages = {
        "note_on.bin": b"\x90\x3c\x64", "note_off.bin": b"\x80\x3c\x00", "note_on_velocity_0.bin": b"\x9f\x7f\x00",
        "control_change.bin": b"\xb3\x07\x7f", "program_change.bin": b"\xc0\x05", "pitch_bend.bin": b"\xe0\x00\x40",
        "poly_pressure.bin": b"\xa1\x40\x10", "channel_pressure.bin": b"\xd2\x33", "sysex.bin": b"\xf0\x7e\x7f\x06\x01\xf7",
        "clock.bin": b"\xf8", "data_byte_first.bin": b"\x3c\x64",
    }
    for name, data in messages.items():
        write("midi", name, data)
    ports = ["Midi Through:Midi Through Port-0 14:0", "nanoKONTROL2:nanoKONTROL2 nanoKONTROL2 _ CTR 24:1",
             "Plain name", "Too big 300:0", "Colon:in name", "Launch Control XL:Launch Control XL MIDI 1 20:0"]
    for index, name in enumerate(ports):
        write("midi", "port_%d.txt" % index, name)


def coretext_seeds():
    clear("coretext")
    texts = [
        "3.25", "-1e-7", " 42", "+0x1F", "1,5", "inf", "nan", "-0", "1e999", "007", "9223372036854775808",
        "ñandú – 🎛 ok", "\xc3\x28 broken".encode("latin-1"), "\ud83d".encode("utf-16-le", "surrogatepass"),
        "Señal 🎚".encode("utf-16-le"),
        'QIVSceneLoader QivOscPort=7001 -RenderOffscreen QivNoBloom VyoDataRoot="/tmp/a b" QivSpoutIn=(Cam,1)',
        "-QivOscPort=\"9000\" QivNoBloomX qivnobloom",
    ]
    for index, text in enumerate(texts):
        write("coretext", "text_%02d.txt" % index, text)


def mixerlayer_seeds():
    clear("mixerlayer")
    def clip(ident, connected, effects=None):
        c = {"id": ident, "name": {"value": "Clip %d" % ident}, "connected": {"value": connected}}
        if effects is not None:
            c["video"] = {"effects": effects}
        return c
    scene = {"name": "VYOScene", "params": {"SceneID": {"id": 7, "value": 2.5}, "X": {"value": True},
                                             "Velocidad": {"id": 8, "value": 0.25, "min": 0, "max": 1}},
             "mixer": {"Opacity": {"id": "8", "value": 1}}}
    layers = {
        "connected_with_scene.json": {"id": 5, "clips": [clip(9007199254740993, "Connected", [scene])]},
        "second_clip_connected.json": {"id": 3, "clips": [clip(1, "Empty"), clip(2, "Connected", [scene])]},
        "none_connected.json": {"id": 4, "clips": [clip(1, "Disconnected"), clip(2, "Empty")]},
        "connected_no_effects.json": {"id": 6, "clips": [clip(12, "Connected")]},
        "previewing_other_effect.json": {"id": 2, "clips": [clip(8, "Connected", [{"name": "Blur", "params": {}}])]},
        "string_id.json": {"id": 1, "clips": [clip(0, "Connected", [scene])]},
        "empty.json": {},
    }
    for name, layer in layers.items():
        write("mixerlayer", name, json.dumps(layer, separators=(",", ":")))
    write("mixerlayer", "string_id.json", json.dumps(layers["string_id.json"]).replace('"id": 0', '"id": "0012"'))


if __name__ == "__main__":
    for make in (image_seeds, propmesh_seeds, field_seeds, scene_seeds, json_seeds, expression_seeds, midi_seeds,
                 coretext_seeds, mixerlayer_seeds):
        make()
    for target in sorted(os.listdir(HERE)):
        folder = os.path.join(HERE, target)
        if os.path.isdir(folder):
            files = os.listdir(folder)
            print("%-16s %3d seeds, %6d bytes" % (target, len(files),
                                                  sum(os.path.getsize(os.path.join(folder, f)) for f in files)))
