// The .x mesh loader of the platform: D3DX parses the file into a mesh on
// the library's device, which is copied out as plain lists.
#include <d3dx9.h>

#include <cstdio>

#include "core/platform.h"
#include "core/win32/qk.h"
#include "import/x_read.h"
#include "core/texts.h"
#include "core/win32/wide.h"

namespace QKL::Platform {

namespace {

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing;
// a null pointer is accepted, which lets failure paths release whatever they may hold.
template <class T>
void Release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The localised text serves as the format string, so a translation must keep %s before %08lx.
// E_FAIL, for instance, is written as 0x80004005.
std::string Failure(const char* call, HRESULT hr) {
    char text[160];
    std::snprintf(text, sizeof text, TextLocal("%s が失敗しました (0x%08lx)"), call, static_cast<unsigned long>(hr));
    return text;
}

// The tick difference is scaled by the counter's frequency: 25000 ticks at 10 MHz give 2.5 ms.
double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// Needs the library's device to exist. Until D3DX has parsed the file, out is left as it was; a
// failure after that returns false with out partly filled, so the return value decides whether the
// lists are usable.
bool MeshFileLoad(const char* path, X_MESH& out, std::string& refusal) {
    if (!QK.Device) {
        refusal = TextLocal("Direct3D デバイスがありません");
        return false;
    }
    constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 0x112: 32-byte vertices
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    HRESULT hr = D3DXLoadMeshFromXW(WideFrom932(path).c_str(), D3DXMESH_SYSTEMMEM, QK.Device, nullptr, &materials, nullptr, &materialCount,
                                    &mesh);
    QueryPerformanceCounter(&end);
    if (FAILED(hr) || !mesh) {
        refusal = Failure("D3DXLoadMeshFromXW", hr);
        Release(materials);
        Release(mesh);
        return false;
    }
    out = X_MESH{};
    out.Loaded = true;
    out.LoadMilliseconds = Milliseconds(start, end);
    // The material list and the texture names it points to lie inside the D3DX buffer, so they are
    // read before that buffer is released.
    if (materials && materialCount) {
        const D3DXMATERIAL* list = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        for (DWORD i = 0; i < materialCount; ++i) {
            X_MESH::MATERIAL m;
            const D3DCOLORVALUE& d = list[i].MatD3D.Diffuse;
            m.Diffuse = color4{d.r, d.g, d.b, d.a};
            if (list[i].pTextureFilename) m.TextureFile = list[i].pTextureFilename;
            out.Materials.push_back(m);
        }
    }
    Release(materials);

    // The copy loop below reads the vertices as FILE_VERTEX, so a mesh in another layout is cloned
    // into this one first. Passing the mesh's own options keeps its index width.
    if (mesh->GetFVF() != Fvf) {
        ID3DXMesh* cloned = nullptr;
        hr = mesh->CloneMeshFVF(mesh->GetOptions(), Fvf, QK.Device, &cloned);
        Release(mesh);
        if (FAILED(hr) || !cloned) {
            refusal = Failure("CloneMeshFVF", hr);
            Release(cloned);
            return false;
        }
        mesh = cloned;
    }

    bool ok = true;
    const DWORD faces = mesh->GetNumFaces();
    const DWORD vertices = mesh->GetNumVertices();
    out.FaceCount = static_cast<int32>(faces);
    // Taken from the mesh that is actually copied, after any clone; it selects the element type
    // when the index buffer is read.
    out.Indices32 = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;

    void* vertexData = nullptr;
    if (SUCCEEDED(hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexData)) && vertexData) {
        // Vertices of the 0x112 format: position, normal, u, v.
        struct FILE_VERTEX {
            float x, y, z, nx, ny, nz, u, v;
        };
        const FILE_VERTEX* v = static_cast<const FILE_VERTEX*>(vertexData);
        out.Vertices.resize(vertices);
        for (DWORD i = 0; i < vertices; ++i)
            out.Vertices[i] = X_MESH::VERTEX{vec3{v[i].x, v[i].y, v[i].z}, vec3{v[i].nx, v[i].ny, v[i].nz},
                                             vec2{v[i].u, v[i].v}};
        mesh->UnlockVertexBuffer();
    } else {
        refusal = Failure("LockVertexBuffer", hr);
        ok = false;
    }

    void* indexData = nullptr;
    // Testing ok first skips the lock after an earlier failure, so the first refusal is kept.
    if (ok && SUCCEEDED(hr = mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexData)) && indexData) {
        // Three indices per triangle: 12 faces give 36, each widened from 16 bits where the mesh
        // stores them so.
        out.Indices.resize(3 * static_cast<std::size_t>(faces));
        for (std::size_t i = 0; i < out.Indices.size(); ++i)
            out.Indices[i] = out.Indices32 ? static_cast<const uint32*>(indexData)[i]
                                           : static_cast<const uint16*>(indexData)[i];
        mesh->UnlockIndexBuffer();
    } else if (ok) {
        refusal = Failure("LockIndexBuffer", hr);
        ok = false;
    }

    // The attribute buffer holds each face's material; the attribute table
    // may be empty (it is under Wine) until the mesh is optimised.
    DWORD* attributes = nullptr;
    if (ok && SUCCEEDED(hr = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)) && attributes) {
        // One DWORD per face, copied while the lock still holds the pointer valid.
        out.Attributes.assign(attributes, attributes + faces);
        mesh->UnlockAttributeBuffer();
    } else if (ok) {
        refusal = Failure("LockAttributeBuffer", hr);
        ok = false;
    }
    // Failed locks fall through to here instead of returning, so the mesh is released once on
    // either outcome.
    Release(mesh);
    return ok;
}

}  // namespace QKL::Platform
