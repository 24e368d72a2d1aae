// demodata DIR: writes the demo host's data files into DIR from code, so the
// repository holds no binary data it cannot make again.
// demodata --examples DIR: the Data folders of the examples under DIR
// (viewer, sprites, scene, game), every file in a format the library reads
// without help (QKP, QKI, QKB, QKA, QKV, WAV, AVI).
//
// The demo's files:
// repository holds no binary data. JPEG and PNG images are written as PPM/PAM
// next to their final names; scripts/demo-data.sh converts them with
// ImageMagick.
//   0.QKP                          a textured, skinned figure: 8 bones, 2 motions
//   Sojourn/map4_1_草原/草原.QKP   a textured ground with some relief
//   QKV_Vorlund/1/1_1.jpg          a picture (via 1_1.ppm)
//   cs1.PSD, cs2.PSD               3 channels run-length, 4 channels raw
//   System/shadow2d.png, System/Toon.JPG (via .pam / .ppm)
//   Anim2D/strip.QKB, Anim2D/pair.QKA  a bone animation strip and a pair of
//                                  sprites, with their QKI images (loaded only
//                                  by the screenshot run)
//   demo.QKV, demo.wav             a scene: the picture fading in, the figure
//                                  turning, the camera, a caption and a sound
//   Bump/QK_NormalMap.jpg          a tangent-space normal map of round bumps (via .ppm)
//   BumpGround/BumpGround.x        a ground square in text .x, one material index per face
//   BumpGround/BumpGround.jpg      its colour image (via .ppm)
//   BumpGround/BumpGroundNormal.tga  its normal map of ridges, 24-bit TGA
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/anim2d_write.h"
#include "tools/avi_write.h"
#include "tools/image_write.h"
#include "tools/qkp_write.h"
#include "tools/qkv_write.h"
#include "tools/wav_write.h"
#include "tools/text_convert.h"

using namespace QKL;

namespace {

// Set once at the start of main; Directory and Write put it before every path they are given.
std::string Root;

// Makes each parent as its slash is reached, then the full path, because mkdir creates only one
// level at a time. The results are ignored: a directory that already exists is no error, and a
// real failure shows when Write cannot open its file.
void Directory(const std::string& path) {
    std::string partial;
    for (char c : path) {
        partial += c;
        if (c == '/') mkdir((Root + "/" + partial).c_str(), 0755);
    }
    mkdir((Root + "/" + path).c_str(), 0755);
}

// Reports a failure and returns it instead of stopping, so main can go on with the other files and
// still end with an error code.
bool Write(const std::string& name, const std::vector<uint8>& bytes) {
    const bool ok = FileBytesWrite((Root + "/" + name).c_str(), bytes);
    if (!ok) std::fprintf(stderr, "demodata: cannot write %s\n", name.c_str());
    return ok;
}

// A picture in texture order (blue, green, red, alpha) from a colour function.
template <class F>
std::vector<uint8> Picture(int w, int h, F colour) {
    // Pixels are appended row by row from the top, four bytes each, so pixel (x, y) starts at (y *
    // w + x) * 4. The colour function must set all four values, since they start out
    // uninitialised.
    std::vector<uint8> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8 r, g, b, a;
            colour(x, y, r, g, b, a);
            pixels.insert(pixels.end(), {b, g, r, a});
        }
    return pixels;
}

// An uncompressed 24-bit TGA, rows top to bottom.
bool WriteTga(const std::string& name, int w, int h, const std::vector<uint8>& bgra) {
    std::vector<uint8> bytes(18, 0);
    // Type 2 is uncompressed true colour. Width and height follow at bytes 12 to 15, low byte
    // first.
    bytes[2] = 2;
    bytes[12] = static_cast<uint8>(w), bytes[13] = static_cast<uint8>(w >> 8);
    bytes[14] = static_cast<uint8>(h), bytes[15] = static_cast<uint8>(h >> 8);
    bytes[16] = 24;
    // Bit 5 puts the origin at the top left. Without it readers would take the first row as the
    // bottom one and show the picture upside down.
    bytes[17] = 0x20;
    // TGA also stores blue first, so the bytes are copied in order and only the alpha is dropped.
    for (std::size_t i = 0; i < bgra.size(); i += 4) bytes.insert(bytes.end(), {bgra[i], bgra[i + 1], bgra[i + 2]});
    return Write(name, bytes);
}

// A tangent-space normal (x right, y down the image, z out) packed into 0..255.
void NormalPack(float x, float y, float z, uint8& r, uint8& g, uint8& b) {
    // The vector must not be zero; the callers pass z = 1. After division each component lies in
    // -1..1 and maps to 0..255: -1 gives 0, 0 gives 128 (127.5 rounded up) and 1 gives 255. A flat
    // spot therefore becomes 128, 128, 255.
    const float length = std::sqrt(x * x + y * y + z * z);
    r = static_cast<uint8>(std::lround((x / length * 0.5f + 0.5f) * 255));
    g = static_cast<uint8>(std::lround((y / length * 0.5f + 0.5f) * 255));
    b = static_cast<uint8>(std::lround((z / length * 0.5f + 0.5f) * 255));
}

// The ground of render mode 6: 40 x 40 units at y = 0, its texture repeated
// four times. Wine's .x loader wants a material index for every face.
const char GroundX[] = R"(xof 0303txt 0032
Material Ground {
  1.000000;1.000000;1.000000;1.000000;;
  10.000000;
  0.200000;0.200000;0.200000;;
  0.000000;0.000000;0.000000;;
}
Mesh GroundMesh {
  4;
  -20.000000;0.000000;20.000000;,
  20.000000;0.000000;20.000000;,
  20.000000;0.000000;-20.000000;,
  -20.000000;0.000000;-20.000000;;
  2;
  3;0,1,2;,
  3;0,2,3;;
  MeshNormals {
    1;
    0.000000;1.000000;0.000000;;
    2;
    3;0,0,0;,
    3;0,0,0;;
  }
  MeshTextureCoords {
    4;
    0.000000;0.000000;,
    4.000000;0.000000;,
    4.000000;4.000000;,
    0.000000;4.000000;;
  }
  MeshMaterialList {
    1;
    2;
    0,
    0;;
    {Ground}
  }
}
)";

// With alpha this writes a PAM (P7), without it a PPM (P6), which has no alpha channel. Both
// headers are text followed directly by the raw samples.
bool WriteNetpbm(const std::string& name, int w, int h, const std::vector<uint8>& bgra, bool alpha) {
    std::string header = alpha ? "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                                     "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                               : "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8> bytes(header.begin(), header.end());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        // Netpbm wants red first, so the order made by Picture is turned round again.
        bytes.insert(bytes.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
        if (alpha) bytes.push_back(bgra[i + 3]);
    }
    return Write(name, bytes);
}

// The literals here are UTF-8. Call this once on a finished description, just before QKP_Write: a
// second pass would treat code page 932 bytes as UTF-8.
void TextsToCP932(QKP_DESC& d) {
    for (QKP_TEXTURE_DESC& t : d.Textures) t.FileName = TextUTF8ToCP932(t.FileName);
    for (QKP_MATERIAL_DESC& m : d.Materials) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_MOTION_DESC& m : d.Motions) m.Name = TextUTF8ToCP932(m.Name);
    for (QKP_BONE_DESC& b : d.Bones) b.Name = TextUTF8ToCP932(b.Name);
}

// One box of the figure, skinned whole to one bone.
void BoxAdd(QKP_DESC& d, vec3 lo, vec3 hi, uint16 bone, float v0) {
    // The list sizes are read before anything is appended, so this box's faces index its own
    // corners, normals and texture coordinates however many boxes came before.
    const int32 base = static_cast<int32>(d.Positions.size());
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: bit 0 takes the high x, bit 1 the high y, bit 2 the
        // high z. Corner 5 is thus high x, low y, high z.
        d.Positions.push_back(vec3{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        d.Skin.push_back(VERTEX_SKIN{bone, bone, 1.0f, 0});
    }
    const int32 uv = static_cast<int32>(d.Uvs.size());
    const int32 normal = static_cast<int32>(d.Normals.size());
    // Same order of sides as the quads below (-z, +z, -y, +y, -x, +x), because a face finds its
    // normal as normal + side. Changing one list means changing the other.
    d.Normals.insert(d.Normals.end(), {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}});
    // All six sides share these four coordinates. They cover one eighth of the texture's height,
    // which is one colour band of 0.qki: v0 = 3/8 covers rows 24 to 31.
    d.Uvs.insert(d.Uvs.end(), {{0, v0}, {1, v0}, {1, v0 + 0.125f}, {0, v0 + 0.125f}});
    // Wound clockwise seen from outside, which the device draws.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int side = 0; side < 6; ++side) {
        QKP_FACE_DESC face;
        for (int k = 0; k < 4; ++k) face.Corners.push_back(CORNER{base + quads[side][k], normal + side, 0, uv + k});
        d.Faces.push_back(face);
    }
}

quat AboutX(float degrees) {
    // A quaternion holds half the angle, hence 360 and not 180: 30 degrees give sin 15 = 0.259 in
    // x and cos 15 = 0.966 in w.
    const float r = degrees * 3.14159265f / 360.0f;
    return quat{std::sin(r), 0, 0, std::cos(r)};
}

QKP_DESC Figure() {
    QKP_DESC d;
    // Entry 0 names no file, so the material has to point at entry 1 to get the picture.
    d.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "0.qki"}};
    d.Materials[0].Name = "体";
    d.Materials[0].Texture = 1;
    d.Materials[0].Color = color4{255, 255, 255, 255};
    // Bones: root, hips, chest, head, arms and legs, each a box of its own.
    struct PART { const char* Name; int32 Parent; vec3 Joint, Lo, Hi; };
    // Joints and boxes are in the figure's own space, with the soles at y = 0. Parent is an index
    // into this table. The positions in the table matter, since the motions below pick out arms
    // and legs by bone number.
    const PART parts[] = {
        {"親ボーン", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"腰", 0, {0, 9, 0}, {-1.5f, 8, -1}, {1.5f, 10, 1}},
        {"胸", 1, {0, 10, 0}, {-2, 10, -1.2f}, {2, 14, 1.2f}},
        {"頭", 2, {0, 14, 0}, {-1.2f, 14.2f, -1.2f}, {1.2f, 16.6f, 1.2f}},
        {"左腕", 2, {-2.5f, 13.5f, 0}, {-3.2f, 9.5f, -0.6f}, {-2.1f, 13.8f, 0.6f}},
        {"右腕", 2, {2.5f, 13.5f, 0}, {2.1f, 9.5f, -0.6f}, {3.2f, 13.8f, 0.6f}},
        {"左脚", 1, {-0.8f, 8, 0}, {-1.5f, 0, -0.7f}, {-0.1f, 8, 0.7f}},
        {"右脚", 1, {0.8f, 8, 0}, {0.1f, 0, -0.7f}, {1.5f, 8, 0.7f}},
    };
    for (int b = 0; b < 8; ++b) {
        const PART& p = parts[b];
        vec3 parent = parts[p.Parent].Joint;
        QKP_BONE_DESC bone;
        bone.Name = p.Name;
        bone.Parent = p.Parent;
        // A pose is relative to the parent's joint: the left arm at (-2.5, 13.5, 0) under the
        // chest at (0, 10, 0) gets (-2.5, 3.5, 0). Bone 0 names itself as parent and stays at the
        // origin.
        bone.Pose.Translation = b == 0 ? vec3{0, 0, 0} : vec3{p.Joint.x - parent.x, p.Joint.y - parent.y, p.Joint.z - parent.z};
        d.Bones.push_back(bone);
        // The root has an empty box and gets no geometry. The others use their own number for both
        // skin and colour band.
        if (b > 0) BoxAdd(d, p.Lo, p.Hi, static_cast<uint16>(b), static_cast<float>(b) / 8.0f);
    }
    // Motion 0 walks (legs and arms swing), motion 1 waves the right arm.
    QKP_MOTION_DESC walk, wave;
    walk.Name = "歩く";
    walk.FrameCount = 60;
    wave.Name = "手を振る";
    wave.FrameCount = 40;
    d.Motions = {walk, wave};
    // Keys leave translation at zero and scale at one, so these motions only rotate the bones.
    auto key = [](int32 frame, quat q) { return BONE_KEY{frame, {0, 0, 0}, q, {1, 1, 1}}; };
    for (int b = 0; b < 8; ++b) {
        QKP_BONE_DESC& bone = d.Bones[b];
        // Bones 4 and 5 are the left and right arm, 6 and 7 the left and right leg. The left arm
        // swings with the right leg and the other two the opposite way, as in walking.
        const float swing = b == 4 || b == 7 ? 30.0f : b == 5 || b == 6 ? -30.0f : 0.0f;
        // Tracks are pushed in motion order, so the walk must come first. Its last key, on frame
        // 59 of 60, repeats the first, which lets the walk loop without a jump.
        bone.Tracks.push_back({key(0, AboutX(swing)), key(30, AboutX(-swing)), key(59, AboutX(swing))});
        // The middle key has unit length (0.64 + 0.36 = 1) and turns the arm about z by twice the
        // arc cosine of 0.6, about 106 degrees. Other bones get a single resting key for this
        // motion.
        if (b == 5) bone.Tracks.push_back({key(0, quat{0, 0, 0, 1}), key(20, quat{0, 0, 0.8f, 0.6f}), key(39, quat{0, 0, 0, 1})});
        else bone.Tracks.push_back({key(0, quat{0, 0, 0, 1})});
    }
    return d;
}

QKP_DESC Ground() {
    QKP_DESC d;
    // Counts cells, not vertices: each side has n + 1 = 25 vertices, giving 625 vertices and 576
    // faces.
    const int n = 24;
    const float size = 60;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            // Moves the grid's middle to the origin, so x and z run from -30 to 30.
            const float fx = (static_cast<float>(x) / n - 0.5f) * size, fz = (static_cast<float>(z) / n - 0.5f) * size;
            d.Positions.push_back(vec3{fx, 1.2f * std::sin(fx * 0.25f) * std::cos(fz * 0.2f), fz});
            // The slope of the height field, as a normal.
            const float dx = 1.2f * 0.25f * std::cos(fx * 0.25f) * std::cos(fz * 0.2f);
            // With dx, the partial derivatives of the height used for the position. If the height
            // formula changes, both must follow or the shading will no longer match the relief.
            const float dz = -1.2f * 0.2f * std::sin(fx * 0.25f) * std::sin(fz * 0.2f);
            const float length = std::sqrt(dx * dx + 1 + dz * dz);
            // The normal of a height field is (-dx, 1, -dz) scaled to unit length. The 1 under the
            // root keeps the divisor from being zero.
            d.Normals.push_back(vec3{-dx / length, 1 / length, -dz / length});
            // One texture repeat spans four cells, so the picture repeats six times along each
            // side.
            d.Uvs.push_back(vec2{static_cast<float>(x) / 4, static_cast<float>(z) / 4});
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Vertices are stored row by row with 25 to a row: cell x = 2, z = 1 starts at 27 and
            // uses 27, 52, 53 and 28.
            const int32 a = z * (n + 1) + x;
            QKP_FACE_DESC face;
            // The corners turn the same way as the top side in BoxAdd, so the ground is seen from
            // above. Position, normal and texture coordinate share one index because the loop
            // above appended them together.
            for (int32 c : {a, a + n + 1, a + n + 2, a + 1}) face.Corners.push_back(CORNER{c, c, 0, c});
            d.Faces.push_back(face);
        }
    d.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "草原.qki"}};
    d.Materials[0].Name = "草原";
    d.Materials[0].Texture = 1;
    d.Materials[0].Color = color4{255, 255, 255, 255};
    d.Bones.resize(2);
    return d;
}

// The gallery's flat ground: 80 x 80 units at y = 0, a grey checker.
QKP_DESC FlatGround() {
    QKP_DESC d;
    const int n = 8;
    const float size = 80;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            d.Positions.push_back(vec3{(static_cast<float>(x) / n - 0.5f) * size, 0, (static_cast<float>(z) / n - 0.5f) * size});
            d.Uvs.push_back(vec2{static_cast<float>(x), static_cast<float>(z)});
        }
    d.Normals = {{0, 1, 0}};
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const int32 a = z * (n + 1) + x;
            QKP_FACE_DESC face;
            for (int32 c : {a, a + n + 1, a + n + 2, a + 1}) face.Corners.push_back(CORNER{c, 0, 0, c});
            d.Faces.push_back(face);
        }
    d.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "flat.qki"}};
    d.Materials[0].Name = "flat";
    d.Materials[0].Texture = 1;
    d.Materials[0].Color = color4{255, 255, 255, 255};
    d.Bones.resize(2);
    return d;
}

}  // namespace

// The demo's scene: 120 frames of the picture fading in over the figure,
// which turns and changes motion at frame 60, the camera moving in, a
// caption and a chime at the start.
QKV_DESC DemoScene() {
    QKV_DESC d;
    d.Length = 120;
    QKV_OBJECT_DESC picture;
    picture.Name = TextUTF8ToCP932("絵");
    picture.Kind = SceneImage;
    picture.Events = {QKV_Event(0, 0, vec3{640, 200, 0}), QKV_Event(60, 0, vec3{640, 200, 0}), QKV_Event(120, 0, vec3{640, 200, 0})};
    // Only the first event is made transparent; the picture reaches the second event's alpha at
    // frame 60.
    picture.Events[0].Color[3] = 0;
    picture.Events[2].Angles = vec3{0, 0, 20};
    picture.Folder = "QKV_Vorlund/1";
    picture.File = "1_1.jpg";
    QKV_OBJECT_DESC camera;
    camera.Name = TextUTF8ToCP932("カメラ");
    camera.Kind = SceneCamera;
    camera.Events = {QKV_Event(0, 0, vec3{0, 20, -40}), QKV_Event(120, 0, vec3{10, 15, -22})};
    // Both camera events look at the same point, halfway up the figure, so it stays in view while
    // the camera moves.
    for (SCENE_EVENT& e : camera.Events) e.Target = vec3{0, 8, 0};
    QKV_OBJECT_DESC figure;
    figure.Name = TextUTF8ToCP932("人形");
    figure.Kind = SceneModel;
    // The second argument is the motion: 0, the walk, up to frame 60, then 1, the wave. These
    // numbers follow the order of d.Motions in Figure.
    figure.Events = {QKV_Event(0, 0), QKV_Event(60, 1), QKV_Event(120, 1)};
    // The sine and cosine of 22.5 degrees: a turn of 45 degrees about y. The next event holds
    // those of 45 degrees, a turn of 90.
    figure.Events[1].Rotation = quat{0, 0.38268343f, 0, 0.92387953f};
    figure.Events[2].Rotation = quat{0, 0.70710678f, 0, 0.70710678f};
    figure.File = "0.QKP";
    QKV_OBJECT_DESC caption;
    caption.Name = TextUTF8ToCP932("字幕");
    caption.Kind = SceneCaption;
    caption.Events = {QKV_Event(0, 1)};
    QKV_OBJECT_DESC chime;
    chime.Name = TextUTF8ToCP932("音");
    chime.Kind = SceneSound;
    chime.Events = {QKV_Event(0, 1)};
    d.Objects = {picture, camera, figure, caption, chime};
    // The text is converted but the file name is plain ASCII, the same in both encodings. It must
    // match the name main writes.
    d.Sounds = {{TextUTF8ToCP932("チャイム"), "demo.wav"}};
    d.Texts = {TextUTF8ToCP932("草原の朝")};
    return d;
}

std::vector<uint8> FigurePicture() {
    return QKI_Write(64, 64, Picture(64, 64, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
        const int band = y / 8;  // one colour band per bone
        r = static_cast<uint8>(80 + band * 20);
        g = static_cast<uint8>(120 + ((x / 8 + band) % 2) * 60);
        b = static_cast<uint8>(220 - band * 20);
        a = 255;
    }));
}

std::vector<uint8> GroundPicture() {
    return QKI_Write(32, 32, Picture(32, 32, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
        const int noise = (x * 37 + y * 91 + x * y * 13) % 40;
        r = static_cast<uint8>(40 + noise);
        g = static_cast<uint8>(130 + noise);
        b = static_cast<uint8>(30 + noise / 2);
        a = 255;
    }));
}

// A plain picture: a vertical gradient between two colours with a frame.
std::vector<uint8> Panel(int w, int h, uint32 top, uint32 bottom) {
    return QKI_Write(w, h, Picture(w, h, [&](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
        const float t = static_cast<float>(y) / static_cast<float>(h - 1);
        auto mix = [&](int shift) {
            return static_cast<uint8>(((top >> shift) & 255) * (1 - t) + ((bottom >> shift) & 255) * t);
        };
        const bool edge = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
        r = edge ? 255 : mix(16), g = edge ? 255 : mix(8), b = edge ? 255 : mix(0), a = 255;
    }));
}

QKP_DESC FigureNamed(const std::string& texture) {
    QKP_DESC figure = Figure();
    figure.Textures[1].FileName = texture;
    TextsToCP932(figure);
    return figure;
}

bool ExamplesWrite(const std::string& root) {
    bool ok = true;
    mkdir(root.c_str(), 0755);
    // viewer: the skinned figure, for a first look before a file of one's own.
    mkdir((root + "/viewer").c_str(), 0755);
    Root = root + "/viewer/Data";
    mkdir(Root.c_str(), 0755);
    ok &= Write("figure.QKP", QKP_Write(FigureNamed("figure.qki")));
    ok &= Write("figure.qki", FigurePicture());

    // sprites: a bone strip and a sprite pair, a sound for each action.
    mkdir((root + "/sprites").c_str(), 0755);
    Root = root + "/sprites/Data";
    mkdir(Root.c_str(), 0755);
    ok &= Write("strip.QKB", QKB_Write(QKB_SampleStrip("strip.qki")));
    ok &= Write("strip.qki", QKI_Write(64, 16, Picture(64, 16, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    r = static_cast<uint8>(255 - x * 2), g = static_cast<uint8>(90 + (y / 4 % 2) * 80);
                    b = static_cast<uint8>(60 + x * 3), a = 255;
                })));
    ok &= Write("pair.QKA", QKA_Write(QKA_SamplePair("parent.qki", "child.qki")));
    ok &= Write("parent.qki", Panel(32, 32, 0xe63c28, 0xa02010));
    ok &= Write("child.qki", Panel(16, 16, 0x28b45a, 0x107040));
    ok &= Write("bend.wav", WavTone(440, 0.15));
    ok &= Write("turn.wav", WavTone(660, 0.15));

    // scene: two scripts in a chain; the first shows a picture, the figure,
    // a caption and a chime, the second plays a short clip.
    mkdir((root + "/scene").c_str(), 0755);
    Root = root + "/scene/Data";
    mkdir(Root.c_str(), 0755);
    QKV_DESC first = DemoScene();
    first.Objects[0].Folder.clear();
    first.Objects[0].File = "picture.qki";
    first.Objects[2].File = "figure.QKP";
    first.Sounds = {{TextUTF8ToCP932("チャイム"), "chime.wav"}};
    first.Texts = {"Scene one: picture, figure, chime"};
    first.NextFile = "second.QKV";
    ok &= Write("first.QKV", QKV_Write(first));
    QKV_DESC second;
    second.Length = 60;
    QKV_OBJECT_DESC caption;
    caption.Name = "caption";
    caption.Kind = SceneCaption;
    caption.Events = {QKV_Event(0, 1)};
    second.Objects = {caption};
    second.Texts = {"Scene two: a clip"};
    second.MovieFlag = 1;
    second.MovieTitle = "clip";
    second.MovieFile = "clip.AVI";  // upper case: a video, which holds the game while it plays
    ok &= Write("second.QKV", QKV_Write(second));
    AVI_DESC clip;
    clip.BitCount = 32;  // Wine shows 24-bit clips with their colours rotated
    clip.FrameColours = {0x2050c0, 0x2050c0, 0x20a060, 0x20a060, 0xc06020, 0xc06020};
    ok &= Write("clip.AVI", AviWrite(clip));
    ok &= Write("figure.QKP", QKP_Write(FigureNamed("figure.qki")));
    ok &= Write("figure.qki", FigurePicture());
    ok &= Write("picture.qki", Panel(256, 128, 0x3060c0, 0xe0a040));
    ok &= Write("chime.wav", WavTone(880, 0.4));

    // game: the figure as the player on a ground, gems to collect, a title
    // picture, sounds, and a closing scene.
    mkdir((root + "/game").c_str(), 0755);
    Root = root + "/game/Data";
    mkdir(Root.c_str(), 0755);
    ok &= Write("player.QKP", QKP_Write(FigureNamed("player.qki")));
    ok &= Write("player.qki", FigurePicture());
    QKP_DESC ground = Ground();
    ground.Textures[1].FileName = "ground.qki";
    ground.Materials[0].Name = "ground";
    TextsToCP932(ground);
    ok &= Write("ground.QKP", QKP_Write(ground));
    ok &= Write("ground.qki", GroundPicture());
    QKP_DESC gem = QKP_SampleCube();
    gem.Materials[0].Color = color4{250, 200, 40, 255};  // gold
    TextsToCP932(gem);
    ok &= Write("gem.QKP", QKP_Write(gem));
    ok &= Write("title.qki", Panel(256, 64, 0x203080, 0x6040c0));
    ok &= Write("pickup.wav", WavTone(990, 0.12));
    ok &= Write("over.wav", WavTone(220, 0.5));
    QKV_DESC over;
    over.Length = 90;
    QKV_OBJECT_DESC words;
    words.Name = "caption";
    words.Kind = SceneCaption;
    words.Events = {QKV_Event(0, 1)};
    QKV_OBJECT_DESC sound;
    sound.Name = "sound";
    sound.Kind = SceneSound;
    sound.Events = {QKV_Event(0, 1)};
    // The player turning under a camera that closes in (the scene loads it:
    // loading a scene frees what the game had loaded).
    QKV_OBJECT_DESC figure;
    figure.Name = "player";
    figure.Kind = SceneModel;
    figure.Events = {QKV_Event(0, 1), QKV_Event(90, 1)};
    figure.Events[1].Rotation = quat{0, 0.70710678f, 0, 0.70710678f};
    figure.File = "player.QKP";
    QKV_OBJECT_DESC camera;
    camera.Name = "camera";
    camera.Kind = SceneCamera;
    camera.Events = {QKV_Event(0, 0, vec3{0, 14, -34}), QKV_Event(90, 0, vec3{0, 10, -22})};
    for (SCENE_EVENT& e : camera.Events) e.Target = vec3{0, 8, 0};
    over.Objects = {figure, camera, words, sound};
    over.Sounds = {{"over", "over.wav"}};
    over.Texts = {"GAME OVER"};
    ok &= Write("over.QKV", QKV_Write(over));
    return ok;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--examples") return ExamplesWrite(argv[2]) ? 0 : 1;
    if (argc != 2 || argv[1][0] == '-' || !argv[1][0]) {
        const bool asked = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
        std::fputs("usage: demodata DIR              the demo's Data folder\n"
                   "       demodata --examples DIR   the examples' Data folders (DIR/viewer/Data, ...)\n",
                   asked ? stdout : stderr);
        return asked ? 0 : 2;
    }
    Root = argv[1];
    mkdir(Root.c_str(), 0755);
    Directory("Sojourn/map4_1_草原");
    Directory("QKV_Vorlund/1");
    Directory("System");
    Directory("Bump");
    Directory("BumpGround");
    bool ok = true;

    QKP_DESC figure = Figure();
    TextsToCP932(figure);
    ok &= Write("0.QKP", QKP_Write(figure));
    ok &= Write("0.qki", QKI_Write(64, 64, Picture(64, 64, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    const int band = y / 8;  // one colour band per bone
                    r = static_cast<uint8>(80 + band * 20);
                    g = static_cast<uint8>(120 + ((x / 8 + band) % 2) * 60);
                    b = static_cast<uint8>(220 - band * 20);
                    a = 255;
                })));
    QKP_DESC ground = Ground();
    TextsToCP932(ground);
    ok &= Write("Sojourn/map4_1_草原/草原.QKP", QKP_Write(ground));
    ok &= Write("Sojourn/map4_1_草原/草原.qki", QKI_Write(32, 32, Picture(32, 32, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    const int noise = (x * 37 + y * 91 + x * y * 13) % 40;
                    r = static_cast<uint8>(40 + noise);
                    g = static_cast<uint8>(130 + noise);
                    b = static_cast<uint8>(30 + noise / 2);
                    a = 255;
                })));
    ok &= WriteNetpbm("QKV_Vorlund/1/1_1.ppm", 256, 128,
                      Picture(256, 128, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                          r = static_cast<uint8>(x);
                          g = static_cast<uint8>(y * 2);
                          b = static_cast<uint8>(255 - x);
                          a = 255;
                      }),
                      false);
    ok &= Write("demo.QKV", QKV_Write(DemoScene()));
    ok &= Write("demo.wav", WavTone(880, 0.4));
    for (int channels : {3, 4}) {
        PSD_DESC psd;
        psd.Width = 96;
        psd.Height = 64;
        psd.Channels = static_cast<uint16>(channels);
        psd.Compression = channels == 3 ? 1 : 0;
        psd.Planes.assign(static_cast<std::size_t>(channels), std::vector<uint8>(96 * 64));
        for (uint32 y = 0; y < 64; ++y)
            for (uint32 x = 0; x < 96; ++x) {
                const std::size_t i = y * 96 + x;
                const bool ring = std::abs(std::hypot(static_cast<float>(x) - 48, static_cast<float>(y) - 32) - 24) < 6;
                psd.Planes[0][i] = ring ? 250 : 0;
                psd.Planes[1][i] = ring ? static_cast<uint8>(x * 2) : 0;
                psd.Planes[2][i] = ring ? 60 : 0;
                if (channels == 4) psd.Planes[3][i] = ring ? 255 : static_cast<uint8>(y * 2);
            }
        ok &= Write(channels == 3 ? "cs1.PSD" : "cs2.PSD", PSD_Write(psd));
    }
    ok &= WriteNetpbm("System/shadow2d.pam", 64, 64,
                      Picture(64, 64, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                          const float d = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) / 32;
                          r = g = b = 0;
                          a = static_cast<uint8>(d >= 1 ? 0 : 255 * (1 - d));
                      }),
                      true);
    ok &= WriteNetpbm("System/Toon.ppm", ToonRampWidth, ToonRampHeight,
                      Picture(ToonRampWidth, ToonRampHeight, [](int, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                          r = g = b = ToonRampLevel(y);
                          a = 255;
                      }),
                      false);
    // The gallery's own models (qk_gallery): flat ground for the shadows, a
    // smooth sphere for bump mapping and toon bands, a coarse ball for the
    // curved-surface tessellation.
    Directory("Gallery");
    ok &= Write("Gallery/flat.QKP", QKP_Write(FlatGround()));
    ok &= Write("Gallery/flat.qki", QKI_Write(64, 64, Picture(64, 64, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    const bool light = (x < 32) != (y < 32);
                    r = light ? 200 : 150, g = light ? 205 : 160, b = light ? 190 : 140, a = 255;
                })));
    ok &= Write("Gallery/sphere.QKP", QKP_Write(QKP_SampleSphere(8, 48, 24, 8, 4, color4{230, 200, 160, 255})));
    ok &= Write("Gallery/ball.QKP", QKP_Write(QKP_SampleSphere(3, 8, 6, 1, 1, color4{240, 140, 60, 255})));
    Directory("Anim2D");
    ok &= Write("Anim2D/strip.QKB", QKB_Write(QKB_SampleStrip("strip.qki")));
    ok &= Write("Anim2D/strip.qki", QKI_Write(64, 16, Picture(64, 16, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    r = static_cast<uint8>(255 - x * 2);
                    g = static_cast<uint8>(90 + (y / 4 % 2) * 80);
                    b = static_cast<uint8>(60 + x * 3);
                    a = 255;
                })));
    ok &= Write("Anim2D/pair.QKA", QKA_Write(QKA_SamplePair("parent.qki", "child.qki")));
    ok &= Write("Anim2D/parent.qki", QKI_Write(32, 32, Picture(32, 32, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    const bool edge = x < 3 || y < 3 || x > 28 || y > 28;
                    r = edge ? 255 : 230, g = edge ? 255 : 60, b = edge ? 255 : 40, a = 255;
                })));
    ok &= Write("Anim2D/child.qki", QKI_Write(16, 16, Picture(16, 16, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                    r = 40, g = static_cast<uint8>(150 + x * 6), b = static_cast<uint8>(90 + y * 8), a = 255;
                })));
    // Round bumps, eight by eight, for the normal map of render mode 5.
    ok &= WriteNetpbm("Bump/QK_NormalMap.ppm", 128, 128, Picture(128, 128, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                          const float u = static_cast<float>(x % 16) - 7.5f, v = static_cast<float>(y % 16) - 7.5f;
                          const float d = std::sqrt(u * u + v * v) / 7.5f;
                          const float slope = d < 1 ? 1.2f * d : 0;
                          NormalPack(d > 0 ? u / (7.5f * d) * slope : 0, d > 0 ? v / (7.5f * d) * slope : 0, 1, r, g, b);
                          a = 255;
                      }),
                      false);
    ok &= Write("BumpGround/BumpGround.x", std::vector<uint8>(GroundX, GroundX + sizeof GroundX - 1));
    ok &= WriteNetpbm("BumpGround/BumpGround.ppm", 128, 128, Picture(128, 128, [](int x, int y, uint8& r, uint8& g, uint8& b, uint8& a) {
                          const bool tile = ((x / 32) + (y / 32)) % 2 == 0;
                          r = tile ? 190 : 150;
                          g = tile ? 170 : 140;
                          b = tile ? 120 : 110;
                          a = 255;
                      }),
                      false);
    ok &= WriteTga("BumpGround/BumpGroundNormal.tga", 128, 128, Picture(128, 128, [](int x, int, uint8& r, uint8& g, uint8& b, uint8& a) {
                       // Ridges across x: the slope of a sine.
                       NormalPack(std::cos(static_cast<float>(x) * 6.2831853f / 16) * 0.8f, 0, 1, r, g, b);
                       a = 255;
                   }));
    return ok ? 0 : 1;
}
