// The 2D animation slots on the library object: loading, freeing, the clocks,
// the per-frame updates and what the drawing submits.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/motion.h"
#include "anim2d/screen_values.h"
#include "core/file_bytes.h"
#include "core/lib_core.h"
#include "core/platform.h"
#include "core/texts.h"

namespace QKL {

// The bone matrices live on the heap, one row of BoneMax per slot; the part matrices are members.
// All of them start as the identity, so a slot that is read before its first update moves nothing.
ANIM2D::ANIM2D()
    : QKB_BindMatrix(new MATRIX[QKB_SlotCount][BoneMax]), QKB_PoseMatrix(new MATRIX[QKB_SlotCount][BoneMax]) {
    for (int32 s = 0; s < QKB_SlotCount; ++s)
        for (int32 j = 0; j < BoneMax; ++j) {
            MatrixIdentity(&QKB_BindMatrix[s][j]);
            MatrixIdentity(&QKB_PoseMatrix[s][j]);
        }
    // The inner loop includes QKA_PartMax itself, since each row holds QKA_PartMax + 1 entries: 33
    // matrices for 32 parts.
    for (int32 s = 0; s < QKA_SlotCount; ++s)
        for (int32 j = 0; j <= QKA_PartMax; ++j) {
            MatrixIdentity(&QKA_LocalMatrix[s][j]);
            MatrixIdentity(&QKA_WorldMatrix[s][j]);
        }
}

namespace {

// The array reference makes the size part of the type, so a name longer than NameSize - 1 bytes is
// cut and still terminated. Null becomes the empty name. text must not overlap out, which snprintf
// does not allow.
void NameCopy(char (&out)[NameSize], const char* text) { std::snprintf(out, sizeof out, "%s", text ? text : ""); }

// The version words: too old, too new, or one this library reads (or
// skips, for the versions between the ones it reads).
enum VERSION_RULE { VersionOld, VersionNew, VersionKnown };

// Both ends count as known: for QKA, 2003000 and 2004050 pass and 2002999 is too old. A number in
// between, such as 2003500, passes too, so the loaders test the exact versions again before they
// parse.
VERSION_RULE VersionRule(int32 version, int32 oldest, int32 newest) {
    if (version < oldest) return VersionOld;
    if (version > newest) return VersionNew;
    return VersionKnown;
}

// Expects VersionOld or VersionNew; anything but VersionOld gets the "too new" text, so callers
// rule out VersionKnown first.
void VersionMessage(LIB_CORE& lib, const char* kind, VERSION_RULE rule, const char* path) {
    char text[1024];
    if (rule == VersionOld)
        std::snprintf(text, sizeof text, TextLocal("%s形式のバージョンが古いので\n読み込むことができません。\n\n%s"), kind, path);
    else
        std::snprintf(text, sizeof text,
                      TextLocal("%s形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s"),
                      kind, path);
    lib.MessageShow(text);
}

// Shows nothing itself: it puts the text in the report, which the loaders hand to
// Model3_ReadReportPublish next. It has to run after the parse, which sets Refusal, and before the
// publishing.
void BrokenMessage(MODEL_READ_REPORT& report, const char* kind, const char* path) {
    char text[1024];
    std::snprintf(text, sizeof text, TextLocal("%s ファイルが壊れています。\n%s\n\n%s"), kind, report.Refusal.c_str(), path);
    report.Message = text;
}

// The steps every load starts with: a name, a slot of the kind, a file that
// opens, the kind's tag. False (after the user or the log was told) when
// one of them is missing.
bool LoadStart(LIB_CORE& lib, const char* kind, int32 slot, int32 slots, const char* path, FILE_BYTES& bytes,
               int32& version) {
    if (!path || !path[0]) {
        lib.MessageShow(TextLocal("ファイル名が指定されていません。"));
        return false;
    }
    // The slot is checked before the file is opened, and callers index their arrays by it only
    // after this function returned true.
    if (!SlotValid(slot, slots)) {
        lib.LogPrint(TextLocal("%s %s: スロット %d は 0 ～ %d の外です"), kind, path, static_cast<int>(slot), static_cast<int>(slots - 1));
        return false;
    }
    if (!FileBytesRead(path, bytes)) {
        lib.LogPrint(TextLocal("%s を開くことができませんでした。"), path);
        return false;
    }
    char tag[4];
    // The header is only looked at: bytes stays whole, and QKA_Parse reads the tag and version
    // again from the first byte.
    version = Anim2D_HeaderPeek(bytes.Data, bytes.Size, tag);
    if (std::strcmp(tag, kind) != 0) {
        char text[1024];
        std::snprintf(text, sizeof text, TextLocal("%s は、%s形式ではありません。"), path, kind);
        lib.MessageShow(text);
        return false;
    }
    return true;
}

}  // namespace

// --- bone animations ----------------------------------------------------------

int32 LIB_CORE::QKB_Load(int32 slot, const char* path) {
    FILE_BYTES bytes;
    int32 version = 0;
    // A return here, or at the version test below, leaves the slot with the animation it had.
    if (!LoadStart(*this, "QKB", slot, QKB_SlotCount, path, bytes, version)) return 0;
    const VERSION_RULE rule = VersionRule(version, QKB_VersionOldest, QKB_VersionNewest);
    if (rule != VersionKnown) {
        VersionMessage(*this, "QKB", rule, path);
        return 0;
    }
    // The versions between the two this reader reads have nothing to read:
    // the slot keeps what it holds.
    if (version == 2004000 || version == 2004020) {
        // The parse fills a separate record, so the slot never holds one that is still being read.
        std::unique_ptr<QKB> record(new QKB());
        MODEL_READ_REPORT report;
        const bool read = QKB_Parse(*record, bytes.Data, bytes.Size, report) == Anim2D_Read;
        if (!read) BrokenMessage(report, "QKB", path);
        // The report is published after a successful read as well, not just after a refusal.
        Model3_ReadReportPublish(*this, "QKB", path, report);
        // Freeing also releases the old record's textures. It must come before the new record
        // moves in, because it resets the slot's pointer.
        QKB_Free(slot);  // a failed read leaves the slot empty, never half-read
        if (!read) return 0;
        Anim2D.QKB_Slots[slot] = std::move(record);
    }
    // For a skipped version this is the slot's earlier record: it takes the new file name and its
    // textures are loaded again. With an empty slot there is nothing to activate, and the load
    // returns 0.
    QKB* record = Anim2D.QKB_Slots[slot].get();
    if (!record) return 0;
    Anim2D.QKB_Active[slot] = 1;
    NameCopy(record->FileName, path);
    record->SourceKind = 2;
    // NOTE: each reference loads its own file (not the QKB file itself).
    for (int32 t = 0; t < record->TextureCount && t < TextureMax; ++t)
        if (record->Textures[t].HasFile == 1) QKB_TextureLoad(slot, t, record->Textures[t].FileName);
    FrameTimeReset();
    return 1;
}

// Reads a file without touching any slot; the caller owns the record. Null means no path, a file
// that did not open or a refused parse. The report is published once the parse ran, but without
// the message QKB_Load adds for a refusal.
std::unique_ptr<QKB> LIB_CORE::QKB_Read(const char* path) {
    FILE_BYTES bytes;
    if (!path || !FileBytesRead(path, bytes)) return nullptr;
    std::unique_ptr<QKB> record(new QKB());
    MODEL_READ_REPORT report;
    const bool read = QKB_Parse(*record, bytes.Data, bytes.Size, report) == Anim2D_Read;
    Model3_ReadReportPublish(*this, "QKB", path, report);
    return read ? std::move(record) : nullptr;
}

bool LIB_CORE::QKB_TextureLoad(int32 slot, int32 index, const char* path) {
    if (!SlotValid(slot, QKB_SlotCount) || !SlotValid(index, TextureMax)) return false;
    // A reference into the slot's table, so the result of the load replaces the released handle at
    // once. After a failure the entry is 0 and the record keeps its earlier width and height.
    int32& handle = Anim2D.QKB_Textures[slot][index];
    Platform::TextureRelease(handle);
    int32 width = 0, height = 0;
    handle = Platform::TextureFileLoad(path, &width, &height);
    if (handle == 0) return false;
    // A slot without a record can still take a texture; then only the size has nowhere to go.
    if (QKB* record = Anim2D.QKB_Slots[slot].get()) {
        record->Textures[index].Width = width;
        record->Textures[index].Height = height;
    }
    return true;
}

void LIB_CORE::QKB_Free(int32 slot) {
    if (!SlotValid(slot, QKB_SlotCount)) return;
    // Each handle is set to 0 once released, so that no later load or free releases the same
    // texture again, and QKB_TrianglesBuild sees no texture there.
    for (int32& handle : Anim2D.QKB_Textures[slot]) {
        Platform::TextureRelease(handle);
        handle = 0;
    }
    Anim2D.QKB_Slots[slot].reset();
    Anim2D.QKB_Active[slot] = 0;
}

void LIB_CORE::QKB_FreeAll() {
    for (int32 slot = 0; slot < QKB_SlotCount; ++slot) QKB_Free(slot);
}

int32 LIB_CORE::QKB_PositionSet(QKB* record, float x, float y) {
    if (!record) return 0;
    // The offset is added when the triangles are built, so a new position shows in the next build
    // without another QKB_Update.
    record->Position = vec2{x, y};
    return 1;
}

int32 LIB_CORE::QKB_MotionSet(QKB* record, int32 motion) {
    if (!record || motion < 0 || motion >= record->MotionCount) return 0;
    // Setting the motion that already runs succeeds and leaves its frame alone, so a caller may
    // repeat the call every frame. Only a change starts again at frame 0.
    if (motion != record->Motion) {
        record->Motion = motion;
        record->Frame = 0;
    }
    return 1;
}

void LIB_CORE::QKB_KeyFind(int32 slot) {
    if (!SlotValid(slot, QKB_SlotCount) || !Anim2D.QKB_Slots[slot]) return;
    QKB_KeySegmentsFind(*Anim2D.QKB_Slots[slot]);
}

void LIB_CORE::QKB_Update() {
    for (int32 slot = 0; slot < QKB_SlotCount; ++slot) {
        QKB* record = Anim2D.QKB_Slots[slot].get();
        if (!record || Anim2D.QKB_Active[slot] != 1) continue;
        // Each step uses the one before: the key segments feed the sampling, the sampled bones
        // feed the matrices, and QKB_Deform needs both matrix rows of the slot. The search is
        // repeated here so that a frame or motion set since the last clock step counts.
        QKB_KeyFind(slot);
        QKB_BonesSample(*record);
        QKB_PoseMatricesBuild(*record, Anim2D.QKB_PoseMatrix[slot]);
        QKB_BindMatricesBuild(*record, Anim2D.QKB_BindMatrix[slot]);
        QKB_Deform(*record, Anim2D.QKB_BindMatrix[slot], Anim2D.QKB_PoseMatrix[slot]);
    }
}

int32 LIB_CORE::QKB_TrianglesBuild(int32 slot, std::vector<QKB_TRIANGLES>& batches) const {
    // The batches are reused from frame to frame: their lists keep their
    // storage, so a steady animation allocates nothing while it is drawn.
    std::size_t used = 0;
    // A slot that is invalid, inactive or empty gives a null record, which ends the loop below at
    // once; the batches are still emptied and the result is 0.
    const bool drawn = SlotValid(slot, QKB_SlotCount) && Anim2D.QKB_Active[slot] == 1 && Anim2D.QKB_Slots[slot];
    const QKB* record = drawn ? Anim2D.QKB_Slots[slot].get() : nullptr;
    for (int32 i = 0; record && i < record->MaterialCount && i < MaterialMax; ++i) {
        const QKB& r = *record;
        const MATERIAL2D& material = r.Materials[i];
        // An undrawn material takes no batch, so batch numbers and material numbers can differ: if
        // material 0 is skipped, material 1 fills batch 0. The Material field keeps the link.
        if (material.DrawMode == 0) continue;
        if (used == batches.size()) batches.emplace_back();
        QKB_TRIANGLES& batch = batches[used++];
        batch.Corners.clear();
        batch.CornerCounts.clear();
        batch.Material = i;
        batch.Texture = material.Texture >= 0 && material.Texture < TextureMax ? Anim2D.QKB_Textures[slot][material.Texture] : 0;
        // The faces are scanned once per drawn material, which groups the triangles by material
        // and keeps the face order within each group.
        for (const FACE2D& face : r.Faces) {
            if (face.Used != 1 || face.Material != i) continue;
            // A face becomes a fan around its corner 0: four corners give the triangles 0 1 2 and
            // 0 2 3. Fewer than three corners give none.
            for (int32 t = 0; t + 2 < face.CornerCount; ++t) {
                const CORNER2D* corners[3] = {&face.Corners[0], &face.Corners[t + 1], &face.Corners[t + 2]};
                CORNER2D_DRAW out[3];
                bool whole = true;
                for (int32 c = 0; c < 3 && whole; ++c) {
                    const CORNER2D& corner = *corners[c];
                    // A corner without a position drops its triangle, as there is no place to draw
                    // it. A missing colour or texture coordinate only falls back, to the
                    // material's colour or to 0, 0.
                    if (corner.Position >= r.DeformedPositions.size()) {
                        whole = false;
                        break;
                    }
                    const vec2 p = r.DeformedPositions[corner.Position];
                    color4 source = material.Color;
                    if (r.UseVertexColors == 1 && corner.Color < r.Colors.size()) source = r.Colors[corner.Color];
                    const float channels[4] = {source.r, source.g, source.b, source.a};
                    int32 rgba[4];
                    // ColorScale works as a factor on 0..255: at 255 a channel of 200 stays 200,
                    // at 0 it becomes 0.
                    for (int32 k = 0; k < 4; ++k) rgba[k] = ScreenTruncate(r.ColorScale[k] / 255.0f * channels[k]);
                    const vec2 uv = corner.Uv < r.Uvs.size() ? r.Uvs[corner.Uv] : vec2{0, 0};
                    // The offset is added before the conversion to whole pixels, so fractions add
                    // up: 10.6 and 0.6 are converted as 11.2.
                    out[c] = CORNER2D_DRAW{ScreenTruncate(p.x + r.Position.x), ScreenTruncate(p.y + r.Position.y),
                                           rgba[0], rgba[1], rgba[2], rgba[3], uv.x, uv.y};
                }
                if (!whole) continue;
                batch.Corners.insert(batch.Corners.end(), out, out + 3);
                // One entry per triangle, not per face: a four-cornered face pushes 4 twice, which
                // keeps this list in step with the triples in Corners.
                batch.CornerCounts.push_back(face.CornerCount);
            }
        }
    }
    // Entries past the ones used stay for later frames, emptied.
    for (std::size_t b = used; b < batches.size(); ++b) {
        batches[b].Corners.clear();
        batches[b].CornerCounts.clear();
        batches[b].Material = -1;
    }
    // Callers must go by this count and not by batches.size(), which can include emptied entries
    // from earlier frames.
    return static_cast<int32>(used);
}

// --- frame animations ----------------------------------------------------------

void LIB_CORE::QKA_Init(int32 slot) {
    if (!SlotValid(slot, QKA_SlotCount)) return;
    Anim2D.QKA_Current = slot;
    // The old record is hidden and, being replaced, freed with its images.
    if (QKA* old = Anim2D.QKA_Slots[slot].get()) old->Visible = 0;
    // The handles belong to the slot and not to the record, so replacing the record would not
    // release them. Clearing Exists makes QKA_MatricesUpdate use identity local matrices until
    // image 0 is loaded.
    for (int32 i = 0; i < QKA_ImageMax; ++i) {
        Platform::TextureRelease(Anim2D.QKA_ImageTextures[slot][i]);
        Anim2D.QKA_ImageTextures[slot][i] = 0;
        Anim2D.QKA_ImageInfo[slot][i] = QKA_IMAGE_INFO{};
    }
    Anim2D.QKA_Slots[slot].reset(new QKA());
    Anim2D.QKA_Slots[slot]->Slot = slot;
    Anim2D.QKA_Active[slot] = 1;
}

int32 LIB_CORE::QKA_Load(int32 slot, const char* path) {
    FILE_BYTES bytes;
    int32 version = 0;
    if (!LoadStart(*this, "QKA", slot, QKA_SlotCount, path, bytes, version)) return 0;
    // From here the old animation is gone, whatever follows: a version out of range returns 0 with
    // a fresh, empty record in the slot.
    QKA_Init(slot);
    const VERSION_RULE rule = VersionRule(version, QKA_VersionOldest, QKA_VersionNewest);
    if (rule != VersionKnown) {
        VersionMessage(*this, "QKA", rule, path);
        return 0;
    }
    // Fetched after QKA_Init, which replaces the record. The second QKA_Init below ends this
    // pointer's life, so that branch must return without using it.
    QKA* record = Anim2D.QKA_Slots[slot].get();
    // Other versions within the range skip the parse and go on with the default record: it has no
    // images, so nothing is drawn, yet the load returns 1.
    if (version == 2003000 || version == 2004000 || version == 2004050) {
        MODEL_READ_REPORT report;
        const bool read = QKA_Parse(*record, bytes.Data, bytes.Size, report) == Anim2D_Read;
        if (!read) BrokenMessage(report, "QKA", path);
        Model3_ReadReportPublish(*this, "QKA", path, report);
        if (!read) {
            QKA_Init(slot);  // nothing half-read stays in the slot
            return 0;
        }
    }
    Anim2D.QKA_Active[slot] = 1;
    record->Visible = 1;
    NameCopy(record->FileName, path);
    for (int32 i = 0; i < record->ImageCount; ++i) QKA_ImageLoad(slot, i, record->ImageFiles[i]);
    // Files before part names store no usable pivots: the middle of each image.
    if (record->Version <= 2004000)
        for (int32 i = 0; i < record->ImageCount; ++i) {
            // Needs the sizes from the image loads above. A width of 33 gives 16; an image that
            // failed to load counts as 32 wide and also gives 16.
            record->PivotX[i] = static_cast<int32>(static_cast<float>(Anim2D.QKA_ImageInfo[slot][i].Width) * 0.5f);
            record->PivotY[i] = static_cast<int32>(static_cast<float>(Anim2D.QKA_ImageInfo[slot][i].Height) * 0.5f);
        }
    FrameTimeReset();
    return 1;
}

void LIB_CORE::QKA_Hide(int32 slot) {
    if (!SlotValid(slot, QKA_SlotCount)) return;
    // Only the drawing looks at Visible. The clocks and updates test QKA_Active, so a hidden
    // animation keeps running.
    if (QKA* record = Anim2D.QKA_Slots[slot].get()) record->Visible = 0;
}

void LIB_CORE::QKA_HideAll() {
    for (int32 slot = 0; slot < QKA_SlotCount; ++slot) QKA_Hide(slot);
}

void LIB_CORE::QKA_ImageLoad(int32 slot, int32 index, const char* path) {
    if (!SlotValid(slot, QKA_SlotCount) || !SlotValid(index, QKA_ImageMax) || !path) return;
    QKA_IMAGE_INFO& info = Anim2D.QKA_ImageInfo[slot][index];
    info.Exists = 1;
    NameCopy(info.Name, path);  // first: the path may be the record's own name
    // From here path is the slot's own copy. The caller's pointer may be the ImageFiles entry the
    // next line writes to, and source and target must not overlap.
    path = info.Name;
    if (QKA* record = Anim2D.QKA_Slots[slot].get()) NameCopy(record->ImageFiles[index], path);
    int32& handle = Anim2D.QKA_ImageTextures[slot][index];
    Platform::TextureRelease(handle);
    int32 width = 0, height = 0;
    handle = Platform::TextureFileLoad(path, &width, &height);
    info.Width = handle ? width : 32;
    info.Height = handle ? height : 32;
}

int32 LIB_CORE::QKA_PositionSet(QKA* record, float x, float y) {
    if (!record) return 0;
    record->Position = vec2{x, y};
    return 1;
}

int32 LIB_CORE::QKA_MotionSet(QKA* record, int32 motion) {
    if (!record || motion < 0 || motion >= record->MotionCount) return 0;
    if (motion != record->Motion) {
        // The parts keep the key segments of the old motion until the next QKA_KeyFind;
        // QKA_PartsSample guards against an index the new track does not have.
        record->Motion = motion;
        record->Frame = 0;
    }
    return 1;
}

void LIB_CORE::QKA_KeyFind(int32 slot) {
    if (!SlotValid(slot, QKA_SlotCount) || !Anim2D.QKA_Slots[slot]) return;
    QKA_KeySegmentsFind(*Anim2D.QKA_Slots[slot]);
}

void LIB_CORE::QKA_Update() {
    for (int32 slot = 0; slot < QKA_SlotCount; ++slot) {
        QKA* record = Anim2D.QKA_Slots[slot].get();
        if (!record || Anim2D.QKA_Active[slot] != 1) continue;
        // Search first, then sampling. The matrices are not built here: QKA_MatricesUpdate has to
        // follow before the quads are built, or they show the previous pose.
        QKA_KeyFind(slot);
        QKA_PartsSample(*record);
    }
}

void LIB_CORE::QKA_MatricesUpdate() {
    for (int32 slot = 0; slot < QKA_SlotCount; ++slot) {
        const QKA* record = Anim2D.QKA_Slots[slot].get();
        if (!record || Anim2D.QKA_Active[slot] != 1) continue;
        QKA_MatricesBuild(*record, Anim2D.QKA_ImageInfo[slot][0].Exists == 0, Anim2D.QKA_LocalMatrix[slot],
                          Anim2D.QKA_WorldMatrix[slot]);
    }
}

int32 LIB_CORE::QKA_QuadsBuild(int32 slot, QKA_QUAD* quads) const {
    if (!SlotValid(slot, QKA_SlotCount) || Anim2D.QKA_Active[slot] != 1 || !Anim2D.QKA_Slots[slot]) return 0;
    const QKA& r = *Anim2D.QKA_Slots[slot];
    if (r.Visible != 1) return 0;
    int32 count = 0;
    // Part 0 stands for the screen and is never drawn, so quads needs room for at most 31 entries.
    for (int32 j = 1; j < r.PartCount && j < QKA_PartMax; ++j) {
        const PART& part = r.Parts[j];
        const int32 i = part.Image;
        // An image the animation does not have skips the part.
        if (part.Shown != 1 || i < 0 || i >= r.ImageCount || Anim2D.QKA_ImageTextures[slot][i] == 0) continue;
        const float w = static_cast<float>(Anim2D.QKA_ImageInfo[slot][i].Width);
        const float h = static_cast<float>(Anim2D.QKA_ImageInfo[slot][i].Height);
        const float px = static_cast<float>(r.PivotX[i]), py = static_cast<float>(r.PivotY[i]);
        // The corners are laid out around the pivot, which sits at the part's origin, so the part
        // turns and scales about it. An image 100 wide with its pivot at 50 runs from -50 to 50.
        const float xs[4] = {-px, w - px, w - px, -px};
        const float ys[4] = {-py, -py, h - py, h - py};
        // The coordinates stop one percent short of each edge: of an image 200 wide, about 2
        // pixels on each side are left out.
        const float us[4] = {0.01f, 0.99f, 0.99f, 0.01f};
        const float vs[4] = {0.01f, 0.01f, 0.99f, 0.99f};
        // Taken only after the skip test, so the quads lie without gaps and Part tells which part
        // each one came from.
        QKA_QUAD& quad = quads[count++];
        quad.Part = j;
        quad.Texture = Anim2D.QKA_ImageTextures[slot][i];
        int32 rgba[4];
        // A track with a single key passes its stored colour on unclamped, so the range is
        // enforced here: -5 becomes 0 and 300 becomes 255.
        for (int32 k = 0; k < 4; ++k) rgba[k] = part.Color[k] < 0 ? 0 : part.Color[k] > 255 ? 255 : part.Color[k];
        for (int32 c = 0; c < 4; ++c) {
            vec3 at;
            VectorTransform(&at, xs[c], ys[c], 0, Anim2D.QKA_WorldMatrix[slot][j]);
            quad.Corners[c] = CORNER2D_DRAW{ScreenTruncate(at.x + r.Position.x), ScreenTruncate(at.y + r.Position.y),
                                            rgba[0], rgba[1], rgba[2], rgba[3], us[c], vs[c]};
        }
    }
    return count;
}

void LIB_CORE::Anim2D_ClocksStep() {
    // Frame animations run while active; bone animations as soon as they
    // hold a record. One frame per call for both.
    for (int32 slot = 0; slot < QKA_SlotCount; ++slot) {
        QKA* r = Anim2D.QKA_Slots[slot].get();
        // Motion indexes Motions below, so its range is tested before the clock runs.
        if (!r || Anim2D.QKA_Active[slot] != 1 || r->Motion < 0 || r->Motion >= MotionMax) continue;
        ClockStep(r->Frame, r->FrameAccumulator, 1.0f, r->Motions[r->Motion].FrameCount, nullptr,
                  [this, slot] { QKA_KeyFind(slot); });
    }
    for (int32 slot = 0; slot < QKB_SlotCount; ++slot) {
        QKB* r = Anim2D.QKB_Slots[slot].get();
        // QKB_Active is not tested: an inactive slot's frame moves on, while QKB_Update leaves its
        // pose alone.
        if (!r || r->Motion < 0 || r->Motion >= MotionMax) continue;
        ClockStep(r->Frame, r->FrameAccumulator, 1.0f, r->Motions[r->Motion].FrameCount, nullptr,
                  [this, slot] { QKB_KeyFind(slot); });
    }
}

}  // namespace QKL
