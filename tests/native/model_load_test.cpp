// Loading by file kind, file-name helpers, normals, bind matrices and the
// automatic bone assignment.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/skin.h"
#include "core/file_names.h"
#include "core/lib_core.h"
#include "core/native/platform_record.h"
#include "tests/native/lib_fixture.h"
#include "tools/qkp_write.h"

namespace {

using namespace QKL;

class ModelLoad : public LIB_FIXTURE {
protected:
    void SetUp() override {
        LIB_FIXTURE::SetUp();
        dir = testing::TempDir();
    }
    std::string Write(const std::string& name, const QKP_DESC& d) {
        const std::string path = dir + name;
        EXPECT_TRUE(FileBytesWrite(path.c_str(), QKP_Write(d)));
        return path;
    }
    std::string dir;
};

TEST(FileNames, ExtensionAndStem) {
    EXPECT_EQ(FileExtension("Model.QKP"), "QKP");
    EXPECT_EQ(FileExtension("archive.tar.mqo"), "mqo");
    EXPECT_EQ(FileExtension(".hidden"), "");
    EXPECT_EQ(FileExtension("noext"), "");
    EXPECT_EQ(FileExtension(("a." + std::string(300, 'x')).c_str()).size(), 255u);
    EXPECT_EQ(FileStem("dir/草原.QKP"), "dir/草原");
    EXPECT_EQ(FileStem("noext"), "");
    EXPECT_TRUE(FileExtensionIs("MODEL.Qkp", "qkp"));
    EXPECT_FALSE(FileExtensionIs("model.qkpx", "qkp"));
}

TEST_F(ModelLoad, ExtensionPicksTheReaderInAnyCase) {
    const QKP_DESC bar = QKP_SampleBar();
    for (const char* name : {"Model.QKP", "model.qkp", "model.Qkp"}) {
        lib->Model3_Free(3);  // nothing left over from the load before
        MODEL3* m = lib->Model3_Load(3, Write(name, bar).c_str());
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->PositionCount, 6) << name;
    }
    // An extension that matches no row runs no reader: the slot keeps what
    // it had, and is returned.
    for (const char* name : {"model.unknown"}) {
        MODEL3* m = lib->Model3_Load(3, Write(name, QKP_SampleCube()).c_str());
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->PositionCount, 6) << name;  // still the bar
    }
    // model.x goes to the .x importer, which starts the slot afresh; the
    // native build has no mesh loader, so it stays empty, with the reason logged.
    PlatformRecord::State().Log.clear();
    MODEL3* x = lib->Model3_Load(3, Write("model.x", QKP_SampleCube()).c_str());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->PositionCount, 0);
    ASSERT_FALSE(PlatformRecord::State().Log.empty());
    EXPECT_EQ(PlatformRecord::State().Log[0].rfind("X ", 0), 0u) << PlatformRecord::State().Log[0];
    // The last extension decides: a QKP's bytes under a Metasequoia name are
    // refused by that importer, which leaves the slot empty.
    PlatformRecord::State().Log.clear();
    MODEL3* q = lib->Model3_Load(3, Write("archive.tar.mqo", QKP_SampleCube()).c_str());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->PositionCount, 0);
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Log[0].rfind("MQO ", 0), 0u) << PlatformRecord::State().Log[0];
}

TEST_F(ModelLoad, MissingFileFreesTheSlotAndEmptyNameShowsAMessage) {
    lib->Model3_Init(4);
    const std::string path = dir + "ない.QKP";
    EXPECT_EQ(lib->Model3_Load(4, path.c_str()), nullptr);
    EXPECT_EQ(lib->Models[4], nullptr);
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Log[0], path + " を開くことができませんでした。");
    lib->Model3_Init(5);
    EXPECT_EQ(lib->Model3_Load(5, ""), nullptr);
    ASSERT_EQ(PlatformRecord::State().Messages.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Messages[0], "ファイル名が指定されていません。");
    EXPECT_NE(lib->Models[5], nullptr);  // untouched
}

TEST_F(ModelLoad, NativeLoadAsksForItsTextures) {
    QKP_DESC d = QKP_SampleCube();
    d.Textures = {QKP_TEXTURE_DESC{0, ""}, QKP_TEXTURE_DESC{1, "箱.png"}, QKP_TEXTURE_DESC{1, "b.qki"}};
    lib->Model3_Load(2, Write("textured.qkp", d).c_str());
    const auto& asked = PlatformRecord::State().TexturesLoaded;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Index, 1);
    EXPECT_EQ(asked[0].Path, "箱.png");
    EXPECT_EQ(asked[1].Slot, 2);
    EXPECT_FALSE(lib->Model3_TextureLoad(2, 128, "x.png"));  // above the references
    EXPECT_EQ(asked.size(), 2u);
}

// Two triangles sharing the edge (1, 2), in the planes z = 0 and x = 1.
QKP_DESC Hinge() {
    QKP_DESC d;
    d.Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {5, 5, 5}};
    d.Faces = {QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0},
               QKP_FACE_DESC{{{1, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}}, 0}};
    d.Bones.resize(2);
    return d;
}

TEST_F(ModelLoad, PositionNormalsAreAveragesNotRenormalised) {
    MODEL3* m = lib->Model3_Load(0, Write("hinge.qkp", Hinge()).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->Faces[0].FaceNormal.z, 1);
    EXPECT_FLOAT_EQ(m->Faces[1].FaceNormal.x, -1);
    EXPECT_FLOAT_EQ(m->DeformedNormals[0].z, 1);   // one face: its normal
    EXPECT_FLOAT_EQ(m->DeformedNormals[1].x, -0.5f);  // two faces: the plain mean
    EXPECT_FLOAT_EQ(m->DeformedNormals[1].z, 0.5f);
    EXPECT_EQ(m->DeformedNormals[4].x, 0);  // used by no face
    EXPECT_FLOAT_EQ(lib->ScratchFaceNormals[1].x, -1);
}

TEST_F(ModelLoad, DeformedPositionsStartAtTheBindPose) {
    MODEL3* m = lib->Model3_Load(0, Write("bind.qkp", Hinge()).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->DeformedPositions[3].z, 1.0f);
    EXPECT_EQ(m->DeformedPositions[4].x, 5.0f);
}

// One rule at load and every frame: a degenerate face keeps its zero normal
// (nothing non-finite spreads) and still counts in its corners' averages.
TEST_F(ModelLoad, DegenerateFaceHasNoNormalAndCountsAsTheFrameRebuildCounts) {
    QKP_DESC d = Hinge();
    d.Positions.push_back({2, 0, 0});  // 0, 1 and 5 lie on one line
    d.Faces.push_back(QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}}, 0});
    MODEL3* m = lib->Model3_Load(0, Write("flat.qkp", d).c_str());
    EXPECT_EQ(m->Faces[2].FaceNormal.x, 0);
    EXPECT_EQ(m->Faces[2].FaceNormal.z, 0);
    EXPECT_FLOAT_EQ(m->DeformedNormals[0].z, 0.5f);  // face 0's (0, 0, 1) and the degenerate face's zero
    EXPECT_TRUE(std::isfinite(m->DeformedNormals[1].x));
    EXPECT_EQ(m->DeformedNormals[5].x, 0);
    // The per-frame rebuild at the same (bind-pose) positions: the same bits.
    std::vector<vec3> atLoad(m->DeformedNormals.get(), m->DeformedNormals.get() + m->PositionCount);
    SkinNormalsRebuild(*m, lib->ScratchFaceNormals.get(), lib->ScratchVertexCounts.get(), nullptr, nullptr);
    EXPECT_EQ(std::memcmp(atLoad.data(), m->DeformedNormals.get(), atLoad.size() * sizeof(vec3)), 0);
}

// A quad repeating a point among its first three corners (the poles of a
// DXF sphere) has the normal of its plane, not the zero of its first three
// corners, at load and in the per-frame rebuild alike; a quad whose corners
// all lie in a line keeps zero.
TEST_F(ModelLoad, QuadRepeatingAPointTakesThePlaneOfAllItsCorners) {
    QKP_DESC d = Hinge();
    d.Positions.push_back({0, 2, 0});  // 5
    d.Positions.push_back({3, 0, 0});  // 6, on the line of 0 and 1
    d.Faces.push_back(QKP_FACE_DESC{{{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}}, 0});
    d.Faces.push_back(QKP_FACE_DESC{{{0, 0, 0, 0}, {1, 0, 0, 0}, {6, 0, 0, 0}, {1, 0, 0, 0}}, 0});
    MODEL3* m = lib->Model3_Load(0, Write("pole.qkp", d).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->Faces[2].FaceNormal.z, 1);  // (0, 0, 0), (1, 0, 0), (0, 2, 0) wound as face 0
    EXPECT_EQ(m->Faces[2].FaceNormal.x, 0);
    EXPECT_EQ(m->Faces[3].FaceNormal.x, 0);
    EXPECT_EQ(m->Faces[3].FaceNormal.y, 0);
    EXPECT_EQ(m->Faces[3].FaceNormal.z, 0);
    const vec3 atLoad = m->Faces[2].FaceNormal;
    SkinNormalsRebuild(*m, lib->ScratchFaceNormals.get(), lib->ScratchVertexCounts.get(), nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&atLoad, &m->Faces[2].FaceNormal, sizeof atLoad), 0);
}

TEST_F(ModelLoad, DisplacementModeRebuildsTheNormalListInFirstUseOrder) {
    lib->Model3_Load(0, Write("hinge7.qkp", Hinge()).c_str());
    MODEL3* m = lib->Models[0].get();
    m->RenderMode = RenderDisplacement;
    ASSERT_TRUE(lib->Model3_NormalsCompute(m));
    // Distinct averaged normals: p0 (0,0,1), p1 = p2 (-.5,0,.5), p3 (-1,0,0).
    ASSERT_EQ(m->NormalCount, 3);
    EXPECT_EQ(m->Faces[0].Corners[0].Normal, 0);
    EXPECT_EQ(m->Faces[0].Corners[1].Normal, 1);
    EXPECT_EQ(m->Faces[0].Corners[2].Normal, 1);
    EXPECT_EQ(m->Faces[1].Corners[1].Normal, 2);
    EXPECT_FLOAT_EQ(m->Normals[2].x, -1);
    EXPECT_FALSE(lib->Model3_NormalsCompute(nullptr));
}

// Without the scratch buffers LibInit allocates, the call counts with
// counters of its own: the averages and the rebuilt list of render mode 7
// are still made. Where it cannot work at all (no room for the averages),
// it says so (false and a log line) instead of keeping the stored normals
// and reporting success.
TEST_F(ModelLoad, NormalsWithoutScratchBuffersAreMadeAndWithoutRoomAreAFailure) {
    lib->Model3_Load(0, Write("hinge_bare.qkp", Hinge()).c_str());
    MODEL3* m = lib->Models[0].get();
    m->RenderMode = RenderDisplacement;
    ASSERT_TRUE(lib->Model3_NormalsCompute(m));
    const int32 rebuilt = m->NormalCount;
    const vec3 averaged = m->DeformedNormals[0];
    m->NormalCount = 1;
    m->DeformedNormals[0] = vec3{9, 9, 9};
    lib->ScratchVertexCounts.reset();
    PlatformRecord::State().Log.clear();
    EXPECT_TRUE(lib->Model3_NormalsCompute(m));
    EXPECT_EQ(m->NormalCount, rebuilt);
    EXPECT_EQ(m->DeformedNormals[0].x, averaged.x);
    EXPECT_TRUE(PlatformRecord::State().Log.empty());

    const int32 stored = m->NormalCount;
    m->DeformedNormals.reset();
    EXPECT_FALSE(lib->Model3_NormalsCompute(m));
    EXPECT_EQ(m->NormalCount, stored);  // not rebuilt
    ASSERT_EQ(PlatformRecord::State().Log.size(), 1u);
    EXPECT_EQ(PlatformRecord::State().Log[0], "QK.Model3_NormalsCompute() 作業領域がないため頂点の法線を計算できません (頂点数 5)");
    // A model without positions needs no counters: nothing to fail at.
    MODEL3& empty = Model(1);
    EXPECT_TRUE(lib->Model3_NormalsCompute(&empty));
}

QKP_DESC BoneLine(int bones) {
    QKP_DESC d;
    d.Positions = {{3.5f, 0, 0}, {1.2f, 0, 0}, {40, 0, 0}};
    d.Skin = {{0, 0, 0, 1}, {0, 0, 0, 1}, {9, 9, 0.5f, 0}};
    d.Bones.resize(bones);
    for (int b = 1; b < bones; ++b) d.Bones[b].Pose.Translation = vec3{static_cast<float>(b), 0, 0};
    return d;
}

TEST_F(ModelLoad, BonesAssignedToTheNearestCentreLowerIndexOnATie) {
    // Bones 1 to 5 at x = 1..5, all children of the root: each centre is its
    // own position. 3.5 lies halfway between bones 3 and 4.
    MODEL3* m = lib->Model3_Load(0, Write("line.qkp", BoneLine(6)).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->VertexSkin[0].BoneA, 3);
    EXPECT_EQ(m->VertexSkin[1].BoneA, 1);
    EXPECT_EQ(m->VertexSkin[0].BoneB, 0);
    EXPECT_EQ(m->VertexSkin[0].WeightA, 1.0f);
    EXPECT_EQ(m->VertexSkin[2].BoneA, 9);  // not marked for assignment
    EXPECT_EQ(m->VertexSkin[2].WeightA, 0.5f);
}

TEST_F(ModelLoad, CentresAverageABoneWithItsChildren) {
    QKP_DESC d = BoneLine(6);
    d.Bones[5].Parent = 2;  // bone 2's centre: mean of x = 2 and bone 5 at 2 + 5
    d.Positions[0] = vec3{4.5f, 0, 0};
    MODEL3* m = lib->Model3_Load(0, Write("tree.qkp", d).c_str());
    EXPECT_FLOAT_EQ(m->BoneCentres[2].x, 4.5f);
    EXPECT_FLOAT_EQ(lib->Model3_BonePosition(0, 5).x, 7.0f);
    EXPECT_EQ(m->VertexSkin[0].BoneA, 2);  // on bone 2's centre, though bone 4 sits nearer than bone 2 itself
}

TEST_F(ModelLoad, OneBoneGivesBoneOneToEveryAssignedPosition) {
    MODEL3* m = lib->Model3_Load(0, Write("one.qkp", BoneLine(1)).c_str());
    EXPECT_EQ(m->VertexSkin[0].BoneA, 1);
    EXPECT_EQ(m->VertexSkin[1].BoneA, 1);
    EXPECT_FALSE(lib->Model3_BonesAssign(nullptr));
}

TEST_F(ModelLoad, BindMatricesChainParentsOfLowerIndex) {
    QKP_DESC d = BoneLine(4);
    d.Bones[2].Parent = 1;
    d.Bones[1].Parent = 3;  // a parent of higher index is not chained
    lib->Model3_Load(0, Write("chain.qkp", d).c_str());
    EXPECT_EQ(lib->Model3_BonePosition(0, 0).x, 0);
    EXPECT_EQ(lib->Model3_BonePosition(0, 1).x, 1);
    EXPECT_EQ(lib->Model3_BonePosition(0, 2).x, 3);
    EXPECT_EQ(lib->Model3_BonePosition(0, 3).x, 3);
}


#if !defined(__SANITIZE_ADDRESS__)
// In a death-test child: the library's limits at polygonMax, the address
// space capped just above what the process now uses, then the load. Exits 0
// when the file was refused for memory and the slot freed.
[[noreturn]] void LoadWithMemoryCapped(const std::string& path, int32 polygonMax) {
    PlatformRecord::Reset();
    LIB_CORE lib;
    lib.Setting.PolygonMax = polygonMax;
    if (!lib.ScratchBuffersAllocate()) std::_Exit(2);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    // 64 MiB more than now: the positions alone would take 96 MiB.
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit limit{cap, cap};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const MODEL3* m = lib.Model3_Load(0, path.c_str());
    bool logged = false;
    for (const std::string& line : PlatformRecord::State().Log)
        logged |= line == path + ": メモリを確保できませんでした。";  // the one allocation guard's line
    std::_Exit(m == nullptr && lib.Models[0] == nullptr && logged ? 0 : 1);
}
#endif

// A file of 23 bytes announcing as many positions, normals, colours and UVs
// as the library's limits allow: with less memory than that takes, the
// reader's allocation fails, the file is refused and the slot freed, and the
// process goes on. Run in a child whose address space is capped just above
// what it already uses.
TEST(ModelLoadMemory, AnAllocationThatFailsRefusesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves address space of its own";
#else
    const std::string path = testing::TempDir() + "model_load_huge.qkp";
    std::vector<uint8> bytes = {'Q', 'K', 'P'};
    auto put = [&bytes](int32 v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8>(v >> shift));
    };
    const int32 polygonMax = 2000000, vertexMax = 4 * polygonMax;
    put(2006000);
    for (int i = 0; i < 4; ++i) put(vertexMax);
    ASSERT_TRUE(FileBytesWrite(path.c_str(), bytes));
    EXPECT_EXIT(LoadWithMemoryCapped(path, polygonMax), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
