"""Converts one 3D file into a QIVSceneLoader object cache folder.

Run by Blender in background mode:
    blender -b --factory-startup --python vyo_convert_object.py -- <input> <cache folder>
    blender -b --disable-autoexec <input.blend> --python vyo_convert_object.py -- <input.blend> <cache folder>

It writes into the cache folder the PNG textures, "mesh.qivmesh" and, last, "manifest.json"
({"ok": true, "materials": [...]} or {"ok": false, "error": "..."}); every file is written whole
(temporary file, then rename), so the program never reads half a file.

Output space: centimetres, left-handed, Z up, the model's front (Blender's -Y) along +Y; mesh
file version 2 (triangles as written, (B - A) x (C - A) pointing outward); texture rows top first,
V = 0 at the top.
"""

import json
import os
import struct
import sys
import tempfile
import traceback
import zlib

import bpy
import bmesh
import numpy as np

MESH_VERSION = 2
MAX_TEXTURE_SIZE = 8192
MESH_TYPES = {"MESH", "CURVE", "SURFACE", "FONT", "META"}


class ConvertError(Exception):
    """A failure the performer reads on the status line."""


def write_whole(path, data):
    folder = os.path.dirname(path) or "."
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".vyo-", suffix=".tmp")
    umask = os.umask(0)
    os.umask(umask)
    try:
        os.fchmod(fd, 0o666 & ~umask)
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def write_manifest(folder, document):
    # The program looks for the exact text '"ok": true', which json.dumps writes.
    text = json.dumps(document, indent=1, ensure_ascii=False)
    write_whole(os.path.join(folder, "manifest.json"), text.encode("utf-8"))


# ---- Import

def import_file(path):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".blend":
        # Blender opened it as the main file, with its scripts disabled.
        return
    bpy.ops.wm.read_factory_settings(use_empty=True)

    def first_operator(*names):
        for name in names:
            group, op = name.split(".")
            operator = getattr(getattr(bpy.ops, group), op)
            try:
                operator.get_rna_type()
                return operator
            except (AttributeError, KeyError):
                continue
        raise ConvertError("este Blender no puede importar archivos %s" % ext)

    importers = {
        ".fbx": ("import_scene.fbx",),
        ".obj": ("import_scene.obj", "wm.obj_import"),
        ".glb": ("import_scene.gltf",),
        ".gltf": ("import_scene.gltf",),
        ".stl": ("import_mesh.stl", "wm.stl_import"),
        ".ply": ("import_mesh.ply", "wm.ply_import"),
    }
    if ext not in importers:
        raise ConvertError("formato no admitido: %s" % (ext or "sin extensión"))
    operator = first_operator(*importers[ext])
    options = {"filepath": path}
    if ext in (".glb", ".gltf"):
        # The file's own normals still apply; the default shading guess of Blender 3.4's importer
        # fails with newer numpy releases.
        options["import_shading"] = "SMOOTH"
    try:
        result = operator(**options)
    except RuntimeError as error:
        raise ConvertError("no se pudo importar: %s" % importer_message(error))
    if "FINISHED" not in result:
        raise ConvertError("no se pudo importar el archivo")


def importer_message(error):
    """The importer's own words: the last traceback line that is not a location."""
    lines = [line.strip() for line in str(error).strip().splitlines()]
    lines = [line for line in lines if line and not line.startswith("Location:")]
    text = lines[-1] if lines else "error desconocido"
    return text[len("Error: "):] if text.startswith("Error: ") else text


# ---- Textures

def find_image(socket, depth=0):
    """The first image texture feeding a socket, through a few converter nodes."""
    if depth > 6 or not socket.is_linked:
        return None
    node = socket.links[0].from_node
    if node.type == "TEX_IMAGE":
        return node.image
    for upstream in node.inputs:
        image = find_image(upstream, depth + 1)
        if image is not None:
            return image
    return None


def linear_to_srgb(values):
    return np.where(values <= 0.0031308, values * 12.92, 1.055 * np.power(np.maximum(values, 0), 1 / 2.4) - 0.055)


def png_bytes(rgba):
    height, width = rgba.shape[0], rgba.shape[1]
    rows = np.concatenate([np.zeros((height, 1), np.uint8), rgba.reshape(height, width * 4)], axis=1)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows.tobytes(), 6))
            + chunk(b"IEND", b""))


class TextureWriter:
    def __init__(self, folder):
        self.folder = folder
        self.names = {}

    def save(self, image, colour):
        """The file name of the image as a PNG in the cache folder, or None."""
        if image is None:
            return None
        key = (image.name, colour)
        if key in self.names:
            return self.names[key]
        try:
            width, height = image.size
            if width == 0 or height == 0:
                return None
            if max(width, height) > MAX_TEXTURE_SIZE:
                factor = MAX_TEXTURE_SIZE / max(width, height)
                image.scale(max(1, int(width * factor)), max(1, int(height * factor)))
                width, height = image.size
            pixels = np.empty(width * height * 4, np.float32)
            image.pixels.foreach_get(pixels)
        except (RuntimeError, ValueError) as error:
            print("vyo: texture %s skipped: %s" % (image.name, error))
            return None
        pixels = pixels.reshape(height, width, 4)
        if image.is_float and colour:
            pixels[:, :, :3] = linear_to_srgb(pixels[:, :, :3])
        rgba = np.clip(np.rint(pixels * 255.0), 0, 255).astype(np.uint8)[::-1]   # top row first
        name = "tex_%03d.png" % len(self.names)
        write_whole(os.path.join(self.folder, name), png_bytes(np.ascontiguousarray(rgba)))
        self.names[key] = name
        return name


def principled_node(material):
    if not material.use_nodes or material.node_tree is None:
        return None
    for node in material.node_tree.nodes:
        if node.type == "BSDF_PRINCIPLED":
            return node
    return None


def material_record(material, textures):
    record = {"color": [0.8, 0.8, 0.8], "roughness": 0.5, "metallic": 0.0}
    if material is None:
        return record
    record["color"] = [float(c) for c in material.diffuse_color[:3]]
    record["roughness"] = float(material.roughness)
    record["metallic"] = float(material.metallic)
    node = principled_node(material)
    if node is None:
        return record
    base = node.inputs.get("Base Color")
    if base is not None:
        record["color"] = [float(c) for c in base.default_value[:3]]
        name = textures.save(find_image(base), True)
        if name:
            record["basecolor"] = name
    for socket_name, value_key, texture_key in (("Roughness", "roughness", "roughnessTex"),
                                                ("Metallic", "metallic", "metallicTex")):
        socket = node.inputs.get(socket_name)
        if socket is None:
            continue
        record[value_key] = float(socket.default_value)
        name = textures.save(find_image(socket), False)
        if name:
            record[texture_key] = name
    normal = node.inputs.get("Normal")
    if normal is not None:
        name = textures.save(find_image(normal), False)
        if name:
            record["normal"] = name
    return record


# ---- Meshes

def loop_arrays(mesh):
    """Per-corner positions, normals, tangents and UVs, and the triangles' corners and materials."""
    bm = bmesh.new()
    bm.from_mesh(mesh)
    bmesh.ops.triangulate(bm, faces=bm.faces[:])
    bm.to_mesh(mesh)
    bm.free()
    if hasattr(mesh, "calc_normals_split"):
        mesh.calc_normals_split()

    loops = len(mesh.loops)
    corners = np.empty(loops, np.int32)
    mesh.loops.foreach_get("vertex_index", corners)
    co = np.empty(len(mesh.vertices) * 3, np.float32)
    mesh.vertices.foreach_get("co", co)
    positions = co.reshape(-1, 3)[corners]
    normals = np.empty(loops * 3, np.float32)
    mesh.loops.foreach_get("normal", normals)
    normals = normals.reshape(-1, 3)

    tangents = np.zeros((loops, 4), np.float32)
    tangents[:, 0] = 1.0
    tangents[:, 3] = 1.0
    uvs = np.zeros((loops, 2), np.float32)
    if mesh.uv_layers.active is not None:
        uv = np.empty(loops * 2, np.float32)
        mesh.uv_layers.active.data.foreach_get("uv", uv)
        uvs = uv.reshape(-1, 2)
        try:
            mesh.calc_tangents(uvmap=mesh.uv_layers.active.name)
            t = np.empty(loops * 3, np.float32)
            mesh.loops.foreach_get("tangent", t)
            signs = np.empty(loops, np.float32)
            mesh.loops.foreach_get("bitangent_sign", signs)
            tangents = np.concatenate([t.reshape(-1, 3), signs.reshape(-1, 1)], axis=1)
        except RuntimeError:
            pass

    faces = len(mesh.polygons)
    starts = np.empty(faces, np.int32)
    mesh.polygons.foreach_get("loop_start", starts)
    materials = np.empty(faces, np.int32)
    mesh.polygons.foreach_get("material_index", materials)
    triangles = starts.reshape(-1, 1) + np.arange(3, dtype=np.int32)
    return positions, normals, tangents, uvs, triangles, materials


def to_engine_space(positions, normals, tangents, uvs, scale):
    """Blender (metres, right-handed) to the engine (centimetres, left-handed): Y is mirrored."""
    mirror = np.array([1.0, -1.0, 1.0], np.float32)
    positions = positions * (mirror * scale)
    normals = normals * mirror
    tangents = np.concatenate([tangents[:, :3] * mirror, tangents[:, 3:]], axis=1)
    uvs = np.stack([uvs[:, 0], 1.0 - uvs[:, 1]], axis=1)
    return positions, normals, tangents, uvs


def collect_parts(textures):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    scale = 100.0 * bpy.context.scene.unit_settings.scale_length
    materials = []            # material datablocks (None for faces without one), by global index
    material_index = {}
    gathered = {}             # global material index -> list of (vertex rows, triangle corners)

    for instance in depsgraph.object_instances:
        obj = instance.object
        if obj.type not in MESH_TYPES:
            continue
        matrix = instance.matrix_world.copy()
        try:
            mesh = bpy.data.meshes.new_from_object(obj, preserve_all_data_layers=True, depsgraph=depsgraph)
        except RuntimeError:
            continue
        try:
            mesh.transform(matrix)
            if matrix.determinant() < 0:
                mesh.flip_normals()
            positions, normals, tangents, uvs, triangles, face_materials = loop_arrays(mesh)
        finally:
            bpy.data.meshes.remove(mesh)
        if len(triangles) == 0:
            continue
        positions, normals, tangents, uvs = to_engine_space(positions, normals, tangents, uvs, scale)
        rows = np.concatenate([positions, normals, tangents, uvs], axis=1).astype(np.float32)

        slots = [slot.material for slot in obj.material_slots] or [None]
        for slot in set(face_materials.tolist()):
            material = slots[slot] if 0 <= slot < len(slots) else None
            key = material.name if material is not None else None
            if key not in material_index:
                material_index[key] = len(materials)
                materials.append(material)
            picked = triangles[face_materials == slot]
            gathered.setdefault(material_index[key], []).append((rows, picked))

    parts = []
    for index in sorted(gathered):
        rows = []
        corners = []
        offset = 0
        for part_rows, part_triangles in gathered[index]:
            used = np.unique(part_triangles)
            remap = np.full(len(part_rows), -1, np.int64)
            remap[used] = np.arange(len(used)) + offset
            rows.append(part_rows[used])
            corners.append(remap[part_triangles])
            offset += len(used)
        rows = np.concatenate(rows)
        corners = np.concatenate(corners)
        # Corners that agree in every attribute become one vertex.
        unique_rows, inverse = np.unique(rows, axis=0, return_inverse=True)
        triangles = inverse.reshape(-1)[corners]
        # Mirroring turned the winding over: (a, c, b) points outward again.
        triangles = triangles[:, [0, 2, 1]]
        material = materials[index]
        parts.append((-1 if material is None else index, unique_rows, triangles))

    records = [material_record(material, textures) for material in materials]
    return parts, records


def mesh_bytes(parts):
    out = [b"QIVM", struct.pack("<II", MESH_VERSION, len(parts))]
    for material, rows, triangles in parts:
        vertices = len(rows)
        indices = triangles.astype("<u4").reshape(-1)
        out.append(struct.pack("<iII", material, vertices, len(indices)))
        for first, last in ((0, 3), (3, 6), (6, 10), (10, 12)):
            out.append(np.ascontiguousarray(rows[:, first:last]).astype("<f4").tobytes())
        out.append(indices.tobytes())
    return b"".join(out)


# ---- Main

def arguments():
    argv = sys.argv
    if "--" not in argv or len(argv) - argv.index("--") - 1 < 2:
        raise SystemExit("usage: blender -b --python vyo_convert_object.py -- <input> <cache folder>")
    rest = argv[argv.index("--") + 1:]
    return rest[0], rest[1]


def convert(source, folder):
    if not os.path.isfile(source):
        raise ConvertError("no existe el archivo")
    import_file(source)
    textures = TextureWriter(folder)
    parts, materials = collect_parts(textures)
    if not any(len(triangles) for _, _, triangles in parts):
        raise ConvertError("el archivo no tiene mallas")
    write_whole(os.path.join(folder, "mesh.qivmesh"), mesh_bytes(parts))
    write_manifest(folder, {"ok": True, "materials": materials})


def main():
    source, folder = arguments()
    os.makedirs(folder, exist_ok=True)
    try:
        convert(source, folder)
    except ConvertError as error:
        write_manifest(folder, {"ok": False, "error": str(error)})
    except Exception as error:  # every failure must reach the manifest
        traceback.print_exc()
        write_manifest(folder, {"ok": False, "error": "%s: %s" % (type(error).__name__, error)})


main()
