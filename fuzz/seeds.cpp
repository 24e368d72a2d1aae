// fuzz_seeds DIR: writes the seed files of every fuzz target into DIR/<target>/.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/anim2d_write.h"
#include "tools/image_write.h"
#include "tools/import_write.h"
#include "tools/qkp_write.h"
#include "tools/rok_write.h"
#include "tools/qkv_write.h"
#include "tools/wav_write.h"
#include "tools/x_write.h"

// Builds each sample in memory with the writers from tools and stores it under its target's
// directory. It returns 2 without an argument and 1 at the first file that can't be written,
// leaving the earlier ones in place, so 0 means the whole set was written.
int main(int argc, char** argv) {
    using namespace QKL;
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    // The result is not looked at, so a directory left by an earlier run doesn't stop this one.
    // mkdir makes one level only: the parent of DIR must already exist.
    mkdir(root.c_str(), 0755);
    // Every path built below starts with one of these names, so a seed for a new target needs its
    // directory added here first.
    for (const char* target : {"qkp", "qki", "psd", "lwo", "mx", "wav", "qkv", "qkb", "qka", "rok", "x", "polygon"})
        mkdir((root + "/" + target).c_str(), 0755);
    const std::string qkp = root + "/qkp";
    // n counts across both loops, so three versions of two shapes give seed0 to seed5: the cube at
    // 2004002 is seed0 and the bar at 2006000 is seed5.
    int n = 0;
    for (int32 version : {2004002, 2005000, 2006000})
        for (QKP_DESC d : {QKP_SampleCube(), QKP_SampleBar()}) {
            d.Version = version;
            const std::string path = qkp + "/seed" + std::to_string(n++) + ".QKP";
            if (!FileBytesWrite(path.c_str(), QKP_Write(d))) return 1;
        }
    for (int32 version : {2004000, 2004020}) {
        QKB_DESC d = QKB_SampleStrip("strip.png");
        d.Version = version;
        const std::string path = root + "/qkb/seed" + std::to_string(version) + ".QKB";
        if (!FileBytesWrite(path.c_str(), QKB_Write(d))) return 1;
    }
    for (int32 version : {2003000, 2004000, 2004050}) {
        QKA_DESC d = QKA_SamplePair("a.png", "b.png");
        d.Version = version;
        const std::string path = root + "/qka/seed" + std::to_string(version) + ".QKA";
        if (!FileBytesWrite(path.c_str(), QKA_Write(d))) return 1;
    }
    std::vector<uint8> pixels(5 * 3 * 4);
    // The cast keeps the low eight bits, so the ramp wraps: byte 6 is 222 and byte 7 is 259 - 256
    // = 3.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8>(i * 37);
    if (!FileBytesWrite((root + "/qki/seed0.qki").c_str(), QKI_Write(5, 3, pixels))) return 1;
    for (uint16 channels : {3, 4})
        for (uint16 compression : {0, 1}) {
            PSD_DESC d;
            d.Width = 5;
            d.Height = 3;
            d.Channels = channels;
            d.Compression = compression;
            // Each plane is 5 x 3 = 15 bytes. The rows mix runs of equal values (9 9, then 5 5 5
            // 5) with changing ones (1 2 3 4), so run-length coding meets both.
            for (uint16 k = 0; k < channels; ++k)
                d.Planes.push_back(std::vector<uint8>{0, 0, 0, 9, 9, 9, 1, 2, 3, 4, 5, 5, 5, 5, 0});
            const std::string path = root + "/psd/seed" + std::to_string(channels) + std::to_string(compression) + ".psd";
            if (!FileBytesWrite(path.c_str(), PSD_Write(d))) return 1;
        }
    for (int32 version : {QKV_VersionOld, QKV_VersionRotation, QKV_VersionNewest}) {
        QKV_DESC d;
        d.Version = version;
        // Each version's scene holds one object of every kind listed, with two events apiece, so a
        // single file takes the reader through all five.
        for (int32 kind : {SceneImage, SceneModel, SceneCamera, SceneKind6, SceneSound}) {
            QKV_OBJECT_DESC o;
            o.Name = "o";
            o.Kind = kind;
            o.Events = {QKV_Event(0, 1), QKV_Event(30, 2)};
            o.File = "f";
            d.Objects.push_back(o);
        }
        d.MovieFlag = 1;
        d.MovieFile = "m.AVI";
        d.Sounds = {{"s", "s.wav"}};
        d.Texts = {"t"};
        d.NextFile = "n.QKV";
        const std::string path = root + "/qkv/seed" + std::to_string(version) + ".QKV";
        if (!FileBytesWrite(path.c_str(), QKV_Write(d))) return 1;
    }
    LWO_DESC grid = LWO_SampleGrid(4);
    // In a LightWave polygon list a negative surface number announces detail polygons, so the sign
    // and DetailCount have to be set together.
    grid.Polygons[1].Surface = -2;
    grid.Polygons[1].DetailCount = 1;
    if (!FileBytesWrite((root + "/lwo/grid.lwo").c_str(), LWO_Write(grid))) return 1;
    MX_DESC quad = MX_SampleQuad();
    if (!FileBytesWrite((root + "/mx/quad.mx").c_str(), MX_Write(quad))) return 1;
    // quad.mx is already written, so these edits reach only three.mx. The second face starts as a
    // copy of the first and then takes its own texture and material.
    quad.Names = {"a", "", "b"};
    quad.Faces.push_back(quad.Faces[0]);
    quad.Faces[1].Texture = 2;
    quad.Faces[1].Material = 2;
    if (!FileBytesWrite((root + "/mx/three.mx").c_str(), MX_Write(quad))) return 1;
    if (!FileBytesWrite((root + "/wav/tone.wav").c_str(), WavTone(440, 0.01, 8000))) return 1;
    // The LIST and data bodies are three bytes long. RIFF pads odd chunks to an even length, which
    // a reader must allow for to find the chunk after LIST.
    const std::vector<uint8> odd = WavWrite({{"fmt ", WavFormatBody(1, 2, 8000, 8)}, {"LIST", {1, 2, 3}}, {"data", {4, 5, 6}}});
    if (!FileBytesWrite((root + "/wav/odd.wav").c_str(), odd)) return 1;
    const std::string cube = ROK_Write(ROK_SampleCube());
    if (!FileBytesWrite((root + "/rok/cube.rok").c_str(), std::vector<uint8>(cube.begin(), cube.end()))) return 1;
    ROK_DESC triangle = ROK_SampleCube();
    triangle.Faces = {{0, 1, {1, 2, 10}}, {13, 2, {3, 4, 9}}};
    triangle.LineEnd = "\n";
    const std::string tri = ROK_Write(triangle);
    if (!FileBytesWrite((root + "/rok/triangles.rok").c_str(), std::vector<uint8>(tri.begin(), tri.end()))) return 1;
    // .x: the quad, and two framed meshes with templates, an unknown object,
    // a top-level material named by reference and one index for all faces,
    // each in all five forms (the real files are copied beside them).
    X_DESC framed = X_SampleQuad();
    framed.Templates = framed.Unknown = true;
    framed.Materials = {X_MATERIAL_DESC{"shared", color4{0.2f, 0.4f, 0.6f, 1}, "shared.bmp"}};
    framed.Meshes[0].InFrame = true;
    framed.Meshes[0].Matrix[12] = 3;
    // Copied after InFrame and Matrix are set, so the second mesh inherits both. Its reference
    // must spell the name given in framed.Materials.
    X_MESH_DESC second = framed.Meshes[0];
    second.Attributes = {1};
    second.Materials.resize(1);
    second.MaterialRefs = {"shared"};
    framed.Meshes.push_back(second);
    // The position in this list is cast to X_FORM, so the names must stay in the order of its
    // enumerators.
    const char* forms[] = {"txt", "bin", "bin64", "tzip", "bzip"};
    for (int f = 0; f < 5; ++f) {
        const X_FORM form = static_cast<X_FORM>(f);
        if (!FileBytesWrite((root + "/x/quad_" + forms[f] + ".x").c_str(), X_Write(X_SampleQuad(), form))) return 1;
        if (!FileBytesWrite((root + "/x/framed_" + forms[f] + ".x").c_str(), X_Write(framed, form))) return 1;
    }
    // Polygon outlines as the split reads them: a star, a ring joined to its
    // hole by a bridge, a comb with straight runs, tilted out of every plane.
    auto outline = [](const std::vector<vec2>& points) {
        // Packs the corners as consecutive vec3 values, the layout the polygon entry copies back
        // out: ten corners make 120 bytes.
        std::vector<uint8> bytes(points.size() * sizeof(vec3));
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The outline's x axis maps to (0.6, 0, 0.8) and its y axis to (0.48, 0.6, -0.36), so
            // corner (1, 0) lands at (3.6, 0, 0.8). The plane's normal runs along (-0.48, 0.6,
            // 0.36), with no component zero.
            const vec3 p{points[i].x * 0.6f + points[i].y * 0.48f + 3, points[i].y * 0.6f, points[i].x * 0.8f - points[i].y * 0.36f};
            std::memcpy(bytes.data() + i * sizeof(vec3), &p, sizeof p);
        }
        return bytes;
    };
    std::vector<vec2> star, ring;
    // Steps of 36 degrees with the radius alternating between 1 and 0.4 give five tips and five
    // inward corners.
    for (int32 k = 0; k < 10; ++k)
        star.push_back(vec2{(k % 2 ? 0.4f : 1.0f) * std::cos(0.6283185f * k), (k % 2 ? 0.4f : 1.0f) * std::sin(0.6283185f * k)});
    // Steps of 30 degrees up to and including k = 12 repeat the first corner, apart from rounding.
    // The inner circle runs the opposite way, as a hole must. The step from (1, 0) to (0.7, 0) and
    // the closing edge back are the bridge, so the outline has 26 corners.
    for (int32 k = 0; k <= 12; ++k) ring.push_back(vec2{std::cos(0.5235988f * k), std::sin(0.5235988f * k)});
    for (int32 k = 0; k <= 12; ++k) ring.push_back(vec2{0.7f * std::cos(-0.5235988f * k), 0.7f * std::sin(-0.5235988f * k)});
    // (1, 0), (2, 0), (3, 1) and (0, 1) lie in the middle of straight sides. A triangle cut at
    // such a corner would be flat, which the polygon entry rejects when the split reports Clipped.
    const std::vector<vec2> comb = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 1}};
    if (!FileBytesWrite((root + "/polygon/star.bin").c_str(), outline(star))) return 1;
    if (!FileBytesWrite((root + "/polygon/ring.bin").c_str(), outline(ring))) return 1;
    if (!FileBytesWrite((root + "/polygon/comb.bin").c_str(), outline(comb))) return 1;
    return 0;
}
